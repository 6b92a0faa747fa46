#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <cmath>
#include <vector>

#include "console/support.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

namespace vasorel::test {
namespace {

using RefreshTest = RunFixture;

TEST_F(RefreshTest, MessagesWithoutARunChangeNothing) {
  Messages(8, TrendRising);
  EXPECT_FALSE(UpLed(form)->LedOn());
  EXPECT_EQ(form.FFpsDivider, 0);
  // A stopped timer drops them too, as it does the message of a step in flight at a stop.
  form.Loop().SetRunning(true);
  Messages(3, TrendRising);
  form.Loop().SetRunning(false);
  EXPECT_FALSE(UpLed(form)->LedOn());
  EXPECT_EQ(form.FFpsDivider, 0);
}

TEST_F(RefreshTest, TrendLedsTakeEveryCodeAtOnceButRepaintOncePerRefresh) {
  Start();
  Messages(4, TrendSteady);
  Messages(3, TrendRising);
  EXPECT_TRUE(UpLed(form)->LedOn());
  EXPECT_FALSE(ZrLed(form)->LedOn());
  EXPECT_TRUE(UpLed(form)->RepaintPending());
  EXPECT_TRUE(ZrLed(form)->RepaintPending());
  Messages(1, TrendRising);  // the refresh
  EXPECT_FALSE(UpLed(form)->RepaintPending());
  EXPECT_FALSE(ZrLed(form)->RepaintPending());
  Stop();
}

TEST_F(RefreshTest, OneRefreshEveryFourMessagesAndTheDividerCarriesOverToTheNextRun) {
  Start();
  Step(3);
  EXPECT_EQ(StartPanel(form)->BlinkCount(), 0);
  EXPECT_TRUE(GraphPanel(form)->Graph().InputList().empty());
  Step(1);
  EXPECT_EQ(StartPanel(form)->BlinkCount(), 1);
  EXPECT_EQ(GraphPanel(form)->Graph().InputList().size(), 1u);
  Step(4 * 9 + 3);
  EXPECT_EQ(StartPanel(form)->BlinkCount(), 10);
  EXPECT_EQ(GraphPanel(form)->Graph().InputList().size(), 10u);
  EXPECT_EQ(form.FFpsDivider, 3);
  Stop();

  Start();
  EXPECT_EQ(StartPanel(form)->BlinkCount(), 0);
  Step(1);
  EXPECT_EQ(StartPanel(form)->BlinkCount(), 1);
  EXPECT_EQ(GraphPanel(form)->Graph().InputList().size(), 1u);
  Stop();
}

struct TLedCase {
  std::int32_t Code;
  bool Up, Zr, Dw;
};

TEST_F(RefreshTest, TrendLedsFollowEveryMessageAndOtherCodesLeaveThem) {
  const std::vector<TLedCase> cases = {
      {TrendRising, true, false, false},  {TrendSteady, false, true, false}, {5, false, true, false},
      {TrendFalling, false, false, true}, {-2, false, false, true},          {2, false, false, true},
      {TrendRising, true, false, false},  {5, true, false, false},
  };
  Start();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Messages(1, cases[i].Code);
    EXPECT_EQ(UpLed(form)->LedOn(), cases[i].Up) << "message " << i;
    EXPECT_EQ(ZrLed(form)->LedOn(), cases[i].Zr) << "message " << i;
    EXPECT_EQ(DwLed(form)->LedOn(), cases[i].Dw) << "message " << i;
  }
  // Every message counts towards the refresh, whatever its code.
  EXPECT_EQ(StartPanel(form)->BlinkCount(), 2);
  Stop();
}

struct TFollowCase {
  const char* Name;
  bool Automatic;
  bool ChargeDriven;
};

class SliderFollowTest : public RunFixture, public ::testing::WithParamInterface<TFollowCase> {};

TEST_P(SliderFollowTest, TheDrivenSliderShowsTheOutputOnlyInAutomaticMode) {
  const TFollowCase c = GetParam();
  if (!c.ChargeDriven) ActDischargeRadio(form)->setChecked(true);
  AutoBt(form)->setChecked(c.Automatic);
  form.AutoBtClick();
  Start();
  TStepSnapshot shot = Shot();
  shot.OuVal = 37.5;
  shot.Automatic = c.Automatic;
  shot.ChargeDriven = c.ChargeDriven;
  Messages(4, TrendSteady, shot);
  TTrackBar* driven = c.ChargeDriven ? ChargeTrack(form) : DischargeTrack(form);
  TTrackBar* other = c.ChargeDriven ? DischargeTrack(form) : ChargeTrack(form);
  TLabel* drivenLabel = c.ChargeDriven ? ChargeLabel(form) : DischargeLabel(form);
  EXPECT_EQ(OuValBar(form)->Position(), 75);
  EXPECT_EQ(OuValLabel(form)->text(), QStringLiteral("37.5%"));
  EXPECT_EQ(driven->value(), c.Automatic ? 125 : 200);
  EXPECT_EQ(drivenLabel->text(), c.Automatic ? QStringLiteral("37.5%") : QStringLiteral("0.0%"));
  EXPECT_EQ(other->value(), 200);
  // The move from code does not reach the valve: a plant cycle of valves without stroke times
  // leaves them where their demands are.
  EXPECT_EQ(form.Loop().Process().Tank.Openings[0], 0);
  ChangePlant(form.Loop(), [](TPlant& plant) {
    plant.V1Speed = 0;
    plant.V2Speed = 0;
  });
  form.Loop().HRTimerCallback();
  EXPECT_EQ(form.Loop().LastSnapshot().Tank.Openings[0], 0);
  EXPECT_EQ(form.Loop().LastSnapshot().Tank.Openings[1], 0);
  Stop();
}

INSTANTIATE_TEST_SUITE_P(Modes, SliderFollowTest,
                         ::testing::Values(TFollowCase{"AutomaticCharge", true, true},
                                           TFollowCase{"AutomaticDischarge", true, false},
                                           TFollowCase{"ManualCharge", false, true},
                                           TFollowCase{"ManualDischarge", false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RefreshTest, AFocusedSliderIsLeftWhereTheOperatorHoldsIt) {
  // Automatic mode set directly, so the driven slider stays enabled and can take the focus.
  form.Loop().SetAutomatic(true);
  form.activateWindow();
  QApplication::setActiveWindow(&form);
  ChargeTrack(form)->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(ChargeTrack(form)->hasFocus());
  Start();
  TStepSnapshot shot = Shot();
  shot.OuVal = 37.5;
  shot.Automatic = true;
  Messages(4, TrendSteady, shot);
  EXPECT_EQ(ChargeTrack(form)->value(), 200);
  EXPECT_EQ(ChargeLabel(form)->text(), QStringLiteral("0.0%"));
  EXPECT_EQ(OuValBar(form)->Position(), 75);

  StartPanel(form)->setFocus();
  Messages(4, TrendSteady, shot);
  EXPECT_EQ(ChargeTrack(form)->value(), 125);
  EXPECT_EQ(ChargeLabel(form)->text(), QStringLiteral("37.5%"));
  Stop();
}

TEST_F(RefreshTest, RefreshShowsRoundedGaugesValueLabelsAndTheLoopClock) {
  Start();
  TStepSnapshot shot = Shot();
  shot.SpVal = 12.25;
  shot.InVal = 100.6;
  shot.OuVal = 12.75;
  TLoopClockState clock = form.Loop().LoopClock();
  clock.UsedCycle = 99;
  clock.UsedTime = 0.125;
  form.Loop().SetLoopClock(clock);
  Messages(4, TrendSteady, shot);
  EXPECT_EQ(SpValBar(form)->Position(), 24);
  EXPECT_EQ(OuValBar(form)->Position(), 26);
  EXPECT_EQ(InValBar(form)->Position(), 200);  // clamped by the gauge
  EXPECT_EQ(SpValLabel(form)->text(), QStringLiteral("12.3%"));
  EXPECT_EQ(InValLabel(form)->text(), QStringLiteral("100.6%"));
  EXPECT_EQ(FrecUpdateLabel(form)->text(), QStringLiteral("99 Hz"));
  EXPECT_EQ(ProcTimeLabel(form)->text(), QStringLiteral("0.13 ms"));
  EXPECT_EQ(GraphPanel(form)->Graph().SetpointList().front(), 122);  // 122.5 tenths, half to even
  EXPECT_EQ(GraphPanel(form)->Graph().InputList().front(), 1006);
  EXPECT_EQ(GraphPanel(form)->Graph().OutputList().front(), 128);  // 127.5 tenths
  Stop();
}

TEST_F(RefreshTest, LoopClockOfTheStepsReachesTheFrequencyLabel) {
  Start();
  Step(99);
  gRunTick = 1000;
  Step(1);  // closes the first one-second window: 99 steps before it
  EXPECT_EQ(FrecUpdateLabel(form)->text(), QStringLiteral("99 Hz"));
  EXPECT_TRUE(ProcTimeLabel(form)->text().endsWith(QStringLiteral(" ms")));
  Stop();
}

TEST_F(RefreshTest, PauseFreezesOnlyTheTrendCurves) {
  form.Loop().SetDemand(TValveId::V1, 100);
  form.Loop().SetSetpoint(60);
  Start();
  Step(400);
  const TSampleList setpoints = GraphPanel(form)->Graph().SetpointList();
  const TSampleList levels = GraphPanel(form)->Graph().InputList();
  const QString levelText = InValLabel(form)->text();
  const int levelGauge = InValBar(form)->Position();
  const QImage pipe = PipePaint32(form)->Buffer();
  const int tag = StartPanel(form)->BlinkCount();

  PauseBt(form)->setChecked(true);
  Step(40);
  EXPECT_EQ(GraphPanel(form)->Graph().SetpointList(), setpoints);
  EXPECT_EQ(GraphPanel(form)->Graph().InputList(), levels);
  EXPECT_NE(InValLabel(form)->text(), levelText);
  EXPECT_GT(InValBar(form)->Position(), levelGauge);
  EXPECT_NE(PipePaint32(form)->Buffer(), pipe);
  EXPECT_EQ(StartPanel(form)->BlinkCount(), (tag + 10) % 13);
  EXPECT_TRUE(ZrLed(form)->LedOn());

  PauseBt(form)->setChecked(false);
  Step(4);
  EXPECT_EQ(GraphPanel(form)->Graph().InputList().size(), levels.size() + 1);
  Stop();
}

TEST_F(RefreshTest, RefreshesQueuedDuringAStallShowTheirOwnSteps) {
  form.Loop().SetDemand(TValveId::V1, 100);
  Start();
  Step(40);
  const std::size_t before = GraphPanel(form)->Graph().InputList().size();
  // The window is held back for ten refreshes while the tank fills; then they arrive together.
  for (int i = 0; i < 40; ++i) form.Loop().HRTimerCallback();
  QCoreApplication::sendPostedEvents(&form, StepEventType);
  const TSampleList levels = GraphPanel(form)->Graph().InputList();
  ASSERT_EQ(levels.size(), before + 10);
  // A filling tank (newest sample first): every queued refresh carries a higher level than the
  // one before it, and the newest is the level of the last step.
  for (std::size_t i = 1; i <= 10; ++i) EXPECT_GT(levels[i - 1], levels[i]) << "refresh " << i;
  EXPECT_EQ(levels.front(), std::lround(form.Loop().Controller().InVal * 10));
  Stop();
}

TEST_F(RefreshTest, RunLedIsLitForThirteenRefreshesAndDarkForTheNextThirteen) {
  Start();
  for (int refresh = 1; refresh <= 52; ++refresh) {
    Messages(4);
    EXPECT_EQ(StartLed(form)->LedOn(), (refresh / 13) % 2 == 0) << "refresh " << refresh;
  }
  Stop();
}

TEST_F(RefreshTest, ActuatorChoiceReachesTheStepAtTheFirstRefreshOfTheNextRun) {
  // Valves that move at once and differ, in manual mode: the output tells which one the step reads.
  ChangePlant(form.Loop(), [](TPlant& plant) {
    plant.V1Speed = 0;
    plant.V2Speed = 0;
  });
  form.Loop().SetDemand(TValveId::V1, 30);
  form.Loop().SetDemand(TValveId::V2, 70);
  Start();
  Step(8);
  Step(2);  // the second run starts two messages into a group
  Stop();
  EXPECT_TRUE(form.Loop().Controller().OuVal == 0);

  ActDischargeRadio(form)->setChecked(true);
  Start();
  Step(1);
  EXPECT_DOUBLE_EQ(form.Loop().Controller().OuVal, 30);
  Step(1);  // the fourth message of the group: the refresh publishes the new choice
  EXPECT_DOUBLE_EQ(form.Loop().Controller().OuVal, 30);
  EXPECT_FALSE(form.Loop().Controller().ActIsCharge);
  Step(1);
  EXPECT_DOUBLE_EQ(form.Loop().Controller().OuVal, 70);
  Stop();
}

}  // namespace
}  // namespace vasorel::test
