#pragma once

#include <cstdint>
#include <mutex>

#include "control/pace.h"
#include "control/stepmessage.h"

namespace vasorel {

// The publisher part of the step: numbers the run's steps, keeps the newest snapshot for the UI,
// hands every step's message to the step sink and tells the tick's end to the tick sink.
class TPublisher {
 public:
  TPublisher(TStepSink stepSink, void* stepReceiver, TTickSink tickSink, void* tickReceiver);

  // A new run: its steps numbered from 1 again. Timer stopped.
  void BeginRun();
  // The number the next step carries. Step only, or under the loop's gate (a TCommandHold).
  std::uint64_t NextStep() const { return FRunSteps + 1; }
  // A schedule part ended the run's steps. Step only.
  void EndRun() { FRunOver = true; }
  // The step's snapshot stored for the UI (the step counted), then its message handed over.
  // Step only.
  void Store(const TStepSnapshot& snapshot);
  void Send(const TStepMessage& message) const;
  // The end of a tick that ran `steps` (owed: asked by a single refresh). Tick only.
  void TellTick(std::uint32_t steps, bool owed);

  // Any thread.
  TStepSnapshot LastSnapshot() const;

 private:
  const TStepSink FStepSink;
  void* const FStepReceiver;
  const TTickSink FTickSink;
  void* const FTickReceiver;
  std::uint64_t FRunSteps = 0;  // step only (zeroed while the timer is stopped)
  bool FRunOver = false;        // step only: a schedule part ended the run's steps
  bool FRunOverTold = false;    // tick only
  mutable std::mutex FLock;
  TStepSnapshot FLastSnapshot;  // lock
};

}  // namespace vasorel
