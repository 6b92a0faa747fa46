#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QTest>

#include <functional>

#include "console/widgets/cylgauge.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/ledlamp.h"
#include "console/widgets/palette.h"
#include "console/widgets/widgets.h"

namespace vasorel {
namespace {

using namespace layout;

// A panel that counts its paints.
class TCountedPanel : public TPanel {
 public:
  TCountedPanel() : TPanel(nullptr, ColorPanel) {}
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++Paints;
    TPanel::paintEvent(event);
  }
};

// The controls as a panel of the console holds them: a slider with its value label overlapping
// its bottom end, a gauge, a lamp and a value label clear of everything.
struct TPanelControls {
  TTrackBar* Track;
  TLabel* TrackLabel;
  TCylinderGauge* Gauge;
  TLedLamp* Lamp;
  TLabel* Value;
};

TPanelControls MakeControls(TPanel& panel, bool ownGround) {
  panel.resize(240, 320);
  TPanelControls controls{};
  if (ownGround) {
    controls.Track = TrackBar(&panel, {20, 60}, 2);
    controls.TrackLabel = ValueLabel(&panel, {15, 277});
    controls.Gauge = Gauge(&panel, {90, 67, 15, 205}, {Qt::blue, Qt::black, Qt::white, Qt::black, false});
    controls.Lamp = Led(&panel, {130, 67, 32, 17}, {30, 15}, 0x00FF00);
    controls.Value = ValueLabel(&panel, {130, 100});
  } else {
    // The same controls left transparent: the panel paints the ground under each of them.
    controls.Track = new TTrackBar(&panel, 2);
    controls.Track->setGeometry(20, 60, 40, 220);
    controls.TrackLabel = Caption(&panel, {15, 277, 50, 16}, QString(), Centre, TFace::Value);
    controls.Gauge = new TCylinderGauge(&panel, {Qt::blue, Qt::black, Qt::white, Qt::black, false});
    controls.Gauge->setAttribute(Qt::WA_OpaquePaintEvent, false);
    controls.Gauge->setGeometry(90, 67, 15, 205);
    controls.Lamp = new TLedLamp(&panel, {30, 15}, 0x00FF00);
    controls.Lamp->setGeometry(130, 67, 32, 17);
    controls.Value = Caption(&panel, {130, 100, 50, 16}, QString(), Centre, TFace::Value);
  }
  return controls;
}

void ShowValues(const TPanelControls& controls, double amount, bool lit, const QString& text) {
  controls.Track->ShowAmount(amount);
  controls.TrackLabel->setText(text);
  controls.Gauge->SetPosition(static_cast<int>(amount * 2));
  controls.Lamp->SetLedOn(lit);
  controls.Value->setText(text);
}

TEST(PanelGroundTest, ControlsOnAPlainGroundRepaintAloneAndThoseOverASiblingStayTransparent) {
  TCountedPanel panel;
  const TPanelControls controls = MakeControls(panel, true);
  EXPECT_TRUE(PlainGround(controls.Track).isValid());
  EXPECT_TRUE(PlainGround(controls.Lamp).isValid());
  EXPECT_EQ(PlainGround(controls.Value), QColor(ColorPanel));
  // The label reaches over the slider's bottom end, which lies below it: it cannot paint a ground.
  EXPECT_FALSE(PlainGround(controls.TrackLabel).isValid());
  EXPECT_FALSE(controls.TrackLabel->testAttribute(Qt::WA_OpaquePaintEvent));
  // Not on a panel, or across its bevel: no ground of its own.
  QWidget plain;
  TLabel loose(&plain);
  EXPECT_FALSE(PlainGround(&loose).isValid());
  TLabel edge(&panel);
  edge.setGeometry(0, 150, 20, 16);
  EXPECT_FALSE(PlainGround(&edge).isValid());

  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  // The style's polish at the first showing leaves the slider painting its own ground.
  EXPECT_TRUE(controls.Track->testAttribute(Qt::WA_OpaquePaintEvent));
  const std::function<void()> changes[] = {
      [&] { controls.Track->ShowAmount(37.5); },
      [&] { controls.Gauge->SetPosition(121); },
      [&] { controls.Lamp->SetLedOn(!controls.Lamp->LedOn()); },
      [&] { controls.Value->setText(controls.Value->text() + u'1'); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    QApplication::processEvents();
    panel.Paints = 0;
    changes[i]();
    QApplication::processEvents();
    EXPECT_EQ(panel.Paints, 0) << "change " << i;
  }
  // The transparent label still has the panel paint under it.
  panel.Paints = 0;
  controls.TrackLabel->setText(QStringLiteral("12.5%"));
  QApplication::processEvents();
  EXPECT_EQ(panel.Paints, 1);
}

TEST(PanelGroundTest, AControlPaintingItsGroundShowsTheVeryPixelsOfOneOverThePanel) {
  TPanel own(nullptr, ColorPanel);
  TPanel under(nullptr, ColorPanel);
  const TPanelControls ownControls = MakeControls(own, true);
  const TPanelControls underControls = MakeControls(under, false);
  const struct {
    double Amount;
    bool Lit;
    const char* Text;
  } cases[] = {{0, false, "0.0%"}, {100, true, "100.0%"}, {37.5, true, "37.5%"}, {12, false, "12.0%"}};
  for (const auto& c : cases) {
    ShowValues(ownControls, c.Amount, c.Lit, QString::fromLatin1(c.Text));
    ShowValues(underControls, c.Amount, c.Lit, QString::fromLatin1(c.Text));
    EXPECT_EQ(own.grab().toImage(), under.grab().toImage()) << c.Text;
  }
}

TEST(LabelTest, AFittedTextComesBackWithTheSpacingItFirstFittedWith) {
  // 50 pixels: a short value fits as it is, a long one is tightened.
  const QString texts[] = {QStringLiteral("48.7%"), QStringLiteral("Descarga máxima"), QStringLiteral("48.7%"),
                           QStringLiteral("Descarga máxima"), QStringLiteral("100.0%")};
  TLabel label(nullptr);
  label.setGeometry(0, 0, 50, 16);
  label.setFont(FaceFont(TFace::Value));
  for (const QString& text : texts) {
    label.setText(text);
    label.FitTextToWidth();
    TLabel fresh(nullptr);
    fresh.setGeometry(0, 0, 50, 16);
    fresh.setFont(FaceFont(TFace::Value));
    fresh.setText(text);
    fresh.FitTextToWidth();
    EXPECT_EQ(label.font().letterSpacing(), fresh.font().letterSpacing()) << text.toStdString();
    if (text == texts[1]) {
      EXPECT_LT(label.font().letterSpacing(), 0);
    }
  }
  // Another width fits afresh: the long text gets all the room it needs.
  label.setText(texts[1]);
  label.resize(400, 16);
  label.FitTextToWidth();
  EXPECT_EQ(label.font().letterSpacing(), 0);
}

}  // namespace
}  // namespace vasorel
