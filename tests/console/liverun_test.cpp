/*
 * Drives the main form through whole runs and checks what the operator would see and what the
 * control loop keeps. Start and Stop bracket a run, Step advances the simulation and its messages,
 * and Messages sends step messages alone, so values a test has planted in the form stay as planted
 * until the refresh shows them. Every fourth accepted message causes one refresh of gauges,
 * labels, sliders and curves, which is why the step counts here are chosen around multiples of
 * four. The loop values are shared under FCriticalSection1, so tests take that lock, or read
 * through Locked, when they touch them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLocale>

#include <cmath>
#include <vector>

#include "console/mainform.h"
#include "console/support.h"
#include "runfixture.h"

namespace vasorel::test {
namespace {

using LiveRunTest = RunFixture;

// One way to reach a stop: the decimal separator in force and how long the run lasted. A stop
// straight after the start has to give the same idle look as one after a filled tank.
struct TIdleCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // characters that are valid in an identifier.
  const char* Name;
  bool Comma;
  int Steps;  // steps of the run before the stop
};

class StartStopTest : public RunFixture, public ::testing::WithParamInterface<TIdleCase> {};

TEST_P(StartStopTest, StopBringsTheConsoleBackToItsIdleLook) {
  const TIdleCase c = GetParam();
  // The locale is set before any label is written, because the expected texts below carry its
  // decimal separator.
  QLocale::setDefault(c.Comma ? QLocale(QLocale::Spanish, QLocale::Spain) : QLocale::c());
  const QString zero = c.Comma ? QStringLiteral("0,0%") : QStringLiteral("0.0%");
  form.AutoBt->setChecked(true);
  // setChecked does not emit clicked in Qt, so the handler is called by hand after the button
  // changes state.
  form.AutoBtClick();
  form.SetpointTh->SetLevel(40);
  form.TankTh->SetCharge(60);
  // Opens the period panel, since its labels are refreshed only while it is visible.
  form.PeriodBtClick();

  Start();
  EXPECT_EQ(form.StartBt->text(), QStringLiteral("Detener"));
  EXPECT_TRUE(form.StartLed->LedOn());
  EXPECT_TRUE(form.AutoLed->LedOn());
  EXPECT_TRUE(form.HRTimer.IsStarted.load());
  EXPECT_TRUE(form.Running.load());
  EXPECT_FALSE(form.Log->LogFile.isEmpty());
  Step(c.Steps);
  if (c.Steps > 0) {
    // Guards the checks after the stop: with an empty tank here, a zero load afterwards would
    // prove nothing.
    ASSERT_GT(form.TankTh->PercLoad(), 0);
  }
  // Taken before the stop, so the comparison at the end shows that stopping does not touch the
  // lagged setpoint.
  const double lagged = form.SetpointTh->Level();
  Stop();

  EXPECT_EQ(form.StartBt->text(), QStringLiteral("Activar"));
  EXPECT_FALSE(form.Running.load());
  EXPECT_FALSE(form.HRTimer.IsStarted.load());
  EXPECT_TRUE(form.Log->LogFile.isEmpty());
  for (TLabel* label : {form.SpValLabel, form.InValLabel, form.OuValLabel, form.SpVal2Label}) {
    EXPECT_EQ(label->text(), zero) << label->objectName().toStdString();
  }
  for (TCylinderGauge* gauge : {form.SpValBar, form.InValBar, form.OuValBar}) EXPECT_EQ(gauge->Position(), 0);
  EXPECT_EQ(form.PeriodLabel->text(), QStringLiteral("Período: 0 ms"));
  EXPECT_EQ(form.FreqLabel->text(), c.Comma ? QStringLiteral("Frecuencia: 0,0 Hz") : QStringLiteral("Frecuencia: 0.0 Hz"));
  EXPECT_TRUE(form.FrecUpdateLabel->text().isEmpty());
  EXPECT_TRUE(form.ProcTimeLabel->text().isEmpty());
  for (TLedLamp* led : {form.StartLed, form.AutoLed, form.UpLed, form.ZrLed, form.DwLed}) EXPECT_FALSE(led->LedOn());
  EXPECT_EQ(form.TankTh->PercLoad(), 0);
  EXPECT_EQ(form.TankTh->PercMeasLoad(), 0);
  EXPECT_TRUE(form.Graph->SetpointList().empty());
  EXPECT_TRUE(form.Graph->InputList().empty());
  EXPECT_TRUE(form.Graph->OutputList().empty());
  EXPECT_EQ(Locked(form.SpVal), 0);
  EXPECT_EQ(Locked(form.InVal), 0);
  EXPECT_EQ(Locked(form.OuVal), 0);
  // The visible pictures must equal the bare backgrounds again, with no curve or liquid of the
  // last run left on them.
  EXPECT_EQ(form.GraphPaint32->Buffer(), form.Graph->GraphBackBmp());
  EXPECT_EQ(form.PipePaint32->Buffer(), form.Pipe->PipeBackBmp());
  // The automatic switch and the setpoint lag are left as they were.
  EXPECT_TRUE(form.Auto.load());
  EXPECT_EQ(form.SetpointTh->Level(), lagged);
  // Without "Guardar" no file is made.
  EXPECT_TRUE(LogLines(scratch.path()).isEmpty());
}

// A step is 10 ms of simulated time, so 500 steps make the five seconds in the names and 125
// refreshes.
INSTANTIATE_TEST_SUITE_P(Cases, StartStopTest,
                         ::testing::Values(TIdleCase{"AtOncePoint", false, 0}, TIdleCase{"AtOnceComma", true, 0},
                                           TIdleCase{"AfterFiveSecondsPoint", false, 500},
                                           TIdleCase{"AfterFiveSecondsComma", true, 500}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LiveRunTest, MessagesWithoutARunChangeNothing) {
  // Eight messages would be two full refreshes if they were counted, and a rising trend would
  // light UpLed; both must stay untouched.
  Messages(8, TrendRising);
  EXPECT_FALSE(form.UpLed->LedOn());
  EXPECT_EQ(form.FFpsDivider, 0);
  // A stopped timer drops them too, as it does the message of a step in flight at a stop.
  form.Running = true;
  // Running alone is not enough: HRTimer.IsStarted is still false. Three messages, fewer than a
  // group, would leave the divider at 3 if they were accepted.
  Messages(3, TrendRising);
  form.Running = false;
  EXPECT_FALSE(form.UpLed->LedOn());
  EXPECT_EQ(form.FFpsDivider, 0);
}

// StartLed's Tag serves as the refresh counter here: it is zeroed by a start and goes up by one
// with each refresh, while FFpsDivider holds the messages of the unfinished group.
TEST_F(LiveRunTest, OneRefreshEveryFourMessagesAndTheDividerCarriesOverToTheNextRun) {
  Start();
  Step(3);
  EXPECT_EQ(form.StartLed->Tag, 0);
  EXPECT_TRUE(form.Graph->InputList().empty());
  Step(1);
  EXPECT_EQ(form.StartLed->Tag, 1);
  EXPECT_EQ(form.Graph->InputList().size(), 1u);
  // With one refresh already done, 39 more steps give nine refreshes and three messages over: Tag
  // 10, divider 3.
  Step(4 * 9 + 3);
  EXPECT_EQ(form.StartLed->Tag, 10);
  EXPECT_EQ(form.Graph->InputList().size(), 10u);
  EXPECT_EQ(form.FFpsDivider, 3);
  Stop();

  Start();
  EXPECT_EQ(form.StartLed->Tag, 0);
  // The three messages left from the first run count, so a single step completes the group of four
  // and refreshes at once.
  Step(1);
  EXPECT_EQ(form.StartLed->Tag, 1);
  EXPECT_EQ(form.Graph->InputList().size(), 1u);
  Stop();
}

// A message code and the three lamps expected after it. Codes other than the three trends must
// keep the lamps of the message before, so the order of the table matters.
struct TLedCase {
  std::int32_t Code;
  bool Up, Zr, Dw;
};

TEST_F(LiveRunTest, TrendLedsFollowEveryMessageAndOtherCodesLeaveThem) {
  const std::vector<TLedCase> cases = {
      {TrendRising, true, false, false}, {TrendSteady, false, true, false}, {5, false, true, false},
      {TrendFalling, false, false, true}, {-2, false, false, true},        {2, false, false, true},
      {TrendRising, true, false, false}, {5, true, false, false},
  };
  Start();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The handler is called directly, so the code comes from the table and not from a simulated
    // step.
    form.WMSimStep(cases[i].Code);
    EXPECT_EQ(form.UpLed->LedOn(), cases[i].Up) << "message " << i;
    EXPECT_EQ(form.ZrLed->LedOn(), cases[i].Zr) << "message " << i;
    EXPECT_EQ(form.DwLed->LedOn(), cases[i].Dw) << "message " << i;
  }
  // Every message counts towards the refresh, whatever its code.
  EXPECT_EQ(form.StartLed->Tag, 2);
  Stop();
}

// Mode and actuator of one case. ChargeDriven picks the valve the controller drives, and so which
// slider may follow the output.
struct TFollowCase {
  const char* Name;
  bool Automatic;
  bool ChargeDriven;
};

class SliderFollowTest : public RunFixture, public ::testing::WithParamInterface<TFollowCase> {};

TEST_P(SliderFollowTest, TheDrivenSliderShowsTheOutputOnlyInAutomaticMode) {
  const TFollowCase c = GetParam();
  if (!c.ChargeDriven) form.ActDischargeRadio->setChecked(true);
  form.AutoBt->setChecked(c.Automatic);
  form.AutoBtClick();
  Start();
  {
    std::lock_guard<std::recursive_mutex> guard(form.FCriticalSection1);
    form.OuVal = 37.5;
  }
  // Messages and not Step: a simulated step would compute OuVal again and overwrite the planted
  // 37.5.
  Messages(4);
  TTrackBar* driven = c.ChargeDriven ? form.ChargeTrack : form.DischargeTrack;
  TTrackBar* other = c.ChargeDriven ? form.DischargeTrack : form.ChargeTrack;
  TLabel* drivenLabel = c.ChargeDriven ? form.ChargeLabel : form.DischargeLabel;
  // The gauge counts half percents, so 37.5 % is position 75. The sliders run the other way, 200 -
  // 2 × opening, which gives 125 for 37.5 % and 200 for a closed valve.
  EXPECT_EQ(form.OuValBar->Position(), 75);
  EXPECT_EQ(form.OuValLabel->text(), QStringLiteral("37.5%"));
  EXPECT_EQ(driven->value(), c.Automatic ? 125 : 200);
  EXPECT_EQ(drivenLabel->text(), c.Automatic ? QStringLiteral("37.5%") : QStringLiteral("0.0%"));
  EXPECT_EQ(other->value(), 200);
  // The move from code does not reach the valve.
  EXPECT_EQ(form.TankTh->Charge(), 0);
  // With zero speed a valve reaches its target in one Update. Had the slider's move set a target,
  // Charge or Discharge would now read 37.5 instead of 0.
  form.TankTh->SetV1Speed(0);
  form.TankTh->SetV2Speed(0);
  form.TankTh->Update();
  EXPECT_EQ(form.TankTh->Charge(), 0);
  EXPECT_EQ(form.TankTh->Discharge(), 0);
  Stop();
}

INSTANTIATE_TEST_SUITE_P(Modes, SliderFollowTest,
                         ::testing::Values(TFollowCase{"AutomaticCharge", true, true},
                                           TFollowCase{"AutomaticDischarge", true, false},
                                           TFollowCase{"ManualCharge", false, true},
                                           TFollowCase{"ManualDischarge", false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LiveRunTest, AFocusedSliderIsLeftWhereTheOperatorHoldsIt) {
  // Automatic mode set directly, so the driven slider stays enabled and can take the focus.
  form.Auto = true;
  // Qt gives a widget real keyboard focus only in an active window, so the form is activated first
  // and the events are processed before the focus is asserted.
  form.activateWindow();
  QApplication::setActiveWindow(&form);
  form.ChargeTrack->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(form.ChargeTrack->hasFocus());
  Start();
  {
    std::lock_guard<std::recursive_mutex> guard(form.FCriticalSection1);
    form.OuVal = 37.5;
  }
  Messages(4);
  // The gauge takes the new output but the focused slider and its label do not, so the refresh
  // does not pull the thumb from under the operator.
  EXPECT_EQ(form.ChargeTrack->value(), 200);
  EXPECT_EQ(form.ChargeLabel->text(), QStringLiteral("0.0%"));
  EXPECT_EQ(form.OuValBar->Position(), 75);

  // Once the focus is elsewhere, the next refresh brings the slider to the output: 200 - 2 × 37.5
  // = 125.
  form.StartPanel->setFocus();
  Messages(4);
  EXPECT_EQ(form.ChargeTrack->value(), 125);
  EXPECT_EQ(form.ChargeLabel->text(), QStringLiteral("37.5%"));
  Stop();
}

// A period in milliseconds and the texts expected for it. The frequency is 1000 / period: 250 ms
// gives 4.0 Hz and 3 ms gives 333.33 Hz. A period of 0 must show 0.0 Hz and not divide by zero.
struct TPeriodCase {
  std::uint32_t ErrPerMax;
  const char* Period;
  const char* Frequency;
};

TEST_F(LiveRunTest, PeriodPanelShowsThePeriodAndItsFrequencyOnlyWhileVisible) {
  const std::vector<TPeriodCase> cases = {
      {0, "Período: 0 ms", "Frecuencia: 0.0 Hz"},
      {250, "Período: 250 ms", "Frecuencia: 4.0 Hz"},
      {3, "Período: 3 ms", "Frecuencia: 333.33 Hz"},
      {4000, "Período: 4000 ms", "Frecuencia: 0.25 Hz"},
  };
  form.PeriodBtClick();
  ASSERT_FALSE(form.PeriodPanel->isHidden());
  Start();
  for (const TPeriodCase& c : cases) {
    {
      std::lock_guard<std::recursive_mutex> guard(form.FCriticalSection1);
      form.ErrPerMax = c.ErrPerMax;
    }
    Messages(4);
    EXPECT_EQ(form.PeriodLabel->text(), QString::fromUtf8(c.Period));
    EXPECT_EQ(form.FreqLabel->text(), QString::fromUtf8(c.Frequency));
  }
  // The second click hides the panel. The new period of 250 ms must then leave the label at the
  // last visible value, 4000 ms.
  form.PeriodBtClick();
  {
    std::lock_guard<std::recursive_mutex> guard(form.FCriticalSection1);
    form.ErrPerMax = 250;
  }
  Messages(4);
  EXPECT_EQ(form.PeriodLabel->text(), QStringLiteral("Período: 4000 ms"));
  Stop();
}

TEST_F(LiveRunTest, RefreshShowsRoundedGaugesValueLabelsAndTheLoopClock) {
  Start();
  {
    std::lock_guard<std::recursive_mutex> guard(form.FCriticalSection1);
    // The values sit on rounding ties on purpose. In half percents 12.25 is 24.5 and goes to 24,
    // while 12.75 is 25.5 and goes to 26: half to even. The label rounds the same 12.25 up to
    // 12.3.
    form.SpVal = 12.25;
    form.InVal = 100.6;
    form.OuVal = 12.75;
  }
  form.UsedCycle = 99;
  form.UsedTime = 0.125;
  Messages(4);
  EXPECT_EQ(form.SpValBar->Position(), 24);
  EXPECT_EQ(form.OuValBar->Position(), 26);
  EXPECT_EQ(form.InValBar->Position(), 200);  // clamped by the gauge
  EXPECT_EQ(form.SpValLabel->text(), QStringLiteral("12.3%"));
  EXPECT_EQ(form.InValLabel->text(), QStringLiteral("100.6%"));
  EXPECT_EQ(form.FrecUpdateLabel->text(), QStringLiteral("99 Hz"));
  EXPECT_EQ(form.ProcTimeLabel->text(), QStringLiteral("0.13 ms"));
  EXPECT_EQ(form.Graph->SetpointList().front(), 122);  // 122.5 tenths, half to even
  // The curve keeps 100.6 % as 1006 tenths, although the gauge stops at its limit of 200.
  EXPECT_EQ(form.Graph->InputList().front(), 1006);
  EXPECT_EQ(form.Graph->OutputList().front(), 128);  // 127.5 tenths
  Stop();
}

TEST_F(LiveRunTest, LoopClockOfTheStepsReachesTheFrequencyLabel) {
  Start();
  // gRunTick does not move during these steps, so all 99 fall into the same window of the loop
  // clock.
  Step(99);
  gRunTick = 1000;
  // This is also the hundredth message, the last of its group, so the refresh that writes the
  // label comes with the same step that closes the window.
  Step(1);  // closes the first one-second window: 99 steps before it
  EXPECT_EQ(form.FrecUpdateLabel->text(), QStringLiteral("99 Hz"));
  EXPECT_TRUE(form.ProcTimeLabel->text().endsWith(QStringLiteral(" ms")));
  Stop();
}

TEST_F(LiveRunTest, PauseFreezesOnlyTheTrendCurves) {
  form.TankTh->SetCharge(100);
  form.SetpointTh->SetLevel(60);
  Start();
  Step(400);
  // Copies of the curves and readings before the pause, to compare with the form's own after it.
  const TSampleList setpoints = form.Graph->SetpointList();
  const TSampleList levels = form.Graph->InputList();
  const QString levelText = form.InValLabel->text();
  const int levelGauge = form.InValBar->Position();
  const QImage pipe = form.PipePaint32->Buffer();
  const int tag = form.StartLed->Tag;

  form.PauseBt->setChecked(true);
  // Ten refreshes pass during the pause. The run LED's counter goes on through them and wraps at
  // 13: after 100 refreshes it is 9, and ten more make it 6.
  Step(40);
  EXPECT_EQ(form.Graph->SetpointList(), setpoints);
  EXPECT_EQ(form.Graph->InputList(), levels);
  EXPECT_NE(form.InValLabel->text(), levelText);
  EXPECT_GT(form.InValBar->Position(), levelGauge);
  EXPECT_NE(form.PipePaint32->Buffer(), pipe);
  EXPECT_EQ(form.StartLed->Tag, (tag + 10) % 13);
  EXPECT_TRUE(form.ZrLed->LedOn());

  form.PauseBt->setChecked(false);
  Step(4);
  // Only one point is added after the pause; the ten refreshes that passed meanwhile are not
  // filled in later.
  EXPECT_EQ(form.Graph->InputList().size(), levels.size() + 1);
  Stop();
}

TEST_F(LiveRunTest, RunLedIsLitForThirteenRefreshesAndDarkForTheNextThirteen) {
  Start();
  for (int refresh = 1; refresh <= 52; ++refresh) {
    Messages(4);
    // The lamp turns over at each thirteenth refresh. Integer division gives 0 for refreshes 1 to
    // 12 (lit), 1 for 13 to 25 (dark) and 2 for 26 to 38 (lit again).
    EXPECT_EQ(form.StartLed->LedOn(), (refresh / 13) % 2 == 0) << "refresh " << refresh;
  }
  Stop();
}

TEST_F(LiveRunTest, ActuatorChoiceReachesTheStepAtTheFirstRefreshOfTheNextRun) {
  // Valves that move at once and differ, in manual mode: the output tells which one the step reads.
  form.TankTh->SetV1Speed(0);
  form.TankTh->SetV2Speed(0);
  form.TankTh->SetCharge(30);
  form.TankTh->SetDischarge(70);
  Start();
  Step(8);
  // Eight steps end on a whole group; these two leave the divider at 2, so the next run refreshes
  // at its second step.
  Step(2);  // the second run starts two messages into a group
  Stop();
  EXPECT_TRUE(Locked(form.OuVal) == 0);

  form.ActDischargeRadio->setChecked(true);
  Start();
  Step(1);
  // The radio button has changed, but the step still reads the charge valve at 30 until a refresh
  // has carried the choice over.
  EXPECT_DOUBLE_EQ(Locked(form.OuVal), 30);
  Step(1);  // the fourth message of the group: the refresh publishes the new choice
  EXPECT_DOUBLE_EQ(Locked(form.OuVal), 30);
  EXPECT_FALSE(form.ActIsCharge);
  // The first step after the refresh reads the discharge valve, hence 70.
  Step(1);
  EXPECT_DOUBLE_EQ(Locked(form.OuVal), 70);
  Stop();
}

struct TAutoCase {
  const char* Name;
  bool ChargeDriven;
};

class AutoSwitchTest : public RunFixture, public ::testing::WithParamInterface<TAutoCase> {};

TEST_P(AutoSwitchTest, SwitchingResetsTheControllerAndLocksTheDrivenValve) {
  const TAutoCase c = GetParam();
  if (!c.ChargeDriven) form.ActDischargeRadio->setChecked(true);
  // Switching on and then off again: the controller must be cleared in both directions, so its
  // values are planted anew in each pass.
  for (bool automatic : {true, false}) {
    {
      std::lock_guard<std::recursive_mutex> guard(form.FCriticalSection1);
      form.ErrPro = 1.5;
      form.ErrInt = 3;
      form.ErrDer = -2;
      form.ErrToUp = true;
      form.ErrPer = 50;
      form.ErrPerMax = 70;
      form.ErrCurBak = 0.25;
      form.ErrTotal = 9;
    }
    form.ChargeTrack->setFocus();
    form.AutoBt->setChecked(automatic);
    form.AutoBtClick();
    EXPECT_EQ(form.Auto.load(), automatic);
    EXPECT_EQ(form.AutoLed->LedOn(), automatic);
    EXPECT_EQ(form.focusWidget(), form.StartPanel);
    // Only the valve the controller drives is locked, and only in automatic mode; the other slider
    // remains the operator's. The choice of actuator is locked for both.
    EXPECT_EQ(form.ChargeTrack->isEnabled(), !(automatic && c.ChargeDriven));
    EXPECT_EQ(form.DischargeTrack->isEnabled(), !(automatic && !c.ChargeDriven));
    EXPECT_EQ(form.ActChargeRadio->isEnabled(), !automatic);
    EXPECT_EQ(form.ActDischargeRadio->isEnabled(), !automatic);
    // Taken only after the click, as the guard around the planted values ended with its own block.
    std::lock_guard<std::recursive_mutex> guard(form.FCriticalSection1);
    EXPECT_EQ(form.ErrPro, 0);
    EXPECT_EQ(form.ErrInt, 0);
    EXPECT_EQ(form.ErrDer, 0);
    EXPECT_FALSE(form.ErrToUp);
    EXPECT_EQ(form.ErrPer, 0u);
    EXPECT_EQ(form.ErrPerMax, 0u);
    EXPECT_EQ(form.ErrCurBak, 0);
    EXPECT_EQ(form.ErrTotal, 9);  // not part of the controller's memory
  }
}

INSTANTIATE_TEST_SUITE_P(Actuators, AutoSwitchTest,
                         ::testing::Values(TAutoCase{"Charge", true}, TAutoCase{"Discharge", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LiveRunTest, StopAndStartLightTheAutomaticLedFromTheButton) {
  form.AutoBt->setChecked(true);
  form.AutoBtClick();
  Start();
  EXPECT_TRUE(form.AutoLed->LedOn());
  // The stop puts the lamp out but leaves the button pressed, and the next start lights the lamp
  // again without another click.
  Stop();
  EXPECT_FALSE(form.AutoLed->LedOn());
  Start();
  EXPECT_TRUE(form.AutoLed->LedOn());
  Stop();
}

TEST_F(LiveRunTest, ASecondRunStartsWithAnEmptyTankAndTheFirstRunsControllerMemory) {
  form.SetpointTh->SetLevel(50);
  form.AutoBt->setChecked(true);
  form.AutoBtClick();
  Start();
  Step(300);
  ASSERT_GT(form.TankTh->PercLoad(), 1);
  Stop();
  // Read after the stop, so these are the values the next run inherits. The tank is emptied, while
  // the integral, the lagged setpoint and the valve position remain.
  const double errInt = Locked(form.ErrInt);
  const double errCurBak = Locked(form.ErrCurBak);
  const double lagged = form.SetpointTh->Level();
  const double v1 = form.TankTh->Charge();
  ASSERT_NE(errInt, 0);
  EXPECT_EQ(form.TankTh->PercLoad(), 0);
  EXPECT_GT(v1, 0);

  Start();
  EXPECT_EQ(Locked(form.ErrInt), errInt);
  EXPECT_EQ(Locked(form.ErrCurBak), errCurBak);
  EXPECT_EQ(form.SetpointTh->Level(), lagged);
  EXPECT_EQ(form.TankTh->Charge(), v1);
  Step(1);
  // The first step of the new run integrates on from the old integral, against an empty tank.
  const double e = form.SetpointTh->Level() - Locked(form.InVal);
  // One step adds the error times 0.01 s, up to the limit 100 / Ki with Ki at 8, that is 12.5.
  // With an integral of 12.4 and an error of 50 the sum 12.9 is cut to 12.5.
  EXPECT_NEAR(Locked(form.ErrInt), std::min(errInt + e * 0.01, 100.0 / 8), 1e-9);
  EXPECT_LT(Locked(form.InVal), 1);
  Stop();
}

TEST_F(LiveRunTest, PidResetDuringARunRestartsThePeriodMeasurement) {
  form.SetpointTh->SetLevel(50);
  form.AutoBt->setChecked(true);
  form.AutoBtClick();
  Start();
  Step(40);
  form.ResetBtClick();
  Step(1);
  // The error is positive: the first crossing after a reset counts from the reset.
  std::lock_guard<std::recursive_mutex> guard(form.FCriticalSection1);
  // One step of 10 ms after the reset, so the measured period is 10.
  EXPECT_EQ(form.ErrPerMax, 10u);
  // The integral started from zero, so it holds just this step's error times 0.01 s: an error of
  // 50 gives 0.5.
  EXPECT_NEAR(form.ErrInt, form.ErrPro * 0.01, 1e-12);
  // The guard is still held during this click. The mutex is recursive, so code on this thread may
  // lock it again.
  form.StartBtClick();
}

// Writes the pictures of a running console and its graph for the docs folder: VASOREL_WRITE_DOCS=<folder> ./console_tests
TEST_F(LiveRunTest, WritesTheRunningConsolePicture) {
  // An unset variable reads as empty, so an ordinary test run skips the pictures and writes
  // nothing.
  const QString folder = qEnvironmentVariable("VASOREL_WRITE_DOCS");
  if (folder.isEmpty()) GTEST_SKIP() << "VASOREL_WRITE_DOCS names no folder";
  ASSERT_TRUE(QDir().mkpath(folder));
  // The operator's own moves: each slider with the focus, as a mouse would give it.
  form.activateWindow();
  QApplication::setActiveWindow(&form);
  // Positions are 200 - 2 × percent: 140 stands for 30 %, 100 for 50 % and 60 for 70 %.
  const auto move = [](TTrackBar* slider, int position) {
    slider->setFocus();
    slider->setValue(position);
  };
  move(form.DischargeTrack, 140);  // V2 30 % open: the load
  move(form.SPTrack, 100);         // setpoint 50 %
  form.ErrorCheck->setChecked(true);
  form.AutoBt->setChecked(true);
  form.AutoBtClick();
  form.PeriodBtClick();
  Start();
  // Moves the tick 10 ms with each step, so the loop clock sees simulated time pass at the pace of
  // a real run.
  const auto run = [this](int steps) {
    for (int i = 0; i < steps; ++i) {
      gRunTick += 10;
      Step(1);
    }
  };
  run(1500);
  move(form.SPTrack, 60);  // the step: setpoint 70 %
  form.StartPanel->setFocus();
  run(1100);  // 650 refreshes: the run LED is in a lit stretch
  // 1500 + 1100 steps are 650 refreshes, and 650 / 13 = 50 is even, so the lamp is lit. Changing
  // either count may put the picture in a dark stretch.
  ASSERT_TRUE(form.StartLed->LedOn());
  // Both pictures are taken before the stop, which would clear the curves, the gauges and the
  // labels.
  ASSERT_TRUE(form.grab().save(QDir(folder).filePath(QStringLiteral("console-running.png"))));
  ASSERT_TRUE(form.GraphPaint32->grab().save(QDir(folder).filePath(QStringLiteral("trend-graph.png"))));
  Stop();
}

}  // namespace
}  // namespace vasorel::test
