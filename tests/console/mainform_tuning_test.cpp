#include <gtest/gtest.h>

#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/application.h"
#include "console/consoletest.h"
#include "console/inputstest.h"
#include "console/mainform.h"

namespace vasorel {
namespace {

using test::ShowForm;
using test::TErrorBoxRecorder;
using test::TLocaleScope;
using test::TRunLooksActive;

QString EditTexts(const TMainForm& f) {
  return QStringList{f.KpValEdit->text(), f.KiValEdit->text(), f.KdValEdit->text(), f.TIValEdit->text(),
                     f.TDValEdit->text()}
      .join(u'|');
}

// Everything an apply may change.
struct TTuningState {
  QString Edits;
  double Kp, Ki, Kd;
  std::uint32_t TI, TD;
  double ErrCurBak;
  bool ApplyEnabled;
  int Tag;

  explicit TTuningState(const TMainForm& f)
      : Edits(EditTexts(f)),
        Kp(f.Loop().Kp),
        Ki(f.Loop().Ki),
        Kd(f.Loop().Kd),
        TI(f.Loop().TI),
        TD(f.Loop().TD),
        ErrCurBak(f.Loop().ErrCurBak),
        ApplyEnabled(f.SetTuningBt->isEnabled()),
        Tag(f.SetTuningBt->Tag) {}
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
  EXPECT_EQ(after.Tag, before.Tag);
}

class TuningTest : public ::testing::Test {
 protected:
  void SetUp() override { ShowForm(Form); }
  // As the button's click does, with a failure going to the error box.
  void Apply() {
    RunHandler([this] { Form.SetTuningBtClick(); });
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
  EXPECT_TRUE(form.AutoKCheck->isChecked());
  EXPECT_FALSE(form.KiValEdit->isEnabled());
  EXPECT_FALSE(form.KdValEdit->isEnabled());
  EXPECT_FALSE(form.SetTuningBt->isEnabled());
  EXPECT_EQ(form.SetTuningBt->Tag, 0);
  EXPECT_DOUBLE_EQ(form.Loop().Kp, 40);
  EXPECT_DOUBLE_EQ(form.Loop().Ki, 8);
  EXPECT_DOUBLE_EQ(form.Loop().Kd, 8);
  EXPECT_EQ(form.Loop().TI, 5000u);
  EXPECT_EQ(form.Loop().TD, 200u);
}

INSTANTIATE_TEST_SUITE_P(PointAndComma, TuningDefaultsTest, ::testing::Values(false, true));

TEST_F(TuningTest, AnEditDuringARunEnablesApplyWhichDerivesStoresAndClearsTheMark) {
  TRunLooksActive run(Form);
  Form.KpValEdit->setFocus();
  Form.KpValEdit->setText(QStringLiteral("4"));
  EXPECT_TRUE(Form.SetTuningBt->isEnabled());
  EXPECT_EQ(Form.SetTuningBt->Tag, 1);
  Form.Loop().ErrCurBak = 2.5;
  Form.Loop().ErrInt = 7;

  Form.SetTuningBt->click();

  EXPECT_EQ(EditTexts(Form), QStringLiteral("4.0|0.8|0.8|5000|200"));
  EXPECT_DOUBLE_EQ(Form.Loop().Kp, 4);
  EXPECT_DOUBLE_EQ(Form.Loop().Ki, 0.8);
  EXPECT_DOUBLE_EQ(Form.Loop().Kd, 0.8);
  EXPECT_EQ(Form.Loop().TI, 5000u);
  EXPECT_EQ(Form.Loop().TD, 200u);
  // The derivative starts afresh; the integral carries on.
  EXPECT_EQ(Form.Loop().ErrCurBak, 0);
  EXPECT_EQ(Form.Loop().ErrInt, 7);
  EXPECT_FALSE(Form.SetTuningBt->isEnabled());
  EXPECT_EQ(Form.SetTuningBt->Tag, 0);
  EXPECT_EQ(Form.focusWidget(), Form.StartPanel);
}

TEST_F(TuningTest, TheControllerKeepsTheFullGainBehindTheRoundedText) {
  Form.TIValEdit->setText(QStringLiteral("3000"));
  Apply();
  EXPECT_EQ(Form.KiValEdit->text(), QStringLiteral("13.33333"));
  EXPECT_EQ(Form.Loop().Ki, 40 / (3000 / 1000.0));
  EXPECT_NE(Form.Loop().Ki, 13.33333);
}

TEST_F(TuningTest, ATypedNumberIsStoredAndShownInCanonicalForm) {
  Form.KpValEdit->setText(QStringLiteral(" 2,5 "));
  Form.TIValEdit->setText(QStringLiteral(" +0100"));
  Form.TDValEdit->setText(QStringLiteral("0"));
  Apply();
  EXPECT_EQ(EditTexts(Form), QStringLiteral("2.5|25.0|0.0|100|0"));
  EXPECT_EQ(Form.Loop().TI, 100u);
  EXPECT_DOUBLE_EQ(Form.Loop().Ki, 25);
  EXPECT_EQ(Form.Loop().Kd, 0);
}

TEST_F(TuningTest, AZeroIntegralTimeGivesNoIntegralAction) {
  Form.TIValEdit->setText(QStringLiteral("0"));
  Apply();
  EXPECT_EQ(Form.KiValEdit->text(), QStringLiteral("0.0"));
  EXPECT_EQ(Form.Loop().Ki, 0);
  EXPECT_EQ(Form.Loop().TI, 0u);
}

TEST_F(TuningTest, ZeroAndNegativeGainsAreAppliedAsTyped) {
  Form.KpValEdit->setText(QStringLiteral("-3"));
  Apply();
  EXPECT_EQ(EditTexts(Form), QStringLiteral("-3.0|-0.6|-0.6|5000|200"));
  EXPECT_DOUBLE_EQ(Form.Loop().Ki, -0.6);
}

TEST_F(TuningTest, WithoutAutoTheTypedGainsApplyYetTheTimesMustStillParse) {
  Form.AutoKCheck->setChecked(false);
  ASSERT_TRUE(Form.KiValEdit->isEnabled());
  Form.KiValEdit->setText(QStringLiteral("1.5"));
  Form.KdValEdit->setText(QStringLiteral("0"));
  Form.TIValEdit->setText(QStringLiteral("1234"));
  Form.TDValEdit->setText(QStringLiteral("99"));
  Apply();
  EXPECT_EQ(EditTexts(Form), QStringLiteral("40.0|1.5|0.0|1234|99"));
  EXPECT_EQ(Form.Loop().Ki, 1.5);
  EXPECT_EQ(Form.Loop().Kd, 0);
  EXPECT_EQ(Form.Loop().TI, 1234u);
  EXPECT_EQ(Form.Loop().TD, 99u);

  Form.TIValEdit->setText(QStringLiteral("abc"));
  const TTuningState before(Form);
  TErrorBoxRecorder box;
  Apply();
  EXPECT_EQ(box.Messages, QStringList{QStringLiteral("'abc' is not a valid integer value.")});
  ExpectUnchanged(before, Form);
}

TEST_F(TuningTest, EditingWhileIdleRaisesTheMarkButLeavesApplyDisabled) {
  Form.TDValEdit->setText(QStringLiteral("300"));
  EXPECT_FALSE(Form.SetTuningBt->isEnabled());
  EXPECT_EQ(Form.SetTuningBt->Tag, 1);
  EXPECT_EQ(Form.Loop().TD, 200u);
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
  Form.AutoKCheck->setChecked(c.Auto);
  c.Type(Form);
  Form.Loop().ErrCurBak = 2.5;
  ASSERT_TRUE(Form.SetTuningBt->isEnabled());
  const TTuningState before(Form);
  TErrorBoxRecorder box;
  Form.SetTuningBt->click();
  EXPECT_EQ(box.Messages, QStringList{QString::fromUtf8(c.Message)});
  ExpectUnchanged(before, Form);
}

void SetKp(TMainForm& f, const char* text) { f.KpValEdit->setText(QString::fromUtf8(text)); }

INSTANTIATE_TEST_SUITE_P(
    Fields, TuningFailureTest,
    ::testing::Values(
        TBadTuning{"EmptyKp", true, [](TMainForm& f) { SetKp(f, ""); }, "'' is not a valid floating point value."},
        // The message names the text after the decimal mark is normalised.
        TBadTuning{"GroupedKp", true, [](TMainForm& f) { SetKp(f, "1,000.5"); },
                   "'1.000.5' is not a valid floating point value."},
        TBadTuning{"FractionalTI", true, [](TMainForm& f) { f.TIValEdit->setText(QStringLiteral("5000.5")); },
                   "'5000.5' is not a valid integer value."},
        TBadTuning{"OverflowingTI", true, [](TMainForm& f) { f.TIValEdit->setText(QStringLiteral("2147483648")); },
                   "'2147483648' is not a valid integer value."},
        TBadTuning{"NegativeTI", true, [](TMainForm& f) { f.TIValEdit->setText(QStringLiteral("-1")); },
                   "El tiempo integral TI no puede ser negativo."},
        TBadTuning{"NegativeTD", true, [](TMainForm& f) { f.TDValEdit->setText(QStringLiteral(" -200")); },
                   "El tiempo derivativo TD no puede ser negativo."},
        TBadTuning{"NegativeTIWithoutAuto", false, [](TMainForm& f) { f.TIValEdit->setText(QStringLiteral("-5000")); },
                   "El tiempo integral TI no puede ser negativo."},
        TBadTuning{"TypedKd", false, [](TMainForm& f) { f.KdValEdit->setText(QStringLiteral("x")); },
                   "'x' is not a valid floating point value."}),
    [](const ::testing::TestParamInfo<TBadTuning>& info) { return std::string(info.param.Name); });

TEST_F(TuningTest, UncheckingAutoOpensKiAndKdWithTheirTexts) {
  Form.KpValEdit->setFocus();
  Form.AutoKCheck->setChecked(false);
  EXPECT_TRUE(Form.KiValEdit->isEnabled());
  EXPECT_TRUE(Form.KdValEdit->isEnabled());
  EXPECT_EQ(EditTexts(Form), QStringLiteral("40.0|8.0|8.0|5000|200"));
  EXPECT_EQ(Form.focusWidget(), Form.StartPanel);
}

TEST_F(TuningTest, CheckingAutoDerivesKiAndKdInTheEditsOnly) {
  Form.AutoKCheck->setChecked(false);
  Form.KpValEdit->setText(QStringLiteral("10"));
  Form.KiValEdit->setText(QStringLiteral("3"));
  Form.TIValEdit->setText(QStringLiteral("2000"));
  Form.TDValEdit->setText(QStringLiteral("100"));
  Form.SetTuningBt->Tag = 0;
  Form.KpValEdit->setFocus();

  Form.AutoKCheck->setChecked(true);

  EXPECT_EQ(EditTexts(Form), QStringLiteral("10|5.0|1.0|2000|100"));
  EXPECT_FALSE(Form.KiValEdit->isEnabled());
  EXPECT_FALSE(Form.KdValEdit->isEnabled());
  EXPECT_EQ(Form.SetTuningBt->Tag, 1);
  EXPECT_EQ(Form.focusWidget(), Form.StartPanel);
  EXPECT_DOUBLE_EQ(Form.Loop().Kp, 40);
  EXPECT_DOUBLE_EQ(Form.Loop().Ki, 8);
}

TEST_F(TuningTest, AFailedAutoClickHasOnlySwitchedTheEnabling) {
  Form.AutoKCheck->setChecked(false);
  Form.KiValEdit->setText(QStringLiteral("3"));
  Form.KpValEdit->setText(QStringLiteral("abc"));
  TErrorBoxRecorder box;
  Form.AutoKCheck->setChecked(true);
  EXPECT_EQ(box.Messages, QStringList{QStringLiteral("'abc' is not a valid floating point value.")});
  EXPECT_TRUE(Form.AutoKCheck->isChecked());
  EXPECT_FALSE(Form.KiValEdit->isEnabled());
  EXPECT_FALSE(Form.KdValEdit->isEnabled());
  EXPECT_EQ(EditTexts(Form), QStringLiteral("abc|3|8.0|5000|200"));
}

TEST(TuningMarkTest, EditingATuningFieldMarksItAndEnablesApplyOnlyWhileTheTimerRuns) {
  TMainForm form;
  for (QLineEdit* edit : {form.KpValEdit, form.KiValEdit, form.KdValEdit, form.TIValEdit, form.TDValEdit}) {
    form.SetTuningBt->Tag = 0;
    edit->setText(edit->text() + QStringLiteral("1"));
    EXPECT_EQ(form.SetTuningBt->Tag, 1);
    EXPECT_FALSE(form.SetTuningBt->isEnabled());
  }
  form.Loop().HRTimer.IsStarted = true;
  form.KpValEdit->setText(QStringLiteral("4"));
  form.Loop().HRTimer.IsStarted = false;
  EXPECT_TRUE(form.SetTuningBt->isEnabled());
}

}  // namespace
}  // namespace vasorel
