#pragma once

#include <memory>

#include "control/controlloop.h"
#include "control/cycle.h"
#include "control/cycletimer.h"
#include "control/loopclock.h"
#include "control/loopsetup.h"
#include "control/pace.h"
#include "control/periodictimer.h"
#include "control/stepmessage.h"
#include "model/plant.h"

namespace vasorel {

// The one place a loop is assembled (the window, the tests, the benchmarks, the windowless exercise
// run): it sets the cycle for the models, makes the core parts (the process, the level controller,
// the pace, the loop clock, the publisher, the cycle timer) and wires the sinks.
class TLoopBuilder {
 public:
  TLoopBuilder& Plant(const TPlant& plant);
  TLoopBuilder& SetpointLag(double k);
  TLoopBuilder& Cycle(const TCycle& cycle);  // default: CycleForTimer(MinTimerPeriod())
  // The tank and the setpoint lag made later by CreateProcess (the console's first showing).
  TLoopBuilder& ProcessAtFirstShowing();
  TLoopBuilder& TickSource(TTickSource source);
  TLoopBuilder& Driver(TTimerDriver driver);
  TLoopBuilder& StepSink(TStepSink sink, void* receiver);
  TLoopBuilder& TickSink(TTickSink sink, void* receiver);
  TLoopBuilder& WakeHook(TPeriodicTimer::WakeHook hook, void* context);  // benchmarks
  // The models take the cycle from the process-wide cycle settings, set here. UI thread.
  std::unique_ptr<TControlLoop> Build() const;

 private:
  TLoopSetup FSetup;
};

}  // namespace vasorel
