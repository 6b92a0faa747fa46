#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "analysis/labdriver.h"
#include "analysis/relay.h"
#include "analysis/steptest.h"
#include "control/loopbuilder.h"
#include "model/globals.h"
#include "model/plant.h"
#include "support/steprecorder.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

// The default plant with constant discharge, V1 and V2 both 30 % at half level (inflow and outflow
// equal, so the level stands still), the lab's driver hooked in and every snapshot kept.
class LabDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RandSeed(3);
    recorder.KeepAll = true;
    loop = test::PlantLoop(DefaultPlant, 1).StepSink(&test::TStepRecorder::Sink, &recorder).Build();
    loop->SetSetpoint(50);
    test::FillTank(*loop, 50);
    loop->SetDemand(TValveId::V1, 30);
    loop->SetDemand(TValveId::V2, 30);
    driver = std::make_unique<TLabDriver>(*loop);
    driver->Attach();
    loop->BeginRun();
    test::ArmSynchronousSteps(*loop);
  }
  void TearDown() override { driver->Detach(); }

  void Steps(int n) { test::Steps(*loop, n); }

  // Steps until the step test is no longer running; false past `seconds`.
  bool StepTestEnds(double seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
      loop->HRTimerCallback();
      if (!driver->StepTest().Running()) return true;
    }
    return false;
  }

  double RefreshPeriod() const { return vasorel::RefreshPeriod(loop->Cycle()); }

  test::TStepRecorder recorder;
  std::vector<TStepSnapshot>& shots = recorder.Snapshots;
  std::unique_ptr<TControlLoop> loop;
  std::unique_ptr<TLabDriver> driver;
};

TEST_F(LabDriverTest, AStepTestMovesItsValveOnTheStepAfterARefreshAndFitsWhatATestFedByHandFits) {
  Steps(40);
  driver->StartStepTest(loop->LabConditions(), 0, RefreshPeriod());
  ASSERT_TRUE(StepTestEnds(80));
  // The record is whole; the fit waits for the UI thread.
  ASSERT_EQ(driver->StepTest().Phase(), TStepTest::TPhase::Recorded);
  driver->FitStepTest();
  const TStepTest test = driver->StepTest();
  ASSERT_EQ(test.Phase(), TStepTest::TPhase::Done);
  Steps(8);

  // Every demand change of V1 lands on the step after a refresh (refreshes are every 4th step).
  std::vector<std::uint64_t> moves;
  for (std::size_t i = 1; i < shots.size(); ++i) {
    if (shots[i].Tank.Demands[0] != shots[i - 1].Tank.Demands[0]) moves.push_back(shots[i].Step);
  }
  ASSERT_EQ(moves.size(), 3u);  // a pulse on the integrating tank: up, down past the start, back
  for (std::uint64_t step : moves) EXPECT_EQ((step - 1) % StepsPerRefresh, 0u) << step;
  EXPECT_EQ(shots.back().Tank.Demands[0], 30);

  // The same refreshes fed by hand to a test that fits at once give the same model.
  TStepTest byHand(RefreshPeriod());
  bool started = false;
  for (const TStepSnapshot& shot : shots) {
    if (shot.Step % StepsPerRefresh != 0 || shot.Step <= 40) continue;
    if (!started) {
      byHand.Start(loop->LabConditions(), 0);
      started = true;
    }
    if (byHand.Running()) byHand.Feed(shot.InVal, shot.Tank.Demands[0]);
  }
  ASSERT_EQ(byHand.Phase(), TStepTest::TPhase::Done);
  EXPECT_EQ(byHand.Fit()->KeptFit().Model.Gain, test.Fit()->KeptFit().Model.Gain);
  EXPECT_EQ(byHand.Fit()->KeptFit().Model.Theta, test.Fit()->KeptFit().Model.Theta);
  EXPECT_EQ(byHand.Samples().size(), test.Samples().size());
}

TEST_F(LabDriverTest, AValveMovedUnderTheRecordCancelsTheTestAndTheValveGoesBack) {
  driver->StartStepTest(loop->LabConditions(), 0, RefreshPeriod());
  Steps(700);  // steady for 5 s, then recording
  ASSERT_EQ(driver->StepTest().Phase(), TStepTest::TPhase::Recording);
  EXPECT_TRUE(loop->LastSnapshot().LabTest);
  loop->SetDemand(TValveId::V1, 55);  // the student's hand on V1
  Steps(8);
  const TStepTest test = driver->StepTest();
  EXPECT_EQ(test.Phase(), TStepTest::TPhase::Cancelled);
  EXPECT_EQ(test.End(), TStepTest::TEnd::Operator);
  EXPECT_EQ(loop->LastSnapshot().Tank.Demands[0], 30);
  EXPECT_FALSE(loop->LastSnapshot().LabTest);
}

TEST_F(LabDriverTest, ARelayTestEndsOnTheStepAfterItsCyclesAgree) {
  loop->SetTransportDelay(1);
  loop->ApplyTuning({5, 0.25, 0, 20000, 0});
  loop->SetAutomatic(true);
  Steps(3000);
  loop->StartRelay(10, 0.1);
  std::optional<std::uint64_t> agreed;
  for (int i = 0; i < RelayTimeLimit * 100; ++i) {
    loop->HRTimerCallback();
    const TRelayStatus status = loop->RelayStatus();
    if (!status.Active) break;
    if (!agreed && RelayResult(std::span(status.Cycles.data(), status.KeptCount), status.D)) {
      agreed = loop->LastSnapshot().Step;
    }
  }
  ASSERT_TRUE(agreed.has_value());
  const TRelayStatus status = loop->RelayStatus();
  EXPECT_FALSE(status.Active);
  EXPECT_EQ(status.End, TRelayEnd::Completed);
  EXPECT_EQ(loop->LastSnapshot().Step, *agreed + 1);
  // Its figures stay readable for the lab.
  EXPECT_TRUE(RelayResult(std::span(status.Cycles.data(), status.KeptCount), status.D).has_value());
  EXPECT_FALSE(loop->LastSnapshot().LabTest);
}

}  // namespace
}  // namespace vasorel

namespace vasorel {
namespace {

// The lab on the flow loop: a step test on V1 with FT's reading recorded (a plain step of its own
// length, whatever the discharge), and the flow relay ended by the lab when its cycles agree.
class FlowLabTest : public LabDriverTest {};

TEST_F(FlowLabTest, AStepTestOnV1RecordsFtAndFitsTheFlowsGainAndLag) {
  loop->SetSupplyPressure(64);  // V1's flow is 0.8 of its opening's
  Steps(40);
  TLabConditions onV2 = loop->LabConditions();
  onV2.ChargeDriven = false;
  EXPECT_FALSE(driver->StartStepTest(onV2, 0, RefreshPeriod(), TLoopId::Flow));
  EXPECT_EQ(driver->StepTest().Phase(), TStepTest::TPhase::Idle);

  ASSERT_TRUE(driver->StartStepTest(loop->LabConditions(), FlowNoiseSpread(0), RefreshPeriod(), TLoopId::Flow));
  ASSERT_TRUE(StepTestEnds(30));
  driver->FitStepTest();
  const TStepTest test = driver->StepTest();
  ASSERT_EQ(test.Phase(), TStepTest::TPhase::Done) << static_cast<int>(test.FitFault());
  EXPECT_EQ(test.Loop(), TLoopId::Flow);
  EXPECT_FALSE(test.Pulse());
  EXPECT_EQ(test.Moves().size(), 1u);
  EXPECT_NEAR(test.RecordedTime(), FlowStepTestDuration, 1e-9);
  EXPECT_NEAR(test.SteadyLevel(), 24, 0.01);
  const TStepFit& fit = *test.Fit();
  ASSERT_EQ(fit.Kept, TModelKind::Fopdt);
  const TProcessModel& model = fit.KeptFit().Model;
  EXPECT_NEAR(model.Gain, 0.8, 0.01);
  // FT's lag and V1's 10 % ramp (0.2 s at 2 s a stroke): a fraction of a second in all.
  EXPECT_GT(model.Tau + model.Theta, 0.2);
  EXPECT_LT(model.Tau + model.Theta, 0.6);
  Steps(8);
  EXPECT_EQ(loop->LastSnapshot().Tank.Demands[0], 30);
}

TEST_F(FlowLabTest, TheFlowRelayEndsWhenItsCyclesAgreeWithItsUltimateGainAndPeriod) {
  ASSERT_TRUE(loop->SetCascadeMode(TCascadeMode::Internal));
  Steps(200);
  loop->StartFlowRelay(10, MinFlowRelayHysteresis(0) + 0.2);
  TRelayStatus status;
  for (int i = 0; i < 3000 && status.End == TRelayEnd::None; ++i) {
    loop->HRTimerCallback();
    status = loop->FlowRelayStatus();
  }
  ASSERT_EQ(status.End, TRelayEnd::Completed);
  EXPECT_EQ(loop->RelayStatus().End, TRelayEnd::None) << "the level's relay is not the flow's";
  const std::optional<TRelayResult> result = RelayResult(std::span(status.Cycles.data(), status.KeptCount), status.D);
  ASSERT_TRUE(result);
  // V1 and FT in series: a loop of a few tenths of a second, a high gain (two short lags).
  EXPECT_GT(result->Pu, 0.3);
  EXPECT_LT(result->Pu, 2);
  EXPECT_GT(result->Ku, 1);
  EXPECT_LT(result->Ku, 60);
  std::printf("flow relay: Ku %.3f, Pu %.3f s over %d cycles\n", result->Ku, result->Pu, result->Cycles);
}

}  // namespace
}  // namespace vasorel
