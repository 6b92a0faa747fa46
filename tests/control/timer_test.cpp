#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "control/controlloop.h"
#include "control/periodictimer.h"
#include "control/tuningrules.h"
#include "model/plant.h"
#include "support/loopfixture.h"

namespace vasorel::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls until `done` holds; false after a generous limit, so a broken timer fails instead of hanging.
template <typename Done>
bool WaitUntil(Done done) {
  const auto limit = Clock::now() + 20s;
  while (!done()) {
    if (Clock::now() > limit) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void Count(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }

TEST(PeriodicTimerTest, StartingARunningTimerReturnsZeroAndChangesNothing) {
  TPeriodicTimer timer;
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  EXPECT_EQ(timer.Start(0, &Count, &first), 0u);
  EXPECT_FALSE(timer.IsRunning());

  EXPECT_NE(timer.Start(10, &Count, &first), 0u);
  EXPECT_EQ(timer.Start(5, &Count, &second), 0u);
  ASSERT_TRUE(WaitUntil([&] { return first.load() >= 3; }));
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(second.load(), 0);

  const int calls = first.load();
  timer.Stop();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(first.load(), calls);
}

struct SelfStopping {
  TPeriodicTimer timer;
  std::atomic<int> calls{0};

  static void Call(void* self) {
    auto* s = static_cast<SelfStopping*>(self);
    s->calls.fetch_add(1);
    s->timer.Stop();
  }
};

TEST(PeriodicTimerTest, StopFromTheCallbackEndsTheTimerWithoutWaitingForItself) {
  SelfStopping s;
  const std::uint32_t firstId = s.timer.Start(10, &SelfStopping::Call, &s);
  ASSERT_NE(firstId, 0u);
  ASSERT_TRUE(WaitUntil([&] { return !s.timer.IsRunning(); }));
  s.timer.Stop();
  EXPECT_EQ(s.calls.load(), 1);

  const std::uint32_t secondId = s.timer.Start(10, &SelfStopping::Call, &s);
  EXPECT_NE(secondId, 0u);
  EXPECT_NE(secondId, firstId);
  ASSERT_TRUE(WaitUntil([&] { return s.calls.load() == 2; }));
  s.timer.Stop();
  EXPECT_EQ(s.calls.load(), 2);
}

struct StallRecord {
  static constexpr int Calls = 6;
  static constexpr int StalledCall = 1;
  std::array<Clock::time_point, Calls> deadlines{};
  std::array<Clock::time_point, Calls> ends{};
  int woken = 0;  // timer thread only
  std::atomic<int> calls{0};

  static void Wake(void* self, Clock::time_point deadline, Clock::time_point) {
    auto* r = static_cast<StallRecord*>(self);
    if (r->woken < Calls) r->deadlines[r->woken] = deadline;
    ++r->woken;
  }

  static void Call(void* self) {
    auto* r = static_cast<StallRecord*>(self);
    const int call = r->calls.load();
    if (call >= Calls) return;
    if (call == StalledCall) std::this_thread::sleep_for(35ms);
    r->ends[call] = Clock::now();
    r->calls.store(call + 1);
  }
};

TEST(PeriodicTimerTest, AStallSkipsTheMissedDeadlinesAndStaysOnTheGrid) {
  constexpr auto period = 10ms;
  StallRecord record;
  TPeriodicTimer timer;
  timer.SetWakeHook(&StallRecord::Wake, &record);
  ASSERT_NE(timer.Start(10, &StallRecord::Call, &record), 0u);
  ASSERT_TRUE(WaitUntil([&] { return record.calls.load() >= StallRecord::Calls; }));
  timer.Stop();

  const auto ns = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); };
  const auto periodNs = ns(period);
  for (int k = 1; k < StallRecord::Calls; ++k) {
    SCOPED_TRACE(k);
    const auto gap = ns(record.deadlines[k] - record.deadlines[k - 1]);
    EXPECT_GE(gap, periodNs);
    EXPECT_EQ(gap % periodNs, 0);
    // No catch-up burst: every call waited for a deadline still ahead when the previous call ended.
    EXPECT_GT(ns(record.deadlines[k] - record.ends[k - 1]), 0);
  }
  const int stalled = StallRecord::StalledCall;
  EXPECT_GE(ns(record.deadlines[stalled + 1] - record.deadlines[stalled]), 4 * periodNs);
}

using TimerLoopTest = LoopFixture;

TEST_F(TimerLoopTest, SetTimerActiveStartsOneTimerAndStopsOnlyARunningOne) {
  loop->SetTimerActive(true);
  const std::uint32_t id = loop->HRTimer().ID;
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(loop->HRTimer().IsStarted);
  loop->SetTimerActive(true);
  EXPECT_EQ(loop->HRTimer().ID, id);
  EXPECT_TRUE(loop->HRTimer().IsStarted);

  loop->SetTimerActive(false);
  EXPECT_EQ(loop->HRTimer().ID, 0u);
  EXPECT_FALSE(loop->HRTimer().IsStarted);
  loop->SetTimerActive(false);
  EXPECT_EQ(loop->HRTimer().ID, 0u);
  EXPECT_FALSE(loop->HRTimer().IsStarted);
}

TEST_F(TimerLoopTest, FailedStartLooksStartedWithIdZeroAndRunsNoStep) {
  TCycle broken = loop->Cycle();
  broken.Interval = 0;  // a period the timer cannot keep
  loop = ExactLoop().Cycle(broken).StepSink(&TStepRecorder::Sink, &recorder).Build();
  loop->SetRunning(true);
  loop->SetTimerActive(true);
  EXPECT_EQ(loop->HRTimer().ID, 0u);
  EXPECT_TRUE(loop->HRTimer().IsStarted);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(recorder.Steps.load(), 0);
  loop->SetTimerActive(false);
  EXPECT_FALSE(loop->HRTimer().IsStarted);
}

struct ThreadRecord {
  std::atomic<std::thread::id> stepThread{};
  std::atomic<int> steps{0};

  static void Sink(void* self, const TStepMessage&) {
    auto* r = static_cast<ThreadRecord*>(self);
    r->stepThread.store(std::this_thread::get_id());
    r->steps.fetch_add(1);
  }
};

TEST_F(TimerLoopTest, RealTimerRunsTheStepsOnItsOwnThread) {
  ThreadRecord record;
  loop = ExactLoop().StepSink(&ThreadRecord::Sink, &record).Build();
  loop->OpenLoopClock();
  loop->SetTimerActive(true);
  loop->SetRunning(true);
  ASSERT_TRUE(WaitUntil([&] { return record.steps.load() >= 5; }));
  loop->SetTimerActive(false);
  EXPECT_NE(record.stepThread.load(), std::this_thread::get_id());
  EXPECT_NE(record.stepThread.load(), std::thread::id{});
}

struct InFlightRecord {
  std::atomic<int> wakes{0};
  std::atomic<int> entered{0};
  std::atomic<bool> stopping{false};
  std::atomic<bool> finished{false};

  static void Wake(void* self, Clock::time_point, Clock::time_point) {
    static_cast<InFlightRecord*>(self)->wakes.fetch_add(1);
  }

  // The third step holds on until the test is about to stop the timer, and a little longer.
  static void Sink(void* self, const TStepMessage&) {
    auto* r = static_cast<InFlightRecord*>(self);
    if (r->entered.fetch_add(1) != 2) return;
    WaitUntil([r] { return r->stopping.load(); });
    std::this_thread::sleep_for(50ms);
    r->finished.store(true);
  }
};

TEST_F(TimerLoopTest, StoppingWaitsForTheStepInFlightAndNoStepStartsAfterwards) {
  InFlightRecord record;
  loop = ExactLoop().StepSink(&InFlightRecord::Sink, &record).WakeHook(&InFlightRecord::Wake, &record).Build();
  loop->OpenLoopClock();
  loop->SetTimerActive(true);
  loop->SetRunning(true);
  ASSERT_TRUE(WaitUntil([&] { return record.entered.load() >= 3; }));

  record.stopping.store(true);
  loop->SetTimerActive(false);
  EXPECT_TRUE(record.finished.load());

  const int wakes = record.wakes.load();
  const int entered = record.entered.load();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(record.wakes.load(), wakes);
  EXPECT_EQ(record.entered.load(), entered);
}

// The console's side of a run, done on this thread while the timer thread steps the plant.
TEST_F(TimerLoopTest, ConsoleAndTimerThreadsShareTheStateWithoutRaces) {
  loop = PlantLoop(DefaultPlant, DefaultSetpointLagK).StepSink(&TStepRecorder::Sink, &recorder).Build();
  loop->SetNoise(1);
  loop->ApplyTuning({40, 8, 8, DefaultTuning.TI, DefaultTuning.TD});
  bool automatic = true;
  loop->SetAutomatic(automatic);

  loop->OpenLoopClock();
  loop->SetTimerActive(true);
  loop->SetRunning(true);

  const auto end = Clock::now() + 1s;
  bool actIsCharge = true;
  // The console's own calls: a tuning apply, the switch with its PID reset, the refresh's copy.
  for (int i = 0; Clock::now() < end; ++i) {
    loop->SetDemand(TValveId::V2, i % 100);
    loop->SetDemand(TValveId::V3, (i * 7) % 100);
    loop->SetSetpoint(20 + i % 60);
    loop->ApplyTuning({30.0 + i % 20, (i % 3) * 4.0, (i % 5) * 2.0, 5000, 200});
    if (i % 50 == 0) {
      automatic = !automatic;
      loop->SetAutomatic(automatic);
      if (!automatic) actIsCharge = !actIsCharge;
    }

    // The tuning lab's calls: the relay test started, read and stopped, the dead time changed.
    if (i % 70 == 0) loop->StartRelay(10, 0.5);
    if (i % 70 == 35) loop->StopRelay(TRelayEnd::Operator);
    if (i % 90 == 0) loop->SetTransportDelay((i % 3) * 0.5);
    EXPECT_LE(loop->RelayStatus().KeptCount, TRelayLaw::KeptCycles);

    loop->SetDrivenValve(actIsCharge);
    const TControllerState shown = loop->Controller();
    const double output = shown.OuVal;
    const std::uint32_t period = shown.ErrPerMax;
    EXPECT_GE(output, 0);
    EXPECT_LE(output, 100);
    EXPECT_EQ(period % 10, 0u);
    EXPECT_GE(loop->UsedTime(), 0);
    EXPECT_GE(loop->Process().Tank.PercLoad, 0);
  }
  ASSERT_TRUE(WaitUntil([&] { return recorder.Steps.load() >= 10; }));

  loop->SetTimerActive(false);
  loop->SetRunning(false);
}

}  // namespace
}  // namespace vasorel::test
