/*
 * Drives the console's main form through its own widgets and checks what the PID options panel
 * does to the running loop, to the panel's bars and to the evaluation's events. A test sets
 * sliders, edits and check boxes, lets simulated time pass with Seconds or Step, then reads the
 * loop's last snapshot, the panel's fields or the newest event. The two parameterised suites need
 * no run: one enters options that are accepted, the other numbers that are refused. The guide
 * tests at the end repeat whole runs under different options, print the figures and hold some of
 * them to limits.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "analysis/evaluation.h"
#include "console/panels/controllerpanel.h"
#include "console/panels/disturbpanel.h"
#include "console/support.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

namespace vasorel::test {
namespace {

// Ku 16, Pu 4 s: the Ziegler-Nichols PID.
const TTuning ZnPid{9.408, 2000, 500};

// Adds the operator's gestures to RunFixture. The helpers go through the form's widgets and
// handlers; only the transport delay is set on the loop directly.
class ControllerTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    // The C locale fixes the decimal point, which texts such as "0.5" and "-42.3" in these tests
    // rely on.
    QLocale::setDefault(QLocale::c());
    form.activateWindow();
    QApplication::setActiveWindow(&form);
  }

  TControllerPanel& Panel() { return *ControllerPanel(form); }

  // The sliders run upside down: a larger amount is a lower position. The divisor is the number of
  // positions per unit, so with a maximum of 200 and a divisor of 2, 30 % lands on 200 - 60 = 140.
  // Rounding keeps a product just under a whole number from losing a position.
  void Amount(TTrackBar* slider, double divisor, double amount) {
    // The console's sliders take the operator's hand only in the active window.
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    Move(slider, slider->maximum() - static_cast<int>(std::lround(divisor * amount)));
  }
  void Setpoint(double percent) { Amount(SPTrack(form), 2, percent); }
  // setChecked does not emit clicked, so the click handler is called by hand after the button has
  // its new state.
  void Automatic() {
    AutoBt(form)->setChecked(true);
    form.AutoBtClick();
  }
  // ShowTuning only fills the panel; the button's handler is what applies the values, so the order
  // matters.
  void Tune(const TTuning& tuning) {
    TuningPanel(form)->ShowTuning(tuning);
    TuningPanel(form)->SetTuningBtClick();
  }
  // A switch's edit typed and left with Enter.
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // Automatic control against V2 at 30 %, holding `level` from the run's start for `seconds`.
  void StartHolding(double level, double seconds, const TTuning& tuning = DefaultTuning, double delay = 0) {
    // Level, dead time, tuning and mode are all set before Start, so the run begins under
    // automatic control with nothing left to change. A test that wants a step moves a slider after
    // this returns.
    Amount(DischargeTrack(form), 2, 30);
    Setpoint(level);
    form.Loop().SetTransportDelay(delay);
    Tune(tuning);
    Automatic();
    Start();
    Seconds(seconds);
  }

  // Needs at least one event, since back() on an empty list is undefined. Tests call it afresh
  // after time has passed, because a new event changes which one is last.
  const TEvent& Newest() { return form.EvaluationEvents().back(); }
};

TEST_F(ControllerTest, OpensWithF4AndFromTheGraphsMenuAndItsKeysReachItsSwitches) {
  ASSERT_TRUE(Panel().isHidden());
  QTest::keyClick(&form, Qt::Key_F4);
  ASSERT_FALSE(Panel().isHidden());
  EXPECT_TRUE(Panel().isWindow());
  EXPECT_EQ(Panel().windowTitle(), QStringLiteral("Controlador - Vasorel - Tanque"));
  QApplication::setActiveWindow(&Panel());
  QTest::keyClick(&Panel(), Qt::Key_F4);
  EXPECT_TRUE(Panel().isHidden());
  form.ControllerAction->trigger();
  ASSERT_FALSE(Panel().isHidden());
  EXPECT_TRUE(form.GraphMenu->actions().contains(form.ControllerAction));
  // The other panels' keys work from here, and this one's from theirs.
  QApplication::setActiveWindow(&Panel());
  QTest::keyClick(&Panel(), Qt::Key_F2);
  EXPECT_FALSE(EvaluationPanel(form)->isHidden());

  // F2 has just brought up the evaluation's window, so the panel is made active again before its
  // Alt keys are tried.
  QApplication::setActiveWindow(&Panel());
  const struct {
    Qt::Key Key;
    QWidget* Field;
  } keys[] = {
      {Qt::Key_W, AntiWindupCombo(form)}, {Qt::Key_N, FilterNEdit(form)}, {Qt::Key_P, SetpointWeightEdit(form)}};
  for (const auto& key : keys) {
    QTest::keyClick(&Panel(), key.Key, Qt::AltModifier);
    EXPECT_EQ(Panel().focusWidget(), key.Field) << key.Key;
  }
  // A check box's key flips it: Alt+M reaches the loop.
  QTest::keyClick(&Panel(), Qt::Key_M, Qt::AltModifier);
  // A mnemonic clicks its check box through a short animation, so the option is not set yet when
  // keyClick returns.
  QTest::qWait(200);
  EXPECT_TRUE(form.Loop().PidOptions().DerivativeOnMeasurement);
}

// One gesture and the complete options it must leave behind. Flip is a plain function pointer, so
// its lambdas can capture nothing and reach the controls through the form they are given. Name
// becomes part of the test's name: keep it unique, with letters, digits and underscores.
struct TSwitchCase {
  const char* Name;
  void (*Flip)(QObject& form);
  TPidOptions Expected;
};

// Starts from default options and applies one change, so an expected value also states that the
// other options stayed at their defaults.
TPidOptions With(void (*change)(TPidOptions&)) {
  TPidOptions options;
  change(options);
  return options;
}

// setText alone emits neither returnPressed nor editingFinished; the Return key is what enters the
// text.
void Enter(QLineEdit* edit, const char* text) {
  edit->setFocus();
  edit->setText(QString::fromUtf8(text));
  QTest::keyClick(edit, Qt::Key_Return);
}

class ControllerSwitchTest : public RunFixture, public ::testing::WithParamInterface<TSwitchCase> {};

// Checks the loop and the panel separately, so a switch that changes one without the other fails.
TEST_P(ControllerSwitchTest, EachSwitchReachesTheLoopsOptions) {
  const TSwitchCase& c = GetParam();
  QLocale::setDefault(QLocale::c());
  InstallUnexpectedErrorBox();
  form.ControllerAction->trigger();
  QApplication::setActiveWindow(ControllerPanel(form));
  c.Flip(form);
  EXPECT_EQ(form.Loop().PidOptions(), c.Expected);
  EXPECT_EQ(ControllerPanel(form)->Options(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ControllerSwitchTest,
    ::testing::Values(TSwitchCase{"Conditional",
                                  [](QObject& f) {
                                    // activated is emitted only for a user's choice, not by
                                    // setCurrentIndex, so it is sent by hand. The index must match
                                    // the combo's order: 1 is Conditional, 2 is BackCalculation.
                                    AntiWindupCombo(f)->setCurrentIndex(1);
                                    emit AntiWindupCombo(f)->activated(1);
                                  },
                                  With([](TPidOptions& o) { o.AntiWindup = TAntiWindup::Conditional; })},
                      TSwitchCase{"BackCalculation",
                                  [](QObject& f) {
                                    AntiWindupCombo(f)->setCurrentIndex(2);
                                    emit AntiWindupCombo(f)->activated(2);
                                  },
                                  With([](TPidOptions& o) { o.AntiWindup = TAntiWindup::BackCalculation; })},
                      TSwitchCase{"FilterTen", [](QObject& f) { Enter(FilterNEdit(f), "10"); },
                                  With([](TPidOptions& o) { o.FilterN = 10; })},
                      TSwitchCase{"FilterOffByZero",
                                  [](QObject& f) {
                                    // The filter is first set to 8, so ending at the defaults
                                    // shows that 0 switches it off and is not refused for lying
                                    // below 2.
                                    Enter(FilterNEdit(f), "8");
                                    Enter(FilterNEdit(f), "0");
                                  },
                                  TPidOptions{}},
                      TSwitchCase{"FilterOffByEmpty",
                                  [](QObject& f) {
                                    // An empty edit counts as filter off, not as a bad number. The
                                    // 2.5 before it also shows that fractions are accepted.
                                    Enter(FilterNEdit(f), "2.5");
                                    Enter(FilterNEdit(f), "");
                                  },
                                  TPidOptions{}},
                      TSwitchCase{"DerivativeOnMeasurement",
                                  [](QObject& f) { DerivativeOnMeasurementCheck(f)->click(); },
                                  With([](TPidOptions& o) { o.DerivativeOnMeasurement = true; })},
                      TSwitchCase{"WeightHalf", [](QObject& f) { Enter(SetpointWeightEdit(f), "0.5"); },
                                  With([](TPidOptions& o) { o.SetpointWeight = 0.5; })},
                      TSwitchCase{"WeightZero", [](QObject& f) { Enter(SetpointWeightEdit(f), "0"); },
                                  With([](TPidOptions& o) { o.SetpointWeight = 0; })},
                      TSwitchCase{"Bumpless", [](QObject& f) { BumplessCheck(f)->click(); },
                                  With([](TPidOptions& o) { o.BumplessApply = true; })},
                      TSwitchCase{"Feedforward", [](QObject& f) { FeedforwardCheck(f)->click(); },
                                  With([](TPidOptions& o) { o.Feedforward = true; })},
                      TSwitchCase{"FeedforwardOnAndOff",
                                  [](QObject& f) {
                                    FeedforwardCheck(f)->click();
                                    FeedforwardCheck(f)->click();
                                  },
                                  TPidOptions{}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Text is typed into one of the two edits, and Message needs to be only a fragment of the box's
// text, so the rest of the wording can change freely.
struct TRefusalCase {
  const char* Name;
  bool Filter;  // else the setpoint weight
  const char* Text;
  const char* Message;  // a part of the box's text
};

class ControllerRefusalTest : public RunFixture, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(ControllerRefusalTest, ABadNumberGetsABoxAndChangesNothing) {
  const TRefusalCase& c = GetParam();
  QLocale::setDefault(QLocale::c());
  form.ControllerAction->trigger();
  QApplication::setActiveWindow(ControllerPanel(form));
  // The starting values differ from the defaults, so a refusal that reset the options instead of
  // keeping them would fail.
  TPidOptions before;
  before.FilterN = 8;
  before.SetpointWeight = 0.75;
  {
    InstallUnexpectedErrorBox();
    Enter(FilterNEdit(form), "8");
    Enter(SetpointWeightEdit(form), "0.75");
    ASSERT_EQ(form.Loop().PidOptions(), before);
  }
  // The recorder is created after the valid entries, so its single message can only come from the
  // bad text.
  TErrorBoxRecorder box;
  QLineEdit* edit = c.Filter ? FilterNEdit(form) : SetpointWeightEdit(form);
  Enter(edit, c.Text);
  ASSERT_EQ(box.Messages.size(), 1);
  EXPECT_TRUE(box.Messages[0].contains(QString::fromUtf8(c.Message))) << box.Messages[0].toStdString();
  EXPECT_EQ(form.Loop().PidOptions(), before);
  EXPECT_EQ(ControllerPanel(form)->Options(), before);
  // What was typed stays to be put right.
  EXPECT_EQ(edit->text(), QString::fromUtf8(c.Text));
}

// The numbers sit just outside the limits: 1.5 and 51 around 2 to 50, 1.01 and -0.1 around 0 to 1.
// For "0,5x" the box quotes "0.5x", with the comma turned into a point, while the edit must still
// hold the text as typed.
INSTANTIATE_TEST_SUITE_P(Refusals, ControllerRefusalTest,
                         ::testing::Values(TRefusalCase{"FilterText", true, "diez", "diez"},
                                           TRefusalCase{"FilterBelowTwo", true, "1.5", "entre 2 y 50"},
                                           TRefusalCase{"FilterAboveFifty", true, "51", "entre 2 y 50"},
                                           TRefusalCase{"FilterNegative", true, "-10", "entre 2 y 50"},
                                           TRefusalCase{"WeightText", false, "0,5x", "0.5x"},
                                           TRefusalCase{"WeightAboveOne", false, "1.01", "entre 0 y 1"},
                                           TRefusalCase{"WeightNegative", false, "-0.1", "entre 0 y 1"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ControllerTest, TheBarsFollowEachRefreshsContributions) {
  form.ControllerAction->trigger();
  StartHolding(50, 5);
  // Stepping from 50 to 60 % opens an error large enough to put P clearly above zero, so the
  // comparisons below are not between idle bars.
  Setpoint(60);
  Seconds(1);
  const TPidContributions parts = form.Loop().LastSnapshot().Pid;
  ASSERT_TRUE(parts.LawActive);
  EXPECT_GT(parts.P, 5);
  EXPECT_EQ(ControllerPBar(form)->Value(), parts.P);
  EXPECT_EQ(ControllerIBar(form)->Value(), parts.I);
  EXPECT_EQ(ControllerDBar(form)->Value(), parts.D);
  EXPECT_EQ(ControllerTotalBar(form)->Value(), parts.Total);
  EXPECT_TRUE(ControllerTotalBar(form)->Active());
  EXPECT_EQ(ControllerPValue(form)->text(), QStringLiteral("+") + FmtFloat1(parts.P));
  EXPECT_EQ(ControllerNote(form)->text(), QString());

  // A refresh shows its own step, not the newest state.
  TStepSnapshot shot = form.Loop().LastSnapshot();
  // These values cannot come from the loop's own state, so finding them in the bars proves that
  // the refresh's snapshot was used. -42.25 is exact in binary and must read -42.3, so a half
  // rounds away from zero. The feedforward bar must keep 150 as its value, unclipped.
  shot.Pid.P = -42.25;
  shot.Pid.FeedforwardOutOfRange = true;
  shot.Pid.Feedforward = 150;
  Messages(4, TrendSteady, shot);
  EXPECT_EQ(ControllerPBar(form)->Value(), -42.25);
  EXPECT_EQ(ControllerPValue(form)->text(), QStringLiteral("-42.3"));
  EXPECT_EQ(ControllerFfBar(form)->Value(), 150);
  EXPECT_TRUE(ControllerNote(form)->text().contains(QStringLiteral("no puede compensar")));

  // Manual: the law adds nothing, and the panel says why.
  AutoBt(form)->setChecked(false);
  form.AutoBtClick();
  Seconds(0.2);
  EXPECT_FALSE(ControllerTotalBar(form)->Active());
  EXPECT_EQ(ControllerTotalValue(form)->text(), QStringLiteral("–"));
  EXPECT_TRUE(ControllerNote(form)->text().contains(QStringLiteral("manual")));
  Stop();
  EXPECT_FALSE(ControllerPBar(form)->Active());
}

TEST_F(ControllerTest, AChangeOfOptionsEndsTheOpenEventAndTheNextOneRecordsThem) {
  form.EvaluationAction->trigger();
  StartHolding(50, 10);
  Setpoint(60);
  Seconds(5);
  // Two events so far: the automatic start and the step to 60 %. Default options are recorded as
  // an empty text, which the table shows as a dash.
  ASSERT_EQ(form.EvaluationEvents().size(), 2u);
  ASSERT_TRUE(Newest().Open);
  EXPECT_EQ(Newest().Options, "");

  form.ControllerAction->trigger();
  QApplication::setActiveWindow(ControllerPanel(form));
  InstallUnexpectedErrorBox();
  // Both options change before the next refresh, so they end the event together.
  Enter(FilterNEdit(form), "10");
  DerivativeOnMeasurementCheck(form)->click();
  // The event ends at the refresh whose step ran the new options.
  Seconds(0.04);
  EXPECT_FALSE(Newest().Open);
  EXPECT_EQ(form.EvaluationEvents().size(), 2u);
  Seconds(1);
  // The refreshes after it belong to no event until the next change.
  EXPECT_EQ(form.EvaluationEvents().size(), 2u);
  // Only a new setpoint opens the third event, and it records the options in force at that moment.
  Setpoint(55);
  Seconds(2);
  ASSERT_EQ(form.EvaluationEvents().size(), 3u);
  EXPECT_TRUE(Newest().Open);
  EXPECT_EQ(Newest().Options, "N=10 dm");
  // In the panel's column before the loop's, the newest on top; the first events' defaults show as a dash.
  QTableWidget* table = EvaluationTable(form);
  const int last = table->columnCount() - 2;
  EXPECT_EQ(table->horizontalHeaderItem(last)->text(), QStringLiteral("Opciones\nley PID"));
  EXPECT_EQ(table->item(0, last)->text(), QStringLiteral("N=10 dm"));
  EXPECT_EQ(table->item(1, last)->text(), QStringLiteral("–"));

  // Options given back as they were change nothing: the open event goes on.
  Enter(FilterNEdit(form), "10");
  EXPECT_TRUE(Newest().Open);
}

TEST_F(ControllerTest, ABumplessAplicarMovesTheOutputByLessThanHalfAPointAtRest) {
  StartHolding(50, 60);
  // The plain round must come first: the check box is clicked on in the second round and never
  // clicked off again.
  for (const bool bumpless : {false, true}) {
    if (bumpless) {
      form.ControllerAction->trigger();
      BumplessCheck(form)->click();
      ASSERT_TRUE(form.Loop().PidOptions().BumplessApply);
    }
    Seconds(30);
    const double before = form.Loop().LastSnapshot().OuVal;
    Tune(TTuning{20, 8000, 0});
    // A single step separates the two readings, so the difference is the jump of the apply itself
    // and not the response that follows.
    Step(1);
    const double jump = std::abs(form.Loop().LastSnapshot().OuVal - before);
    std::cout << (bumpless ? "bumpless" : "plain") << " Aplicar: output moved " << jump << " points\n";
    if (bumpless) {
      EXPECT_LT(jump, 0.5);
    } else {
      // The plain apply keeps ∫e and jumps, which is what the switch is for.
      EXPECT_GT(jump, 2);
    }
    // Back to the default tuning for the next round.
    Tune(DefaultTuning);
    Seconds(30);
  }
}

// The figures of the guide's exercise "Dentro del controlador", as the evaluation gives them.
class ControllerGuideTest : public ControllerTest {
 protected:
  // Emits the panel's signal directly, so a whole set of options, defaults included, arrives at
  // once without working each control.
  void Choose(const TPidOptions& options) {
    form.ControllerAction->trigger();
    emit ControllerPanel(form)->optionsChosen(options);
    ASSERT_EQ(form.Loop().PidOptions(), options);
  }
  // The largest move of the output from one step to the next over `seconds`.
  double LargestMove(double seconds) {
    double last = form.Loop().LastSnapshot().OuVal, largest = 0;
    // Steps one 10 ms cycle at a time, 100 to the second, and advances the clock by hand, because
    // a kick may last a single step. The first comparison is with the output before the loop, so a
    // setpoint moved just before the call is caught.
    for (long i = 0; i < std::lround(seconds * 100); ++i) {
      gRunTick += 10;
      Step(1);
      const double u = form.Loop().LastSnapshot().OuVal;
      largest = std::max(largest, std::abs(u - last));
      last = u;
    }
    return largest;
  }
};

TEST_F(ControllerGuideTest, TheStepDownWindsUpUnderTheClampOnly) {
  for (const TAntiWindup choice : {TAntiWindup::Clamp, TAntiWindup::Conditional, TAntiWindup::BackCalculation}) {
    TPidOptions options;
    options.AntiWindup = choice;
    Choose(options);
    // ZnPid's times are in milliseconds: with Pu = 4 s, 4000 / 2 = 2000 and 4000 / 8 = 500. The 1
    // s is the transport delay.
    StartHolding(60, 60, ZnPid, 1);
    Setpoint(50);
    Seconds(40);
    const TEventFigures f = Newest().Figures;
    // Overshoot and settling time are never negative, so -1 marks a missing figure in the
    // printout.
    std::cout << "windup " << static_cast<int>(choice) << ": overshoot " << f.Overshoot.value_or(-1) << " %, settling "
              << f.SettlingTime.value_or(-1) << " s, saturated " << f.SaturatedTime << " s, IAE " << f.Iae << "\n";
    ASSERT_TRUE(f.Overshoot);
    if (choice == TAntiWindup::Clamp) {
      // Overshoot is a percentage of the step: 47 % of the 10 points from 60 to 50 takes the level
      // to about 45.3 %.
      EXPECT_NEAR(*f.Overshoot, 47, 3);
    } else {
      EXPECT_LT(*f.Overshoot, 20);
    }
    Stop();
  }
}

TEST_F(ControllerGuideTest, TheKickTheFilterAndTheWeight) {
  struct TCase {
    const char* Name;
    TPidOptions Options;
  };
  TPidOptions dm, half, both;
  dm.DerivativeOnMeasurement = true;
  half.SetpointWeight = 0.5;
  both.DerivativeOnMeasurement = true;
  both.SetpointWeight = 0.5;
  for (const TCase& c : {TCase{"plain", {}}, TCase{"dm", dm}, TCase{"b=0.5", half}, TCase{"dm b=0.5", both}}) {
    Choose(c.Options);
    StartHolding(50, 60, ZnPid, 1);
    Setpoint(60);
    // Measured before any other time passes, since the kick comes with the first step after the
    // setpoint moves. With the 39 s that follow, the figures cover 40 s.
    const double kick = LargestMove(1);
    Seconds(39);
    const TEventFigures f = Newest().Figures;
    std::cout << "step up " << c.Name << ": largest move " << kick << ", overshoot " << f.Overshoot.value_or(-1)
              << " %, rise " << f.RiseTime.value_or(-1) << " s, settling " << f.SettlingTime.value_or(-1)
              << " s, travel " << f.OutputTravel << ", saturated " << f.SaturatedTime << " s, IAE " << f.Iae << "\n";
    // Derivative on the measurement: no kick; b = 0.5: a fraction of the overshoot.
    EXPECT_EQ(kick < 1, c.Options.DerivativeOnMeasurement) << c.Name;
    // Applies to the "b=0.5" case alone. A missing overshoot counts as 100, so it fails the limit
    // instead of passing unseen.
    if (c.Options.SetpointWeight < 1 && !c.Options.DerivativeOnMeasurement) {
      EXPECT_LT(f.Overshoot.value_or(100), 5);
    }
    Stop();
  }
  // FilterN 0 means no filter. This part prints its figures for comparison and sets no limits on
  // them.
  for (const double n : {0.0, 10.0}) {
    TPidOptions options;
    options.FilterN = n;
    Choose(options);
    StartHolding(50, 60, ZnPid, 1);
    Amount(DisturbNoiseTrack(form), TDisturbPanel::NoiseDivisor, 5);
    Seconds(30);
    const TEventFigures f = Newest().Figures;
    std::cout << "noise 5 N=" << n << ": travel " << f.OutputTravel << ", saturated " << f.SaturatedTime << " s, IAE "
              << f.Iae << ", peak error " << f.PeakError << "\n";
    Stop();
    // StartHolding does not touch the noise slider, so it is put back here; otherwise the next
    // round would settle under noise.
    Amount(DisturbNoiseTrack(form), TDisturbPanel::NoiseDivisor, 0);
  }
}

TEST_F(ControllerGuideTest, FeedforwardOfV3) {
  for (const bool feedforward : {false, true}) {
    TPidOptions options;
    options.Feedforward = feedforward;
    Choose(options);
    StartHolding(50, 60, ZnPid, 1);
    // The disturbance comes after 60 s of holding, so both rounds meet it from the same kind of
    // rest and differ only in the feedforward option.
    Amount(DisturbChargeTrack(form), TDisturbPanel::DisturbDivisor, 20);
    Seconds(30);
    const TEventFigures f = Newest().Figures;
    // The final error can be negative, so a missing one prints as -99, not as the -1 used for
    // other figures.
    std::cout << "V3 20 % ff=" << feedforward << ": IAE " << f.Iae << ", peak error " << f.PeakError << ", final error "
              << f.FinalError.value_or(-99) << ", travel " << f.OutputTravel << "\n";
    Stop();
    // Put back for the same reason as the noise: the next round must reach its level without this
    // disturbance.
    Amount(DisturbChargeTrack(form), TDisturbPanel::DisturbDivisor, 0);
  }
}

}  // namespace
}  // namespace vasorel::test
