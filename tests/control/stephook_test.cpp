#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "control/controlloop.h"
#include "loop_fixture.h"

namespace vasorel::test {
namespace {

// A plan that sets the setpoint's request to the step's number before each step, up to a last step.
struct TPlan {
  std::uint64_t LastStep = 0;
  std::vector<std::uint64_t> Calls;

  static bool Hook(void* context, TControlLoop& loop, std::uint64_t step) {
    auto* plan = static_cast<TPlan*>(context);
    plan->Calls.push_back(step);
    if (step > plan->LastStep) return false;
    loop.SetpointTh->SetLevel(static_cast<double>(step));
    return true;
  }
};

class StepHookTest : public LoopFixture {
 protected:
  void SetUp() override {
    LoopFixture::SetUp();
    HoldLevel(40);
    loop.SetpointTh->SetK(1);
    loop.BeginRun();
    ArmSynchronousSteps();
  }
};

TEST_F(StepHookTest, MovesMadeByTheHookShowInTheSnapshotOfTheStepItNamed) {
  TPlan plan{3, {}};
  loop.SetStepHook(&TPlan::Hook, &plan);
  for (std::uint64_t n = 1; n <= 3; ++n) {
    loop.HRTimerCallback();
    EXPECT_EQ(lastMessage.Snapshot.Step, n);
    EXPECT_EQ(lastMessage.Snapshot.SpRequest, static_cast<double>(n));
    EXPECT_EQ(lastMessage.Snapshot.SpVal, static_cast<double>(n));  // the lag of factor 1 took it in that step
  }
  EXPECT_EQ(plan.Calls, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST_F(StepHookTest, AHookThatEndsTheRunStopsEveryLaterStep) {
  TPlan plan{2, {}};
  loop.SetStepHook(&TPlan::Hook, &plan);
  for (int k = 0; k < 5; ++k) loop.HRTimerCallback();
  EXPECT_EQ(steps.load(), 2);
  EXPECT_EQ(loop.LastSnapshot().Step, 2u);
  // Each later call asks again for step 3, and no plant moved meanwhile.
  EXPECT_EQ(plan.Calls, (std::vector<std::uint64_t>{1, 2, 3, 3, 3}));

  loop.SetStepHook(nullptr, nullptr);
  loop.HRTimerCallback();
  EXPECT_EQ(steps.load(), 3);
  EXPECT_EQ(loop.LastSnapshot().Step, 3u);
}

}  // namespace
}  // namespace vasorel::test
