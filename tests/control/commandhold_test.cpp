#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "control/controlloop.h"
#include "support/testloops.h"

namespace vasorel::test {
namespace {

using namespace std::chrono_literals;

// Every step's snapshot, kept from the timer's thread.
struct TSnapshots {
  static void Sink(void* self, const TStepMessage& message) {
    auto* kept = static_cast<TSnapshots*>(self);
    std::lock_guard lock(kept->Lock);
    kept->All.push_back(message.Snapshot);
  }
  std::mutex Lock;
  std::vector<TStepSnapshot> All;
};

struct TGiven {
  std::uint64_t Step;
  double Setpoint;
  double Disturb;
};

// The window's commands under a hold, given as fast as a thread can while the real timer runs the
// loop at ×1, ×5 and ×20 and is paused and stepped in between: each lands whole before the step its
// hold named, never inside a step nor a step later.
TEST(CommandHoldTest, ACommandUnderAHoldLandsWholeBeforeTheStepItNamesAtAnySpeedAndPause) {
  TSnapshots kept;
  kept.All.reserve(40000);
  const auto loop = PlantLoop().StepSink(&TSnapshots::Sink, &kept).Build();
  loop->SetDemand(TValveId::V2, 30);
  loop->BeginRun();
  loop->SetTimerActive(true);
  loop->SetRunning(true);

  std::vector<TGiven> given;
  int k = 0;
  const auto give = [&] {
    const TControlLoop::TCommandHold hold = loop->HoldSteps();
    const double setpoint = 20 + (k % 50);
    const double disturb = k % 25;
    loop->SetSetpoint(setpoint);
    loop->SetDemand(TValveId::V3, disturb);
    given.push_back({hold.Step(), setpoint, disturb});
    ++k;
  };
  const auto giveFor = [&](std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    // Runs of commands back to back, so some land between the steps of one tick's burst at ×20.
    while (std::chrono::steady_clock::now() < until) {
      for (int i = 0; i < 200; ++i) give();
      std::this_thread::sleep_for(std::chrono::microseconds(700 + 100 * (k % 13)));
    }
  };
  for (const int speed : {1, 5, 20, 20}) {
    loop->SetSpeed(speed);
    giveFor(150ms);
    loop->SetPaused(true);
    std::this_thread::sleep_for(20ms);
    const std::uint64_t pausedAt = loop->HoldSteps().Step();
    give();
    give();  // both before the same step: the last one is what it reads
    EXPECT_EQ(given.back().Step, pausedAt);
    loop->StepOneRefresh();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(loop->HoldSteps().Step(), pausedAt + StepsPerRefresh);
    give();
    loop->SetPaused(false);
  }
  giveFor(100ms);
  loop->SetTimerActive(false);
  loop->SetRunning(false);

  std::map<std::uint64_t, TStepSnapshot> byStep;
  for (const TStepSnapshot& snapshot : kept.All) byStep[snapshot.Step] = snapshot;
  ASSERT_GT(given.size(), 100u);
  ASSERT_GT(byStep.size(), 500u);
  std::size_t checked = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // The last command before a step is what it read; the one before it what the previous step read.
    if (i + 1 < given.size() && given[i + 1].Step == given[i].Step) continue;
    const auto at = byStep.find(given[i].Step);
    if (at == byStep.end()) continue;  // given after the last step ran
    ASSERT_EQ(at->second.SpRequest, given[i].Setpoint) << "step " << given[i].Step;
    ASSERT_EQ(at->second.Tank.Demands[2], given[i].Disturb) << "step " << given[i].Step;
    if (i > 0 && given[i - 1].Step < given[i].Step) {
      const auto before = byStep.find(given[i].Step - 1);
      ASSERT_NE(before, byStep.end());
      ASSERT_EQ(before->second.SpRequest, given[i - 1].Setpoint) << "step " << given[i].Step - 1;
    }
    ++checked;
  }
  EXPECT_GT(checked, 50u);
}

// A hold stops the steps: the timer's ticks wait for it and run their steps after it.
TEST(CommandHoldTest, NoStepRunsWhileAHoldLives) {
  const auto loop = PlantLoop().Build();
  loop->BeginRun();
  loop->SetSpeed(20);
  loop->SetTimerActive(true);
  loop->SetRunning(true);
  std::this_thread::sleep_for(50ms);
  {
    const TControlLoop::TCommandHold hold = loop->HoldSteps();
    const std::uint64_t next = hold.Step();
    EXPECT_EQ(loop->LastSnapshot().Step + 1, next);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(loop->LastSnapshot().Step + 1, next);
    EXPECT_EQ(hold.Step(), next);
  }
  std::this_thread::sleep_for(60ms);
  EXPECT_GT(loop->LastSnapshot().Step, 0u);
  loop->SetTimerActive(false);
  loop->SetRunning(false);
}

}  // namespace
}  // namespace vasorel::test
