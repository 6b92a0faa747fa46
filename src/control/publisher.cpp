/*
 * Keeps the newest snapshot behind a mutex so that other threads can copy it, and forwards step
 * messages and tick ends through plain function pointers, either of which may be null.
 */
#include "control/publisher.h"

namespace vasorel {

TPublisher::TPublisher(TStepSink stepSink, void* stepReceiver, TTickSink tickSink, void* tickReceiver)
    : FStepSink(stepSink), FStepReceiver(stepReceiver), FTickSink(tickSink), FTickReceiver(tickReceiver) {}

void TPublisher::BeginRun() {
  FRunSteps = 0;
  FRunOver = false;
  FRunOverTold = false;
}

void TPublisher::Store(const TStepSnapshot& snapshot) {
  FRunSteps = snapshot.Step;
  std::lock_guard lock(FLock);
  FLastSnapshot = snapshot;
}

void TPublisher::Send(const TStepMessage& message) const {
  if (FStepSink != nullptr) FStepSink(FStepReceiver, message);
}

void TPublisher::TellTick(std::uint32_t steps, bool owed) {
  if (FTickSink == nullptr) return;
  // RunOver goes out true at most once per run: FRunOverTold then holds it false until BeginRun.
  TTickEnd tick{steps, owed, FRunOver && !FRunOverTold};
  if (tick.RunOver) FRunOverTold = true;
  FTickSink(FTickReceiver, tick);
}

TStepSnapshot TPublisher::LastSnapshot() const {
  std::lock_guard lock(FLock);
  return FLastSnapshot;
}

}  // namespace vasorel
