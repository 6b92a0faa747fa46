#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "control/controlloop.h"
#include "support/loopfixture.h"

namespace vasorel::test {
namespace {

struct ThreadCheck {
  std::thread::id expected;
  std::atomic<int> steps{0};
  std::atomic<int> foreign{0};

  static void Sink(void* self, const TStepMessage&) {
    auto* check = static_cast<ThreadCheck*>(self);
    check->steps.fetch_add(1);
    if (std::this_thread::get_id() != check->expected) check->foreign.fetch_add(1);
  }
};

using ManualTimerTest = LoopFixture;

TEST_F(ManualTimerTest, MarksTheTimerStartedWithoutAThreadAndStepsOnlyWhenCalled) {
  ThreadCheck check;
  check.expected = std::this_thread::get_id();
  loop = ExactLoop().StepSink(&ThreadCheck::Sink, &check).Build();
  loop->SetTimerDriver(TTimerDriver::Manual);
  loop->SetRunning(true);
  loop->SetTimerActive(true);
  EXPECT_TRUE(loop->HRTimer().IsStarted);
  EXPECT_EQ(loop->HRTimer().ID, ManualTimerID);

  // Enough steps to span many 10 ms periods: a timer thread, had one started, would show up here
  // (and a sanitizer run would see it race with this thread).
  for (int i = 0; i < 300; ++i) loop->HRTimerCallback();
  EXPECT_EQ(check.steps.load(), 300);
  EXPECT_EQ(check.foreign.load(), 0);

  loop->SetTimerActive(false);
  EXPECT_FALSE(loop->HRTimer().IsStarted);
  EXPECT_EQ(loop->HRTimer().ID, 0u);
  loop->HRTimerCallback();
  EXPECT_EQ(check.steps.load(), 300);
  loop->SetRunning(false);
}

TEST_F(ManualTimerTest, TheDriverChangesOnlyWhileTheTimerIsStopped) {
  EXPECT_EQ(loop->TimerDriver(), TTimerDriver::Threaded);
  loop->SetTimerDriver(TTimerDriver::Manual);
  loop->SetTimerActive(true);
  loop->SetTimerDriver(TTimerDriver::Threaded);
  EXPECT_EQ(loop->TimerDriver(), TTimerDriver::Manual);
  loop->SetTimerActive(false);
  loop->SetTimerDriver(TTimerDriver::Threaded);
  EXPECT_EQ(loop->TimerDriver(), TTimerDriver::Threaded);
  loop->SetTimerActive(true);
  EXPECT_NE(loop->HRTimer().ID, ManualTimerID);
  EXPECT_NE(loop->HRTimer().ID, 0u);
  loop->SetTimerActive(false);
}

}  // namespace
}  // namespace vasorel::test
