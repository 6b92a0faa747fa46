#include <gtest/gtest.h>

#include <QRadioButton>
#include <QStringList>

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

enum class TRule { P, PI, PID };

QRadioButton* RuleRadio(TMainForm& f, TRule rule) {
  switch (rule) {
    case TRule::P:
      return ZnPRadio(f);
    case TRule::PI:
      return ZnPiRadio(f);
    case TRule::PID:
      break;
  }
  return ZnPidRadio(f);
}

QString Results(const TMainForm& f) {
  return QStringList{ZnKpLabel(f)->text(), ZnTiLabel(f)->text(), ZnTdLabel(f)->text()}.join(u'|');
}

QString TuningTexts(const TMainForm& f) {
  return QStringList{KpValEdit(f)->text(), KiValEdit(f)->text(), KdValEdit(f)->text(), TIValEdit(f)->text(),
                     TDValEdit(f)->text()}
      .join(u'|');
}

class ZnTest : public ::testing::Test {
 protected:
  void SetUp() override { ShowForm(Form); }
  void Calculate(TRule rule, const char* ku, const char* pu) {
    RuleRadio(Form, rule)->setChecked(true);
    ZnKuEdit(Form)->setText(QString::fromUtf8(ku));
    ZnPuEdit(Form)->setText(QString::fromUtf8(pu));
    ZnCalculateBt(Form)->click();
  }

  TLocaleScope FLocale{test::PointLocale()};
  TMainForm Form;
};

struct TZnCase {
  const char* Name;
  TRule Rule;
  const char* Ku;
  const char* Pu;
  const char* Results;
};

class ZnResultTest : public ZnTest, public ::testing::WithParamInterface<TZnCase> {};

TEST_P(ZnResultTest, CalculateShowsTheRuleTableResultsAndLeavesTheTuningAlone) {
  const TZnCase& c = GetParam();
  Calculate(c.Rule, c.Ku, c.Pu);
  EXPECT_EQ(Results(Form), QString::fromUtf8(c.Results));
  EXPECT_EQ(TuningTexts(Form), QStringLiteral("40.0|8.0|8.0|5000|200"));
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Kp, 40);
  EXPECT_FALSE(TuningPanel(Form)->Pending());
}

INSTANTIATE_TEST_SUITE_P(Rules, ZnResultTest,
                         ::testing::Values(TZnCase{"PID", TRule::PID, "10", "1000", "5.88|500 [ms]|125 [ms]"},
                                           TZnCase{"PI", TRule::PI, "10", "1000", "4.5|830 [ms]|-"},
                                           TZnCase{"P", TRule::P, "10", "1000", "5.0|-|-"},
                                           // Halves go to the even neighbour.
                                           TZnCase{"PIDPu1001", TRule::PID, "10", "1001", "5.88|500 [ms]|125 [ms]"},
                                           TZnCase{"PIDPu1003", TRule::PID, "10", "1003", "5.88|502 [ms]|125 [ms]"},
                                           TZnCase{"PIDPu1004", TRule::PID, "10", "1004", "5.88|502 [ms]|126 [ms]"},
                                           // A negative gain goes through the same formula.
                                           TZnCase{"NegativeKu", TRule::PID, "-10", "1000", "-5.88|500 [ms]|125 [ms]"},
                                           // P computes no time, so its Pu only has to parse.
                                           TZnCase{"PWithNegativePu", TRule::P, "10", "-1000", "5.0|-|-"},
                                           // A product just below zero still rounds to 0 ms.
                                           TZnCase{"PIDPuMinus1", TRule::PID, "10", "-1", "5.88|0 [ms]|0 [ms]"},
                                           TZnCase{"PIDLargestTI", TRule::PID, "1", "4294967294",
                                                   "0.588|2147483647 [ms]|536870912 [ms]"}),
                         [](const ::testing::TestParamInfo<TZnCase>& info) { return std::string(info.param.Name); });

TEST_F(ZnTest, UseFillsTheTuningPanelAndAppliesItWithAuto) {
  AutoKCheck(Form)->setChecked(false);
  ASSERT_TRUE(KiValEdit(Form)->isEnabled());
  test::ChangeController(Form.Loop(), [](TControllerState& s) { s.ErrCurBak = 1.5; });
  ZnUseCheck(Form)->setChecked(true);
  Calculate(TRule::PID, "10", "1000");
  EXPECT_EQ(Results(Form), QStringLiteral("5.88|500 [ms]|125 [ms]"));
  EXPECT_EQ(TuningTexts(Form), QStringLiteral("5.88|11.76|0.735|500|125"));
  EXPECT_TRUE(AutoKCheck(Form)->isChecked());
  EXPECT_FALSE(KiValEdit(Form)->isEnabled());
  EXPECT_FALSE(KdValEdit(Form)->isEnabled());
  EXPECT_FALSE(SetTuningBt(Form)->isEnabled());
  EXPECT_FALSE(TuningPanel(Form)->Pending());
  const double kp = 0.588 * 10;
  EXPECT_EQ(Form.Loop().Controller().Kp, kp);
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Ki, kp / 0.5);
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Kd, 0.125 * kp);
  EXPECT_EQ(Form.Loop().Controller().TI, 500u);
  EXPECT_EQ(Form.Loop().Controller().TD, 125u);
  EXPECT_EQ(Form.Loop().Controller().ErrCurBak, 0);
  EXPECT_EQ(Form.focusWidget(), StartPanel(Form));
}

struct TZnUseCase {
  const char* Name;
  TRule Rule;
  const char* Tuning;
  double Ki;
  double Kd;
};

class ZnUseTest : public ZnTest, public ::testing::WithParamInterface<TZnUseCase> {};

TEST_P(ZnUseTest, UseLeavesOnlyTheRulesActions) {
  const TZnUseCase& c = GetParam();
  ZnUseCheck(Form)->setChecked(true);
  Calculate(c.Rule, "10", "1000");
  EXPECT_EQ(TuningTexts(Form), QString::fromUtf8(c.Tuning));
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Ki, c.Ki);
  EXPECT_DOUBLE_EQ(Form.Loop().Controller().Kd, c.Kd);
  EXPECT_FALSE(SetTuningBt(Form)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Rules, ZnUseTest,
                         ::testing::Values(TZnUseCase{"P", TRule::P, "5.0|0.0|0.0|0|0", 0, 0},
                                           TZnUseCase{"PI", TRule::PI, "4.5|5.42169|0.0|830|0", 4.5 / 0.83, 0}),
                         [](const ::testing::TestParamInfo<TZnUseCase>& info) { return std::string(info.param.Name); });

TEST_F(ZnTest, CommaLocaleReadsEitherMark) {
  TLocaleScope comma(test::CommaLocale());
  for (const char* ku : {"2.5", "2,5"}) {
    Calculate(TRule::PID, ku, "1000");
    EXPECT_EQ(ZnKpLabel(Form)->text(), QStringLiteral("1,47")) << ku;
  }
}

struct TZnRefusal {
  const char* Name;
  TRule Rule;
  const char* Ku;
  const char* Pu;
  const char* Message;
};

class ZnRefusalTest : public ZnTest, public ::testing::WithParamInterface<TZnRefusal> {};

TEST_P(ZnRefusalTest, ARefusedInputChangesNeitherTheResultsNorTheTuning) {
  const TZnRefusal& c = GetParam();
  ZnUseCheck(Form)->setChecked(true);
  Calculate(TRule::PID, "10", "1000");
  const QString results = Results(Form);
  const QString tuning = TuningTexts(Form);
  const double kp = Form.Loop().Controller().Kp;

  TErrorBoxRecorder box;
  Calculate(c.Rule, c.Ku, c.Pu);

  ASSERT_EQ(box.Messages.size(), 1);
  EXPECT_EQ(box.Messages[0], QString::fromUtf8(c.Message));
  EXPECT_EQ(Results(Form), results);
  EXPECT_EQ(TuningTexts(Form), tuning);
  EXPECT_EQ(Form.Loop().Controller().Kp, kp);
  EXPECT_EQ(Form.Loop().Controller().TI, 500u);
  EXPECT_FALSE(TuningPanel(Form)->Pending());
  EXPECT_FALSE(SetTuningBt(Form)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ZnRefusalTest,
    ::testing::Values(
        TZnRefusal{"EmptyPuForP", TRule::P, "10", "", "'' is not a valid floating point value."},
        TZnRefusal{"BadKu", TRule::PID, "1,000.5", "1000", "'1.000.5' is not a valid floating point value."},
        // Times the tuning panel would refuse are refused here, naming the time, its rounded value and the range.
        TZnRefusal{"NegativePuForPID", TRule::PID, "10", "-1000",
                   "El tiempo integral TI calculado (-500 ms) está fuera del rango de 0 a 2147483647 ms."},
        TZnRefusal{"NegativePuForPI", TRule::PI, "10", "-3",
                   "El tiempo integral TI calculado (-2 ms) está fuera del rango de 0 a 2147483647 ms."},
        TZnRefusal{"OverflowingTI", TRule::PID, "10", "4294967296",
                   "El tiempo integral TI calculado (2147483648 ms) está fuera del rango de 0 a 2147483647 ms."},
        TZnRefusal{"OverflowingPITI", TRule::PI, "10", "3e9",
                   "El tiempo integral TI calculado (2490000000 ms) está fuera del rango de 0 a 2147483647 ms."},
        TZnRefusal{"HugePu", TRule::PID, "10", "1e30",
                   "El tiempo integral TI calculado (500000000000000000000000000000 ms) está fuera del rango de 0 a "
                   "2147483647 ms."},
        TZnRefusal{
            "HugeNegativePu", TRule::PID, "10", "-2.5e20",
            "El tiempo integral TI calculado (-125000000000000000000 ms) está fuera del rango de 0 a 2147483647 ms."}),
    [](const ::testing::TestParamInfo<TZnRefusal>& info) { return std::string(info.param.Name); });

TEST_F(ZnTest, ATimeOutOfRangeIsRefusedAlsoWithoutUse) {
  Calculate(TRule::PI, "10", "1000");
  TErrorBoxRecorder box;
  Calculate(TRule::PI, "10", "-1000");
  EXPECT_EQ(box.Messages, QStringList{QString::fromUtf8(
                              "El tiempo integral TI calculado (-830 ms) está fuera del rango de 0 a 2147483647 ms.")});
  EXPECT_EQ(Results(Form), QStringLiteral("4.5|830 [ms]|-"));
}

}  // namespace
}  // namespace vasorel
