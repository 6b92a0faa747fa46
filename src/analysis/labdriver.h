#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "analysis/steptest.h"
#include "control/controlloop.h"

namespace vasorel {

// The lab's tests driven from inside the control step (the loop's lab hook), so that each acts on
// its exact step at any speed: a step test is fed every display refresh's snapshot and its valve
// moves land on the step after the refresh that asked for them; a relay test ends (Completed) on the
// step after its newest cycles agree, and its figures are then read from the loop's relay status. The UI asks and reads
// through guarded copies; the hook never waits on it for longer than such a copy.
class TLabDriver {
 public:
  TLabDriver();
  TLabDriver(const TLabDriver&) = delete;
  TLabDriver& operator=(const TLabDriver&) = delete;

  // Hooks into the loop's steps; Detach unhooks. UI thread, timer stopped.
  void Attach(TControlLoop& loop);
  static void Detach(TControlLoop& loop);

  // A step test from the next display refresh on, under these conditions, with the measured
  // level's noise spread; one refresh lasts refreshPeriod s of the run. UI thread.
  void StartStepTest(const TLabConditions& conditions, double noiseSpread, double refreshPeriod);
  // Ends a step test in course now (a student's cancel, a run's stop); the action says where the
  // valve goes back to, which the caller moves as the operator would. UI thread.
  TStepTest::TAction CancelStepTest(TStepTest::TEnd reason);
  // Fits a Recorded test's record (the fit is too long for a step). UI thread.
  void FitStepTest();
  // The step test as it stands; Changes() tells when to copy it again. UI thread.
  TStepTest StepTest() const;
  std::uint64_t Changes() const { return FChanges.load(); }

 private:
  static bool Hook(void* context, TControlLoop& loop, std::uint64_t step);
  void DriveStepTest(TControlLoop& loop, std::uint64_t step);
  void EndAgreedRelay(TControlLoop& loop);
  static void MoveValve(TControlLoop& loop, const TStepTest::TAction& action);

  mutable std::mutex FLock;
  TStepTest FTest;         // lock
  double FOpeningSet = 0;  // lock: the test valve's demand as the test set it
  std::atomic<std::uint64_t> FChanges{0};
  std::uint32_t FRelayCycles = 0;  // step only: the relay's cycles already checked
};

}  // namespace vasorel
