#pragma once

// An exercise played to its end as the student's run plays it, on the real periodic timer or
// ticked by hand, for the tests that hold both to the same steps.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "control/loopbuilder.h"
#include "exercise/exercise.h"
#include "exercise/player.h"

namespace vasorel {

struct TSpeedPlay {
  std::vector<TCycleSample> Samples;  // the run's, for the run-wide criteria
  std::uint8_t Rate = 0;              // the loop's cycles a second
};

// At ×20, every step to `sink`: on the real timer with a change to ×`between`, a pause and two
// single refreshes on the way (where the timer batches its wake-ups); by hand one tick at a time.
inline TSpeedPlay PlayAtSpeeds(const TExercise& exercise, bool realTimer, int between, TStepSink sink, void* receiver) {
  const std::unique_ptr<TControlLoop> loop = TLoopBuilder()
                                                 .Cycle(CycleForTimer(1))
                                                 .Driver(realTimer ? TTimerDriver::Threaded : TTimerDriver::Manual)
                                                 .StepSink(sink, receiver)
                                                 .Build();
  PrepareExerciseRun(exercise, *loop);
  TExerciseRun run(exercise, *loop);
  run.Attach();
  loop->OpenLoopClock();
  loop->BeginRun();
  loop->SetSpeed(20);
  loop->SetTimerActive(true);
  loop->SetRunning(true);
  if (realTimer) {
    using namespace std::chrono_literals;
    std::this_thread::sleep_for(250ms);
    loop->SetSpeed(between);
    std::this_thread::sleep_for(150ms);
    loop->SetPaused(true);
    std::this_thread::sleep_for(50ms);
    loop->StepOneRefresh();
    std::this_thread::sleep_for(30ms);
    loop->StepOneRefresh();
    std::this_thread::sleep_for(30ms);
    loop->SetPaused(false);
    loop->SetSpeed(20);
    for (int k = 0; k < 2000 && !run.Finished(); ++k) std::this_thread::sleep_for(10ms);
  } else {
    for (int k = 0; k < 100000 && !run.Finished(); ++k) loop->TimerTick();
  }
  EXPECT_TRUE(run.Finished());
  loop->SetTimerActive(false);
  loop->SetRunning(false);
  run.Detach();
  return {std::vector<TCycleSample>(run.Samples().begin(), run.Samples().end()), loop->Cycle().Rate};
}

}  // namespace vasorel
