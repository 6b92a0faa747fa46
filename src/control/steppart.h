#pragma once

#include <cstddef>
#include <cstdint>

#include "control/controlmode.h"
#include "control/labconditions.h"
#include "control/pidlaw.h"

namespace vasorel {

// Where a part runs within a step, in this order. Each step reads the process's state, runs the
// controllers in chain order, writes the command to the actuator, then publishes; a part added at
// a stage runs after the core part before it, in the order the parts were added.
enum class TStage : std::uint8_t {
  Schedule,  // before the plant advances: timed moves (an exercise's events, the lab's tests)
  Measure,   // after the process's read: transmitter faults and the like act on the measurement
  Control,   // after the level controller: an inner loop or an outside controller
  Observe,   // after the actuator write, before the publisher: watchers
  Publish,   // after the publisher kept the step's snapshot: its readers (an outside controller's server)
};
inline constexpr std::size_t StageCount = 5;

struct TStepSnapshot;

// V1's line as the tank reports it now.
struct TInletView {
  double Flow = 0;    // V1's flow, % of the maximum flow (none into a full tank)
  double Demand = 0;  // V1's demand, %
  double Noise = 0;   // the tank's noise setting N
};

// What the parts may read of the process during a step, besides the frame's own readings (its
// state interfaces). Timer thread only.
class TProcessView {
 public:
  virtual double Opening(bool charge) const = 0;  // V1's (charge) or V2's actual opening, %
  // The driven valve's change that balances the measured flows of V3 and V4.
  virtual TFeedforward Feedforward(bool chargeDriven) const = 0;
  // What a lab test's record of this step belongs to.
  virtual TLabConditions StepConditions(bool chargeDriven) const = 0;
  virtual TInletView Inlet() const = 0;

 protected:
  ~TProcessView() = default;
};

// One step as it travels through the parts; lives on the timer thread's stack.
struct TStepFrame {
  const TProcessView* Process = nullptr;
  std::uint64_t Step = 0;  // the step's number in its run (the first is 1)
  double DeltaT = 0.01;    // s
  bool EndRun = false;     // a schedule part ended the run's steps: nothing advances
  bool LabTest = false;    // a lab test drove a valve in this step
  // The process's read.
  double Setpoint = 0;         // lagged, %
  double SetpointRequest = 0;  // %
  double Measurement = 0;      // as the transmitter reports it (dead time and faults included), %
  double Level = 0;            // the tank's actual level, %
  // The controller chain.
  bool Automatic = false;
  bool External = false;  // «Control externo»: a control part writes an outside controller's demand
  bool ChargeDriven = true;
  double Output = 0;         // the driven valve's demand (automatic) or its opening read back (manual), %
  bool WriteDemand = false;  // the actuator writes Output to the driven valve in this step
  // The flow loop on the inlet (flowloop.h). Its measurement part sets the structure, FT's reading,
  // the flow controller's setpoint as it stands and whether its output sat at 100 % (+1) or 0 % (-1)
  // in the step before; the level controller sets Cascade back to Simple when it drives V2 or is in
  // «Control externo». In cascade or internal mode Output is the flow controller's setpoint (the
  // level controller's output, or its read-back), and the flow controller's part sets FlowDrives:
  // the actuator writes FlowOutput to V1 instead.
  TCascadeMode Cascade = TCascadeMode::Simple;
  double FlowMeasurement = 0;  // % of the maximum flow
  double FlowSetpoint = 0;     // %
  std::int8_t FlowLimit = 0;
  bool FlowDrives = false;
  double FlowOutput = 0;  // V1's demand, %
  // The driven valve after the actuator's write: its demand (Output in automatic, the operator's in
  // manual) and its stem's position, %.
  double ValveDemand = 0;
  double ValveStem = 0;
  std::int32_t TrendCode = 0;
  TPidContributions Contributions;
  TExternalWatchState Watch = TExternalWatchState::Off;  // the outside controller's watchdog
  const TStepSnapshot* Snapshot = nullptr;               // the step's snapshot, for the Publish stage
};

// A part of the step. Its memory is its own; what it shares with the UI crosses through a guarded
// copy or an atomic. Step runs on the timer thread only, allocates nothing and never waits on the UI.
class TStepPart {
 public:
  virtual ~TStepPart() = default;
  virtual void Step(TStepFrame& frame) = 0;
};

}  // namespace vasorel
