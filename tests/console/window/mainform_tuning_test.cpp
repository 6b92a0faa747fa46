#include <gtest/gtest.h>

#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/widgets/application.h"
#include "console/window/mainform.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"
#include "support/console/inputstest.h"

namespace vasorel {
namespace {

using test::ShowForm;
using test::TErrorBoxRecorder;
using test::TLocaleScope;
using test::TRunLooksActive;

QString EditTexts(const TMainForm& f) {
  return QStringList{KpValEdit(f)->text(), KiValEdit(f)->text(), KdValEdit(f)->text(), TIValEdit(f)->text(),
                     TDValEdit(f)->text()}
      .join(u'|');
}

// Everything an apply may change.
struct TTuningState {
  QString Edits;
  double Kp, Ki, Kd;
  std::uint32_t TI, TD;
  double ErrCurBak;
  bool ApplyEnabled;
  bool Pending;

  explicit TTuningState(const TMainForm& f)
      : Edits(EditTexts(f)),
        Kp(f.Loop().Controller().Kp),
        Ki(f.Loop().Controller().Ki),
        Kd(f.Loop().Controller().Kd),
        TI(f.Loop().Controller().TI),
        TD(f.Loop().Controller().TD),
        ErrCurBak(f.Loop().Controller().ErrCurBak),
        ApplyEnabled(SetTuningBt(f)->isEnabled()),
        Pending(TuningPanel(f)->Pending()) {}
};

void ExpectUnchanged(const TTuningState& before, const TMainForm& form) {
  const TTuningState after(form);
  EXPECT_EQ(after.Edits, before.Edits);
  EXPECT_EQ(after.Kp, before.Kp);
  EXPECT_EQ(after.Ki, before.Ki);
  EXPECT_EQ(after.Kd, before.Kd);
  EXPECT_EQ(after.TI, before.TI);
  EXPECT_EQ(after.TD, before.TD);
  EXPECT_EQ(after.ErrCurBak, before.ErrCurBak);
  EXPECT_EQ(after.ApplyEnabled, before.ApplyEnabled);
  EXPECT_EQ(after.Pending, before.Pending);
}

class TuningTest : public ::testing::Test {
 protected:
  void SetUp() override { ShowForm(Form); }
  // As the button's click does, with a failure going to the error box.
  void Apply() {
    RunHandler([this] { TuningPanel(Form)->SetTuningBtClick(); });
  }

  TLocaleScope FLocale{test::PointLocale()};
  TMainForm Form;
};

class TuningDefaultsTest : public ::testing::TestWithParam<bool> {};

TEST_P(TuningDefaultsTest, TheFirstShowingAppliesTheDefaultTuning) {
  const bool comma = GetParam();
  TLocaleScope locale(comma ? test::CommaLocale() : test::PointLocale());
  TMainForm form;
  ShowForm(form);
  EXPECT_EQ(EditTexts(form), comma ? QStringLiteral("40,0|8,0|8,0|5000|200") : QStringLiteral("40.0|8.0|8.0|5000|200"));
  EXPECT_TRUE(AutoKCheck(form)->isChecked());
  EXPECT_FALSE(KiValEdit(form)->isEnabled());
  EXPECT_FALSE(KdValEdit(form)->isEnabled());
  EXPECT_FALSE(SetTuningBt(form)->isEnabled());
  EXPECT_FALSE(TuningPanel(form)->Pending());
  EXPECT_DOUBLE_EQ(form.Loop().Controller().Kp, 40);
  EXPECT_DOUBLE_EQ(form.Loop().Controller().Ki, 8);
  EXPECT_DOUBLE_EQ(form.Loop().Controller().Kd, 8);
  EXPECT_EQ(form.Loop().Controller().TI, 5000u);
  EXPECT_EQ(form.Loop().Controller().TD, 200u);
}

INSTANTIATE_TEST_SUITE_P(PointAndComma, TuningDefaultsTest, ::testing::Values(false, true));

TEST_F(TuningTest, AnEditDuringARunEnablesApplyWhichDerivesStoresAndClearsTheMark) {
  TRunLooksActive run(Form);
  KpValEdit(Form)->setFocus();
  KpValEdit(Form)->setText(QStringLiteral("4"));
  EXPECT_TRUE(SetTuningBt(Form)->isEnabled());
  EXPECT_TRUE(TuningPanel(Form)->Pending());
  test::ChangeController(Form.Loop(), [](TControllerState& s) {
    s.ErrCurBak = 2.5;
    s.ErrInt = 7;
  });

  SetTuningBt(Form)->click();

  EXPECT_EQ(EditTexts(Form), QStringLiteral("4.0|0.8|0.8|5000|200"));
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Kp, 4);
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Ki, 0.8);
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Kd, 0.8);
  EXPECT_EQ(Form.Loop().Controller().TI, 5000u);
  EXPECT_EQ(Form.Loop().Controller().TD, 200u);
  // The derivative starts afresh; the integral carries on.
  EXPECT_EQ(Form.Loop().Controller().ErrCurBak, 0);
  EXPECT_EQ(Form.Loop().Controller().ErrInt, 7);
  EXPECT_FALSE(SetTuningBt(Form)->isEnabled());
  EXPECT_FALSE(TuningPanel(Form)->Pending());
  EXPECT_EQ(Form.focusWidget(), StartPanel(Form));
}

TEST_F(TuningTest, TheControllerKeepsTheFullGainBehindTheRoundedText) {
  TIValEdit(Form)->setText(QStringLiteral("3000"));
  Apply();
  EXPECT_EQ(KiValEdit(Form)->text(), QStringLiteral("13.33333"));
  EXPECT_EQ(Form.Loop().Controller().Ki, 40 / (3000 / 1000.0));
  EXPECT_NE(Form.Loop().Controller().Ki, 13.33333);
}

TEST_F(TuningTest, ATypedNumberIsStoredAndShownInCanonicalForm) {
  KpValEdit(Form)->setText(QStringLiteral(" 2,5 "));
  TIValEdit(Form)->setText(QStringLiteral(" +0100"));
  TDValEdit(Form)->setText(QStringLiteral("0"));
  Apply();
  EXPECT_EQ(EditTexts(Form), QStringLiteral("2.5|25.0|0.0|100|0"));
  EXPECT_EQ(Form.Loop().Controller().TI, 100u);
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Ki, 25);
  EXPECT_EQ(Form.Loop().Controller().Kd, 0);
}

TEST_F(TuningTest, AZeroIntegralTimeGivesNoIntegralAction) {
  TIValEdit(Form)->setText(QStringLiteral("0"));
  Apply();
  EXPECT_EQ(KiValEdit(Form)->text(), QStringLiteral("0.0"));
  EXPECT_EQ(Form.Loop().Controller().Ki, 0);
  EXPECT_EQ(Form.Loop().Controller().TI, 0u);
}

TEST_F(TuningTest, ZeroAndNegativeGainsAreAppliedAsTyped) {
  KpValEdit(Form)->setText(QStringLiteral("-3"));
  Apply();
  EXPECT_EQ(EditTexts(Form), QStringLiteral("-3.0|-0.6|-0.6|5000|200"));
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Ki, -0.6);
}

TEST_F(TuningTest, WithoutAutoTheTypedGainsApplyYetTheTimesMustStillParse) {
  AutoKCheck(Form)->setChecked(false);
  ASSERT_TRUE(KiValEdit(Form)->isEnabled());
  KiValEdit(Form)->setText(QStringLiteral("1.5"));
  KdValEdit(Form)->setText(QStringLiteral("0"));
  TIValEdit(Form)->setText(QStringLiteral("1234"));
  TDValEdit(Form)->setText(QStringLiteral("99"));
  Apply();
  EXPECT_EQ(EditTexts(Form), QStringLiteral("40.0|1.5|0.0|1234|99"));
  EXPECT_EQ(Form.Loop().Controller().Ki, 1.5);
  EXPECT_EQ(Form.Loop().Controller().Kd, 0);
  EXPECT_EQ(Form.Loop().Controller().TI, 1234u);
  EXPECT_EQ(Form.Loop().Controller().TD, 99u);

  TIValEdit(Form)->setText(QStringLiteral("abc"));
  const TTuningState before(Form);
  TErrorBoxRecorder box;
  Apply();
  EXPECT_EQ(box.Messages, QStringList{QStringLiteral("'abc' is not a valid integer value.")});
  ExpectUnchanged(before, Form);
}

TEST_F(TuningTest, EditingWhileIdleRaisesTheMarkButLeavesApplyDisabled) {
  TDValEdit(Form)->setText(QStringLiteral("300"));
  EXPECT_FALSE(SetTuningBt(Form)->isEnabled());
  EXPECT_TRUE(TuningPanel(Form)->Pending());
  EXPECT_EQ(Form.Loop().Controller().TD, 200u);
}

struct TBadTuning {
  const char* Name;
  bool Auto;
  std::function<void(TMainForm&)> Type;
  const char* Message;
};

class TuningFailureTest : public TuningTest, public ::testing::WithParamInterface<TBadTuning> {};

TEST_P(TuningFailureTest, AFieldThatDoesNotParseChangesNothing) {
  const TBadTuning& c = GetParam();
  TRunLooksActive run(Form);
  AutoKCheck(Form)->setChecked(c.Auto);
  c.Type(Form);
  test::ChangeController(Form.Loop(), [](TControllerState& s) { s.ErrCurBak = 2.5; });
  ASSERT_TRUE(SetTuningBt(Form)->isEnabled());
  const TTuningState before(Form);
  TErrorBoxRecorder box;
  SetTuningBt(Form)->click();
  EXPECT_EQ(box.Messages, QStringList{QString::fromUtf8(c.Message)});
  ExpectUnchanged(before, Form);
}

void SetKp(TMainForm& f, const char* text) { KpValEdit(f)->setText(QString::fromUtf8(text)); }

INSTANTIATE_TEST_SUITE_P(
    Fields, TuningFailureTest,
    ::testing::Values(
        TBadTuning{"EmptyKp", true, [](TMainForm& f) { SetKp(f, ""); }, "'' is not a valid floating point value."},
        // The message names the text after the decimal mark is normalised.
        TBadTuning{"GroupedKp", true, [](TMainForm& f) { SetKp(f, "1,000.5"); },
                   "'1.000.5' is not a valid floating point value."},
        TBadTuning{"FractionalTI", true, [](TMainForm& f) { TIValEdit(f)->setText(QStringLiteral("5000.5")); },
                   "'5000.5' is not a valid integer value."},
        TBadTuning{"OverflowingTI", true, [](TMainForm& f) { TIValEdit(f)->setText(QStringLiteral("2147483648")); },
                   "'2147483648' is not a valid integer value."},
        TBadTuning{"NegativeTI", true, [](TMainForm& f) { TIValEdit(f)->setText(QStringLiteral("-1")); },
                   "El tiempo integral TI no puede ser negativo."},
        TBadTuning{"NegativeTD", true, [](TMainForm& f) { TDValEdit(f)->setText(QStringLiteral(" -200")); },
                   "El tiempo derivativo TD no puede ser negativo."},
        TBadTuning{"NegativeTIWithoutAuto", false, [](TMainForm& f) { TIValEdit(f)->setText(QStringLiteral("-5000")); },
                   "El tiempo integral TI no puede ser negativo."},
        TBadTuning{"TypedKd", false, [](TMainForm& f) { KdValEdit(f)->setText(QStringLiteral("x")); },
                   "'x' is not a valid floating point value."}),
    [](const ::testing::TestParamInfo<TBadTuning>& info) { return std::string(info.param.Name); });

TEST_F(TuningTest, UncheckingAutoOpensKiAndKdWithTheirTexts) {
  KpValEdit(Form)->setFocus();
  AutoKCheck(Form)->setChecked(false);
  EXPECT_TRUE(KiValEdit(Form)->isEnabled());
  EXPECT_TRUE(KdValEdit(Form)->isEnabled());
  EXPECT_EQ(EditTexts(Form), QStringLiteral("40.0|8.0|8.0|5000|200"));
  EXPECT_EQ(Form.focusWidget(), StartPanel(Form));
}

TEST_F(TuningTest, CheckingAutoDerivesKiAndKdInTheEditsOnly) {
  AutoKCheck(Form)->setChecked(false);
  KpValEdit(Form)->setText(QStringLiteral("10"));
  KiValEdit(Form)->setText(QStringLiteral("3"));
  TIValEdit(Form)->setText(QStringLiteral("2000"));
  TDValEdit(Form)->setText(QStringLiteral("100"));
  KpValEdit(Form)->setFocus();

  AutoKCheck(Form)->setChecked(true);

  EXPECT_EQ(EditTexts(Form), QStringLiteral("10|5.0|1.0|2000|100"));
  EXPECT_FALSE(KiValEdit(Form)->isEnabled());
  EXPECT_FALSE(KdValEdit(Form)->isEnabled());
  EXPECT_TRUE(TuningPanel(Form)->Pending());
  EXPECT_EQ(Form.focusWidget(), StartPanel(Form));
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Kp, 40);
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Ki, 8);
}

TEST_F(TuningTest, AFailedAutoClickHasOnlySwitchedTheEnabling) {
  AutoKCheck(Form)->setChecked(false);
  KiValEdit(Form)->setText(QStringLiteral("3"));
  KpValEdit(Form)->setText(QStringLiteral("abc"));
  TErrorBoxRecorder box;
  AutoKCheck(Form)->setChecked(true);
  EXPECT_EQ(box.Messages, QStringList{QStringLiteral("'abc' is not a valid floating point value.")});
  EXPECT_TRUE(AutoKCheck(Form)->isChecked());
  EXPECT_FALSE(KiValEdit(Form)->isEnabled());
  EXPECT_FALSE(KdValEdit(Form)->isEnabled());
  EXPECT_EQ(EditTexts(Form), QStringLiteral("abc|3|8.0|5000|200"));
}

TEST(TuningMarkTest, EditingATuningFieldMarksItAndEnablesApplyOnlyWhileTheTimerRuns) {
  TMainForm form;
  for (QLineEdit* edit : {KpValEdit(form), KiValEdit(form), KdValEdit(form), TIValEdit(form), TDValEdit(form)}) {
    edit->setText(edit->text() + QStringLiteral("1"));
    EXPECT_TRUE(TuningPanel(form)->Pending());
    EXPECT_FALSE(SetTuningBt(form)->isEnabled());
  }
  {
    TRunLooksActive run(form);
    KpValEdit(form)->setText(QStringLiteral("4"));
  }
  EXPECT_TRUE(SetTuningBt(form)->isEnabled());
}

}  // namespace
}  // namespace vasorel
