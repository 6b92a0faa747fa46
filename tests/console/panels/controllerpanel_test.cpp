#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QWidget>

#include "console/panels/controllerpanel.h"
#include "console/widgets/theme.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"

namespace vasorel::test {
namespace {

class ControllerPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    InstallUnexpectedErrorBox();
    QObject::connect(&Panel, &TControllerPanel::optionsChosen, [this](const TPidOptions& o) { Chosen.push_back(o); });
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  QWidget Console;
  TControllerPanel Panel{&Console};
  std::vector<TPidOptions> Chosen;
};

// Where the bar's colour reaches along its middle row: the leftmost and rightmost coloured pixels.
std::pair<int, int> Filled(TContributionBar& bar, QRgb color) {
  const QImage image = bar.grab().toImage();
  int left = -1, right = -1;
  for (int x = 0; x < image.width(); ++x) {
    if ((image.pixel(x, image.height() / 2) & 0xFFFFFF) != color) continue;
    if (left < 0) left = x;
    right = x;
  }
  return {left, right};
}

TEST_F(ControllerPanelTest, ABarGrowsFromTheMiddleAndStopsAtItsEnd) {
  TPidContributions parts;
  parts.LawActive = true;
  parts.P = 50;
  parts.I = -100;
  parts.Total = 250;
  Panel.ShowContributions(parts);
  TContributionBar& p = *ControllerPBar(Panel);
  const int mid = p.width() / 2;
  auto [left, right] = Filled(p, 0x0060C0);
  EXPECT_NEAR(left, mid, 1);
  EXPECT_NEAR(right, mid + (p.width() - 4) / 4, 2);
  std::tie(left, right) = Filled(*ControllerIBar(Panel), 0x008000);
  EXPECT_NEAR(left, 2, 1);
  EXPECT_NEAR(right, mid - 1, 1);
  // Beyond the scale: the half filled, the tip drawn at the end.
  std::tie(left, right) = Filled(*ControllerTotalBar(Panel), ColorOutput);
  EXPECT_NEAR(left, mid, 1);
  EXPECT_GT(right, p.width() - 12);
  EXPECT_EQ(ControllerTotalValue(Panel)->text(), QStringLiteral("+250.0"));
  EXPECT_EQ(ControllerIValue(Panel)->text(), QStringLiteral("-100.0"));
  EXPECT_EQ(ControllerDValue(Panel)->text(), QStringLiteral("0.0"));

  parts.LawActive = false;
  Panel.ShowContributions(parts);
  EXPECT_EQ(Filled(p, 0x0060C0).first, -1);
  EXPECT_EQ(ControllerPValue(Panel)->text(), QStringLiteral("–"));
}

TEST_F(ControllerPanelTest, OptionsShownBackAreNotAnnouncedAndEveryHintIsThere) {
  TPidOptions options;
  options.AntiWindup = TAntiWindup::BackCalculation;
  options.FilterN = 12.5;
  options.SetpointWeight = 0.25;
  options.Feedforward = true;
  Panel.ShowOptions(options);
  EXPECT_TRUE(Chosen.empty());
  EXPECT_EQ(AntiWindupCombo(Panel)->currentText(), QStringLiteral("Retrocálculo"));
  EXPECT_EQ(FilterNEdit(Panel)->text(), QStringLiteral("12.5"));
  EXPECT_EQ(SetpointWeightEdit(Panel)->text(), QStringLiteral("0.25"));
  EXPECT_TRUE(FeedforwardCheck(Panel)->isChecked());
  // Leaving a field unchanged announces nothing.
  Panel.FilterEditDone();
  Panel.WeightEditDone();
  EXPECT_TRUE(Chosen.empty());
  QStringList choices;
  for (int i = 0; i < AntiWindupCombo(Panel)->count(); ++i) choices << AntiWindupCombo(Panel)->itemText(i);
  EXPECT_EQ(choices.join(u'|'), QStringLiteral("Límite ±100 %|Integración condicional|Retrocálculo"));
  for (QWidget* control :
       std::initializer_list<QWidget*>{AntiWindupCombo(Panel), FilterNEdit(Panel), DerivativeOnMeasurementCheck(Panel),
                                       SetpointWeightEdit(Panel), BumplessCheck(Panel), FeedforwardCheck(Panel)}) {
    EXPECT_GT(control->toolTip().size(), 80) << control->objectName().toStdString();
  }
  EXPECT_EQ(BumplessCheck(Panel)->text(), QStringLiteral("Cambio sin &salto"));
  EXPECT_EQ(FeedforwardCheck(Panel)->text(), QStringLiteral("Prealimentación de &V3/V4"));
  EXPECT_EQ(DerivativeOnMeasurementCheck(Panel)->text(), QStringLiteral("Derivada sobre la &medida"));
}

}  // namespace
}  // namespace vasorel::test
