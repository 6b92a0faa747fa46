#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "analysis/steptest.h"
#include "control/controlloop.h"
#include "control/steppart.h"

namespace vasorel {

// The lab's tests driven from inside the control step (a part of the loop's schedule), so that each
// acts on its exact step at any speed: a step test is fed every display refresh's snapshot and its
// valve moves land on the step after the refresh that asked for them; a relay test, on the level
// loop or on the flow loop, ends (Completed) on the step after its newest cycles agree, and its
// figures are then read from the loop's relay status (RelayStatus, FlowRelayStatus). The UI asks and reads through
// guarded copies; the step never waits on it for longer than such a copy.
class TLabDriver : public TStepPart {
 public:
  explicit TLabDriver(TControlLoop& loop);
  TLabDriver(const TLabDriver&) = delete;
  TLabDriver& operator=(const TLabDriver&) = delete;

  // Joins the loop's steps; Detach leaves them. UI thread, timer stopped.
  void Attach();
  void Detach();

  // A step test from the next display refresh on, under these conditions, with the measured
  // level's noise spread; one refresh lasts refreshPeriod s of the run. On the flow loop it moves V1
  // and records FT's reading (noiseSpread then FlowNoiseSpread's): refused (false, nothing starts)
  // unless V1 is the driven valve. UI thread.
  bool StartStepTest(const TLabConditions& conditions, double noiseSpread, double refreshPeriod,
                     TLoopId loop = TLoopId::Level);
  // Ends a step test in course now (a student's cancel, a run's stop); the action says where the
  // valve goes back to, which the caller moves as the operator would. UI thread.
  TStepTest::TAction CancelStepTest(TStepTest::TEnd reason);
  // Fits a Recorded test's record (the fit is too long for a step). UI thread.
  void FitStepTest();
  // The step test as it stands; Changes() tells when to copy it again. UI thread.
  TStepTest StepTest() const;
  std::uint64_t Changes() const { return FChanges.load(); }

  // Timer thread only.
  void Step(TStepFrame& frame) override;

 private:
  void DriveStepTest(TStepFrame& frame);
  void EndAgreedRelay();
  void MoveValve(const TStepTest::TAction& action);

  TControlLoop& FLoop;
  const double FRefreshPeriod;
  mutable std::mutex FLock;
  TStepTest FTest;         // lock
  double FOpeningSet = 0;  // lock: the test valve's demand as the test set it
  std::atomic<std::uint64_t> FChanges{0};
  std::uint32_t FRelayCycles = 0;      // step only: the level relay's cycles already checked
  std::uint32_t FFlowRelayCycles = 0;  // step only: the flow relay's
};

}  // namespace vasorel
