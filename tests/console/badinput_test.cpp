/*
 * Types text that is no number into the console's numeric edits and checks that the handler
 * refuses it without side effects. Fields pairs each edit with the handler that reads it, and the
 * test runs once per field and decimal locale, going through all the bad texts each time. A
 * TSnapshot taken before the handler runs is compared with one taken after, while
 * TErrorBoxRecorder catches the message.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>

#include <functional>
#include <tuple>
#include <vector>

#include "console/mainform.h"
#include "console/support.h"
#include "consoletest.h"
#include "inputstest.h"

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
    {
      const TControlLoop& loop = form.Loop();
      // Held while the controller's figures are copied, so they belong together. The block ends
      // the guard before the tank and the widgets are read.
      const TControlLoop::TStateGuard guard(loop);
      s.Kp = loop.Kp;
      s.Ki = loop.Ki;
      s.Kd = loop.Kd;
      s.ErrCurBak = loop.ErrCurBak;
      s.TI = loop.TI;
      s.TD = loop.TD;
    }
    const TTank& tank = *form.Loop().TankTh;
    s.Volume = tank.Volume();
    s.Radius = tank.Radius();
    s.MaxFlow = tank.MaxFlow();
    s.V1 = tank.V1Speed();
    s.V2 = tank.V2Speed();
    s.V34 = tank.V34Speed();
    s.Gravity = tank.IsGravityDischarge();
    // The object name goes in with the text, so a change in an edit of another panel shows as
    // well.
    for (QLineEdit* edit : form.findChildren<QLineEdit*>()) s.Texts << edit->objectName() + u'=' + edit->text();
    for (QLabel* label : {static_cast<QLabel*>(form.ZnKpLabel), static_cast<QLabel*>(form.ZnTiLabel),
                          static_cast<QLabel*>(form.ZnTdLabel), static_cast<QLabel*>(form.TkHeightLabel),
                          static_cast<QLabel*>(form.TkPipeAreaLabel)}) {
      s.Texts << label->text();
    }
    s.Texts << QString::number(form.SetTuningBt->Tag) << QString::number(form.SetTuningBt->isEnabled());
    return s;
  }

  // Compares member by member with exact doubles, so a handler that stores even a slightly
  // different figure fails.
  bool operator==(const TSnapshot&) const = default;
};

// Selects the expected message: a real number is quoted after NormalizeDecimal, a whole one as it
// was typed.
enum class TKind { Real, Whole };

// Several edits share one handler, which is why the others must hold good text while one is
// tested.
struct TField {
  const char* name;
  QLineEdit* TMainForm::*edit;
  void (TMainForm::*apply)();
  TKind kind;
};

const TField Fields[] = {
    {"Kp", &TMainForm::KpValEdit, &TMainForm::SetTuningBtClick, TKind::Real},
    {"Ki", &TMainForm::KiValEdit, &TMainForm::SetTuningBtClick, TKind::Real},
    {"Kd", &TMainForm::KdValEdit, &TMainForm::SetTuningBtClick, TKind::Real},
    {"TI", &TMainForm::TIValEdit, &TMainForm::SetTuningBtClick, TKind::Whole},
    {"TD", &TMainForm::TDValEdit, &TMainForm::SetTuningBtClick, TKind::Whole},
    {"Volumen", &TMainForm::TkVolumeEdit, &TMainForm::TkApplyBtClick, TKind::Real},
    {"Diametro", &TMainForm::TkDiameterEdit, &TMainForm::TkApplyBtClick, TKind::Real},
    {"Caudal", &TMainForm::TkFlowEdit, &TMainForm::TkApplyBtClick, TKind::Real},
    {"V1", &TMainForm::V1SpeedEdit, &TMainForm::TkApplyBtClick, TKind::Real},
    {"V2", &TMainForm::V2SpeedEdit, &TMainForm::TkApplyBtClick, TKind::Real},
    {"V34", &TMainForm::V34SpeedEdit, &TMainForm::TkApplyBtClick, TKind::Real},
    {"Ku", &TMainForm::ZnKuEdit, &TMainForm::ZnCalculateBtClick, TKind::Real},
    {"Pu", &TMainForm::ZnPuEdit, &TMainForm::ZnCalculateBtClick, TKind::Real},
};

// 1e999 and the 5000 nines are well formed but too large for a double. The other texts break the
// format with blanks, letters, extra separators or digits outside ASCII.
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
  // Declared before the form, so the locale is in force while the form is built and until it is
  // destroyed.
  test::TLocaleScope locale(std::get<1>(GetParam()) ? test::CommaLocale() : test::PointLocale());
  TMainForm form;
  test::ShowForm(form);
  // Ki and Kd are read only when typed by hand; Ku needs a good Pu and the reverse.
  form.AutoKCheck->setChecked(false);
  form.ZnKuEdit->setText(QStringLiteral("10"));
  form.ZnPuEdit->setText(QStringLiteral("1000"));
  form.ZnUseCheck->setChecked(true);
  // Applies good text once, so the loop agrees with the edits before the first snapshot.
  form.SetTuningBtClick();

  for (const QString& bad : BadTexts()) {
    QLineEdit* edit = form.*field.edit;
    const QString good = edit->text();
    edit->setText(bad);
    // Taken once the bad text is in place, so the handler must also leave that text as typed,
    // neither clearing nor correcting it.
    const TSnapshot before = TSnapshot::Of(form);
    const QString expected =
        field.kind == TKind::Real ? InvalidFloatMessage(NormalizeDecimal(bad)) : InvalidIntegerMessage(bad);
    test::TErrorBoxRecorder box;
    RunHandler([&form, &field] { (form.*field.apply)(); });
    // Exactly one box, and an ASSERT because front() below needs a message to read.
    ASSERT_EQ(box.Messages.size(), 1) << field.name << " '" << bad.left(20).toStdString() << "'";
    EXPECT_EQ(box.Messages.front(), expected) << field.name;
    EXPECT_TRUE(TSnapshot::Of(form) == before) << field.name << " '" << bad.left(20).toStdString() << "'";
    // Puts the good text back, or the next round would save the bad one as good.
    edit->setText(good);
  }
}

// 13 fields by 2 locales make 26 tests, with names such as Kp_comma. GoogleTest accepts only
// letters, digits and underscores there, so the names in Fields must stay plain and unique.
INSTANTIATE_TEST_SUITE_P(AllEditsBothLocales, BadInputTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(Fields))),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(Fields[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "_comma" : "_point");
                         });

}  // namespace
}  // namespace vasorel
