#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <cmath>
#include <vector>

#include "console/mainform.h"
#include "console/support.h"
#include "runfixture.h"

namespace vasorel::test {
namespace {

using RefreshTest = RunFixture;

TEST_F(RefreshTest, MessagesWithoutARunChangeNothing) {
  Messages(8, TrendRising);
  EXPECT_FALSE(form.UpLed->LedOn());
  EXPECT_EQ(form.FFpsDivider, 0);
  // A stopped timer drops them too, as it does the message of a step in flight at a stop.
  form.Loop().Running = true;
  Messages(3, TrendRising);
  form.Loop().Running = false;
  EXPECT_FALSE(form.UpLed->LedOn());
  EXPECT_EQ(form.FFpsDivider, 0);
}

TEST_F(RefreshTest, TrendLedsTakeEveryCodeAtOnceButRepaintOncePerRefresh) {
  Start();
  Messages(4, TrendSteady);
  Messages(3, TrendRising);
  EXPECT_TRUE(form.UpLed->LedOn());
  EXPECT_FALSE(form.ZrLed->LedOn());
  EXPECT_TRUE(form.UpLed->RepaintPending());
  EXPECT_TRUE(form.ZrLed->RepaintPending());
  Messages(1, TrendRising);  // the refresh
  EXPECT_FALSE(form.UpLed->RepaintPending());
  EXPECT_FALSE(form.ZrLed->RepaintPending());
  Stop();
}

TEST_F(RefreshTest, OneRefreshEveryFourMessagesAndTheDividerCarriesOverToTheNextRun) {
  Start();
  Step(3);
  EXPECT_EQ(form.StartLed->Tag, 0);
  EXPECT_TRUE(form.Graph->InputList().empty());
  Step(1);
  EXPECT_EQ(form.StartLed->Tag, 1);
  EXPECT_EQ(form.Graph->InputList().size(), 1u);
  Step(4 * 9 + 3);
  EXPECT_EQ(form.StartLed->Tag, 10);
  EXPECT_EQ(form.Graph->InputList().size(), 10u);
  EXPECT_EQ(form.FFpsDivider, 3);
  Stop();

  Start();
  EXPECT_EQ(form.StartLed->Tag, 0);
  Step(1);
  EXPECT_EQ(form.StartLed->Tag, 1);
  EXPECT_EQ(form.Graph->InputList().size(), 1u);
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
    form.WMSimStep(cases[i].Code);
    EXPECT_EQ(form.UpLed->LedOn(), cases[i].Up) << "message " << i;
    EXPECT_EQ(form.ZrLed->LedOn(), cases[i].Zr) << "message " << i;
    EXPECT_EQ(form.DwLed->LedOn(), cases[i].Dw) << "message " << i;
  }
  // Every message counts towards the refresh, whatever its code.
  EXPECT_EQ(form.StartLed->Tag, 2);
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
  if (!c.ChargeDriven) form.ActDischargeRadio->setChecked(true);
  form.AutoBt->setChecked(c.Automatic);
  form.AutoBtClick();
  Start();
  {
    const TControlLoop::TStateGuard guard(form.Loop());
    form.Loop().OuVal = 37.5;
  }
  Messages(4);
  TTrackBar* driven = c.ChargeDriven ? form.ChargeTrack : form.DischargeTrack;
  TTrackBar* other = c.ChargeDriven ? form.DischargeTrack : form.ChargeTrack;
  TLabel* drivenLabel = c.ChargeDriven ? form.ChargeLabel : form.DischargeLabel;
  EXPECT_EQ(form.OuValBar->Position(), 75);
  EXPECT_EQ(form.OuValLabel->text(), QStringLiteral("37.5%"));
  EXPECT_EQ(driven->value(), c.Automatic ? 125 : 200);
  EXPECT_EQ(drivenLabel->text(), c.Automatic ? QStringLiteral("37.5%") : QStringLiteral("0.0%"));
  EXPECT_EQ(other->value(), 200);
  // The move from code does not reach the valve.
  EXPECT_EQ(form.Loop().TankTh->Charge(), 0);
  form.Loop().TankTh->SetV1Speed(0);
  form.Loop().TankTh->SetV2Speed(0);
  form.Loop().TankTh->Update();
  EXPECT_EQ(form.Loop().TankTh->Charge(), 0);
  EXPECT_EQ(form.Loop().TankTh->Discharge(), 0);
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
  form.Loop().Auto = true;
  form.activateWindow();
  QApplication::setActiveWindow(&form);
  form.ChargeTrack->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(form.ChargeTrack->hasFocus());
  Start();
  {
    const TControlLoop::TStateGuard guard(form.Loop());
    form.Loop().OuVal = 37.5;
  }
  Messages(4);
  EXPECT_EQ(form.ChargeTrack->value(), 200);
  EXPECT_EQ(form.ChargeLabel->text(), QStringLiteral("0.0%"));
  EXPECT_EQ(form.OuValBar->Position(), 75);

  form.StartPanel->setFocus();
  Messages(4);
  EXPECT_EQ(form.ChargeTrack->value(), 125);
  EXPECT_EQ(form.ChargeLabel->text(), QStringLiteral("37.5%"));
  Stop();
}

TEST_F(RefreshTest, RefreshShowsRoundedGaugesValueLabelsAndTheLoopClock) {
  Start();
  {
    const TControlLoop::TStateGuard guard(form.Loop());
    form.Loop().SpVal = 12.25;
    form.Loop().InVal = 100.6;
    form.Loop().OuVal = 12.75;
  }
  form.Loop().UsedCycle = 99;
  form.Loop().UsedTime = 0.125;
  Messages(4);
  EXPECT_EQ(form.SpValBar->Position(), 24);
  EXPECT_EQ(form.OuValBar->Position(), 26);
  EXPECT_EQ(form.InValBar->Position(), 200);  // clamped by the gauge
  EXPECT_EQ(form.SpValLabel->text(), QStringLiteral("12.3%"));
  EXPECT_EQ(form.InValLabel->text(), QStringLiteral("100.6%"));
  EXPECT_EQ(form.FrecUpdateLabel->text(), QStringLiteral("99 Hz"));
  EXPECT_EQ(form.ProcTimeLabel->text(), QStringLiteral("0.13 ms"));
  EXPECT_EQ(form.Graph->SetpointList().front(), 122);  // 122.5 tenths, half to even
  EXPECT_EQ(form.Graph->InputList().front(), 1006);
  EXPECT_EQ(form.Graph->OutputList().front(), 128);  // 127.5 tenths
  Stop();
}

TEST_F(RefreshTest, LoopClockOfTheStepsReachesTheFrequencyLabel) {
  Start();
  Step(99);
  gRunTick = 1000;
  Step(1);  // closes the first one-second window: 99 steps before it
  EXPECT_EQ(form.FrecUpdateLabel->text(), QStringLiteral("99 Hz"));
  EXPECT_TRUE(form.ProcTimeLabel->text().endsWith(QStringLiteral(" ms")));
  Stop();
}

TEST_F(RefreshTest, PauseFreezesOnlyTheTrendCurves) {
  form.Loop().TankTh->SetCharge(100);
  form.Loop().SetpointTh->SetLevel(60);
  Start();
  Step(400);
  const TSampleList setpoints = form.Graph->SetpointList();
  const TSampleList levels = form.Graph->InputList();
  const QString levelText = form.InValLabel->text();
  const int levelGauge = form.InValBar->Position();
  const QImage pipe = form.PipePaint32->Buffer();
  const int tag = form.StartLed->Tag;

  form.PauseBt->setChecked(true);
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
  EXPECT_EQ(form.Graph->InputList().size(), levels.size() + 1);
  Stop();
}

TEST_F(RefreshTest, RunLedIsLitForThirteenRefreshesAndDarkForTheNextThirteen) {
  Start();
  for (int refresh = 1; refresh <= 52; ++refresh) {
    Messages(4);
    EXPECT_EQ(form.StartLed->LedOn(), (refresh / 13) % 2 == 0) << "refresh " << refresh;
  }
  Stop();
}

TEST_F(RefreshTest, ActuatorChoiceReachesTheStepAtTheFirstRefreshOfTheNextRun) {
  // Valves that move at once and differ, in manual mode: the output tells which one the step reads.
  form.Loop().TankTh->SetV1Speed(0);
  form.Loop().TankTh->SetV2Speed(0);
  form.Loop().TankTh->SetCharge(30);
  form.Loop().TankTh->SetDischarge(70);
  Start();
  Step(8);
  Step(2);  // the second run starts two messages into a group
  Stop();
  EXPECT_TRUE(Locked(form.Loop().OuVal) == 0);

  form.ActDischargeRadio->setChecked(true);
  Start();
  Step(1);
  EXPECT_DOUBLE_EQ(Locked(form.Loop().OuVal), 30);
  Step(1);  // the fourth message of the group: the refresh publishes the new choice
  EXPECT_DOUBLE_EQ(Locked(form.Loop().OuVal), 30);
  EXPECT_FALSE(form.Loop().ActIsCharge);
  Step(1);
  EXPECT_DOUBLE_EQ(Locked(form.Loop().OuVal), 70);
  Stop();
}

}  // namespace
}  // namespace vasorel::test
