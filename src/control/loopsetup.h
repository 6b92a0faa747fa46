/*
 * Holds in one plain value what the builder's setters fill in and the loop is constructed from.
 */
#pragma once

#include "control/cycle.h"
#include "control/cycletimer.h"
#include "control/loopclock.h"
#include "control/pace.h"
#include "control/periodictimer.h"
#include "control/stepmessage.h"
#include "model/plant.h"

namespace vasorel {

// What a loop is built from. The defaults are the console's.
struct TLoopSetup {
  TPlant Plant = DefaultPlant;
  double SetpointLagK = DefaultSetpointLagK;
  // Worked out anew for each setup made without its own cycle, from the timer period found at that
  // moment.
  TCycle Cycle = CycleForTimer(MinTimerPeriod());
  bool ProcessAtBuild = true;
  TTickSource TickSource = &GetTickCount;
  TTimerDriver Driver = TTimerDriver::Threaded;
  TStepSink StepSink = nullptr;
  void* StepReceiver = nullptr;
  TTickSink TickSink = nullptr;
  void* TickReceiver = nullptr;
  TPeriodicTimer::WakeHook WakeHook = nullptr;
  void* WakeContext = nullptr;
};

}  // namespace vasorel
