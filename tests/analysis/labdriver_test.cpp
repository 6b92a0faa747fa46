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
