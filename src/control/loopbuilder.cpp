/*
 * Gathers a loop's settings through chained setters into one setup, starting from its defaults, so
 * the setters can come in any order. Build then writes the cycle to process-wide variables and
 * constructs the loop from that setup.
 */
#include "control/loopbuilder.h"

#include "control/stopwatch.h"
#include "model/globals.h"

namespace vasorel {

TLoopBuilder& TLoopBuilder::Plant(const TPlant& plant) {
  FSetup.Plant = plant;
  return *this;
}

TLoopBuilder& TLoopBuilder::SetpointLag(double k) {
  FSetup.SetpointLagK = k;
  return *this;
}

TLoopBuilder& TLoopBuilder::Cycle(const TCycle& cycle) {
  FSetup.Cycle = cycle;
  return *this;
}

TLoopBuilder& TLoopBuilder::ProcessAtFirstShowing() {
  FSetup.ProcessAtBuild = false;
  return *this;
}

TLoopBuilder& TLoopBuilder::TickSource(TTickSource source) {
  // Null falls back to GetTickCount, so the setup keeps a callable source.
  FSetup.TickSource = source != nullptr ? source : &GetTickCount;
  return *this;
}

TLoopBuilder& TLoopBuilder::Driver(TTimerDriver driver) {
  FSetup.Driver = driver;
  return *this;
}

TLoopBuilder& TLoopBuilder::StepSink(TStepSink sink, void* receiver) {
  FSetup.StepSink = sink;
  FSetup.StepReceiver = receiver;
  return *this;
}

TLoopBuilder& TLoopBuilder::TickSink(TTickSink sink, void* receiver) {
  // Only the pointers are kept: the receiver must outlive the ticks reported to it.
  FSetup.TickSink = sink;
  FSetup.TickReceiver = receiver;
  return *this;
}

TLoopBuilder& TLoopBuilder::WakeHook(TPeriodicTimer::WakeHook hook, void* context) {
  FSetup.WakeHook = hook;
  FSetup.WakeContext = context;
  return *this;
}

// Leaves the setup unchanged, so it can be called again.
std::unique_ptr<TControlLoop> TLoopBuilder::Build() const {
  // Before the plant's objects are made: their strokes and noise are per cycle of this rate.
  CycleRate = FSetup.Cycle.Rate;
  CycleInterval = FSetup.Cycle.Interval;
  PerfInit();
  return std::unique_ptr<TControlLoop>(new TControlLoop(FSetup));
}

}  // namespace vasorel
