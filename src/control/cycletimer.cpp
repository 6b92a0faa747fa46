/*
 * Starts and stops the loop's tick source, threaded or manual, and acts only when the requested
 * state differs from the started flag.
 */
#include "control/cycletimer.h"

namespace vasorel {

TCycleTimer::TCycleTimer(const TCycle& cycle, TTimerDriver driver)
    : FResolution(cycle.Resolution), FInterval(cycle.Interval), FDriver(driver) {}

TCycleTimer::~TCycleTimer() { FTimer.Stop(); }

void TCycleTimer::SetActive(bool active, TPeriodicTimer::Callback tick, void* context) {
  if (active) {
    if (FStarted.load()) return;
    FID = FDriver == TTimerDriver::Manual ? ManualTimerID : FTimer.Start(FInterval, tick, context);
    FStarted.store(true);
    return;
  }
  if (!FStarted.load()) return;
  if (FID != 0) {
    FTimer.Stop();  // joins: a step in flight ends before this returns; no thread runs when manual
    FID = 0;
  }
  // Cleared only after the join, so a last step in flight still reads the timer as started.
  FStarted.store(false);
}

THRTimer TCycleTimer::Record() const { return {FStarted.load(), FID, FResolution, FInterval}; }

void TCycleTimer::SetDriver(TTimerDriver driver) {
  if (!FStarted.load()) FDriver = driver;
}

}  // namespace vasorel
