#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>

#include <functional>
#include <tuple>
#include <vector>

#include "console/support.h"
#include "console/window/mainform.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"
#include "support/console/inputstest.h"

namespace vasorel {
namespace {

// Everything a refused input must leave as it was: the controller, the tank and the texts.
struct TSnapshot {
  double Kp, Ki, Kd, ErrCurBak;
  std::uint32_t TI, TD;
  double Volume, Radius, MaxFlow, V1, V2, V34;
  bool Gravity;
  QStringList Texts;

  static TSnapshot Of(TMainForm& form) {
    TSnapshot s{};
    const TControllerState controller = form.Loop().Controller();
    s.Kp = controller.Kp;
    s.Ki = controller.Ki;
    s.Kd = controller.Kd;
    s.ErrCurBak = controller.ErrCurBak;
    s.TI = controller.TI;
    s.TD = controller.TD;
    const TPlant tank = form.Loop().Plant();
    s.Volume = tank.Volume;
    s.Radius = tank.Diameter / 2;
    s.MaxFlow = tank.MaxFlow;
    s.V1 = tank.V1Speed;
    s.V2 = tank.V2Speed;
    s.V34 = tank.V34Speed;
    s.Gravity = tank.GravityDischarge;
    for (QLineEdit* edit : form.findChildren<QLineEdit*>()) s.Texts << edit->objectName() + u'=' + edit->text();
    for (QLabel* label : {static_cast<QLabel*>(ZnKpLabel(form)), static_cast<QLabel*>(ZnTiLabel(form)),
                          static_cast<QLabel*>(ZnTdLabel(form)), static_cast<QLabel*>(TkHeightLabel(form)),
                          static_cast<QLabel*>(TkPipeAreaLabel(form))}) {
      s.Texts << label->text();
    }
    s.Texts << QString::number(SetTuningBt(form)->isEnabled());
    return s;
  }

  bool operator==(const TSnapshot&) const = default;
};

enum class TKind { Real, Whole };

struct TField {
  const char* name;
  QLineEdit* (*edit)(const QObject&);
  void (*apply)(TMainForm&);
  TKind kind;
};

void ApplyTuning(TMainForm& form) { TuningPanel(form)->SetTuningBtClick(); }
void ApplyPlant(TMainForm& form) { TkPanel(form)->TkApplyBtClick(); }
void Calculate(TMainForm& form) { ZnPanel(form)->ZnCalculateBtClick(); }

const TField Fields[] = {
    {"Kp", &KpValEdit, &ApplyTuning, TKind::Real},
    {"Ki", &KiValEdit, &ApplyTuning, TKind::Real},
    {"Kd", &KdValEdit, &ApplyTuning, TKind::Real},
    {"TI", &TIValEdit, &ApplyTuning, TKind::Whole},
    {"TD", &TDValEdit, &ApplyTuning, TKind::Whole},
    {"Volumen", &TkVolumeEdit, &ApplyPlant, TKind::Real},
    {"Diametro", &TkDiameterEdit, &ApplyPlant, TKind::Real},
    {"Caudal", &TkFlowEdit, &ApplyPlant, TKind::Real},
    {"V1", &V1SpeedEdit, &ApplyPlant, TKind::Real},
    {"V2", &V2SpeedEdit, &ApplyPlant, TKind::Real},
    {"V34", &V34SpeedEdit, &ApplyPlant, TKind::Real},
    {"Ku", &ZnKuEdit, &Calculate, TKind::Real},
    {"Pu", &ZnPuEdit, &Calculate, TKind::Real},
};

QStringList BadTexts() {
  return {QString(),
          QStringLiteral("   "),
          QStringLiteral("abc"),
          QStringLiteral("1.2.3"),
          QStringLiteral("1,000.5"),
          QStringLiteral("1e999"),
          QString(5000, u'9'),
          QStringLiteral("12x") + QString(3000, u'5'),
          QString::fromUtf8("\u0663\u0664"),  // Arabic-Indic digits
          QString::fromUtf8("\uFF11\uFF12"),  // full-width digits
          QStringLiteral("7 5"),
          QStringLiteral("\t5")};
}

class BadInputTest : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Every edit of the console, given text that is no number: the box names the text exactly and
// neither the controller nor the tank nor any text of the panels changes.
TEST_P(BadInputTest, EveryEditRefusesItWithTheExactMessageAndChangesNothing) {
  const TField& field = Fields[std::get<0>(GetParam())];
  test::TLocaleScope locale(std::get<1>(GetParam()) ? test::CommaLocale() : test::PointLocale());
  TMainForm form;
  test::ShowForm(form);
  // Ki and Kd are read only when typed by hand; Ku needs a good Pu and the reverse.
  AutoKCheck(form)->setChecked(false);
  ZnKuEdit(form)->setText(QStringLiteral("10"));
  ZnPuEdit(form)->setText(QStringLiteral("1000"));
  ZnUseCheck(form)->setChecked(true);
  TuningPanel(form)->SetTuningBtClick();

  for (const QString& bad : BadTexts()) {
    QLineEdit* edit = field.edit(form);
    const QString good = edit->text();
    edit->setText(bad);
    const TSnapshot before = TSnapshot::Of(form);
    const QString expected =
        field.kind == TKind::Real ? InvalidFloatMessage(NormalizeDecimal(bad)) : InvalidIntegerMessage(bad);
    test::TErrorBoxRecorder box;
    RunHandler([&form, &field] { field.apply(form); });
    ASSERT_EQ(box.Messages.size(), 1) << field.name << " '" << bad.left(20).toStdString() << "'";
    EXPECT_EQ(box.Messages.front(), expected) << field.name;
    EXPECT_TRUE(TSnapshot::Of(form) == before) << field.name << " '" << bad.left(20).toStdString() << "'";
    edit->setText(good);
  }
}

INSTANTIATE_TEST_SUITE_P(AllEditsBothLocales, BadInputTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(Fields))),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(Fields[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "_comma" : "_point");
                         });

}  // namespace
}  // namespace vasorel
