#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "control/controlloop.h"
#include "support/loopfixture.h"

namespace vasorel::test {
namespace {

// A plan that sets the setpoint's request to the step's number before each step, up to a last step.
struct TPlan : TStepPart {
  TPlan(TControlLoop& loop, std::uint64_t lastStep) : Loop(loop), LastStep(lastStep) {}
  void Step(TStepFrame& frame) override {
    Calls.push_back(frame.Step);
    if (frame.Step > LastStep) {
      frame.EndRun = true;
      return;
    }
    Loop.SetSetpoint(static_cast<double>(frame.Step));
  }

  TControlLoop& Loop;
  std::uint64_t LastStep = 0;
  std::vector<std::uint64_t> Calls;
};

class StepHookTest : public LoopFixture {
 protected:
  void SetUp() override {
    LoopFixture::SetUp();
    HoldLevel(40);
    loop->BeginRun();
    ArmSynchronousSteps();
  }
};

TEST_F(StepHookTest, MovesMadeByTheHookShowInTheSnapshotOfTheStepItNamed) {
  TPlan plan(*loop, 3);
  loop->AddPart(TStage::Schedule, plan);
  for (std::uint64_t n = 1; n <= 3; ++n) {
    loop->HRTimerCallback();
    EXPECT_EQ(recorder.LastMessage.Snapshot.Step, n);
    EXPECT_EQ(recorder.LastMessage.Snapshot.SpRequest, static_cast<double>(n));
    EXPECT_EQ(recorder.LastMessage.Snapshot.SpVal, static_cast<double>(n));  // the lag of factor 1 took it in that step
  }
  EXPECT_EQ(plan.Calls, (std::vector<std::uint64_t>{1, 2, 3}));
  loop->RemovePart(plan);
}

TEST_F(StepHookTest, AHookThatEndsTheRunStopsEveryLaterStep) {
  TPlan plan(*loop, 2);
  loop->AddPart(TStage::Schedule, plan);
  for (int k = 0; k < 5; ++k) loop->HRTimerCallback();
  EXPECT_EQ(recorder.Steps.load(), 2);
  EXPECT_EQ(loop->LastSnapshot().Step, 2u);
  // Each later call asks again for step 3, and no plant moved meanwhile.
  EXPECT_EQ(plan.Calls, (std::vector<std::uint64_t>{1, 2, 3, 3, 3}));

  loop->RemovePart(plan);
  loop->HRTimerCallback();
  EXPECT_EQ(recorder.Steps.load(), 3);
  EXPECT_EQ(loop->LastSnapshot().Step, 3u);
}

}  // namespace
}  // namespace vasorel::test
