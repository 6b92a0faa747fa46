#pragma once

#include <cstdint>

#include "control/controlmode.h"
#include "control/cycle.h"
#include "control/faultboard.h"
#include "control/pidlaw.h"
#include "control/tuningrules.h"
#include "model/tanque.h"

namespace vasorel {

// The console refreshes once every this many control steps: every 40 ms at 100 Hz. Its trend, log,
// evaluation and lab take one sample per refresh.
inline constexpr std::uint32_t StepsPerRefresh = 4;
// Seconds between two refreshes of a loop of this cycle.
inline double RefreshPeriod(const TCycle& cycle) { return static_cast<double>(StepsPerRefresh) / cycle.Rate; }

// Trend codes carried by the step message.
inline constexpr std::int32_t TrendRising = 1;
inline constexpr std::int32_t TrendSteady = 0;
inline constexpr std::int32_t TrendFalling = -1;

// The flow loop on the inlet in one step (flowloop.h).
struct TFlowSnapshot {
  TCascadeMode Mode = TCascadeMode::Simple;  // as the step ran it (simple while V2 is driven)
  bool Active = false;                       // the flow controller drove V1 (cascade or internal)
  double Measurement = 0;                    // FT's reading, % of the maximum flow
  double Flow = 0;                           // V1's actual flow, % of the maximum flow
  // The flow controller's setpoint, %: the level controller's output in cascade, the operator's in
  // internal, FT's reading while the controller is out of the loop.
  double Setpoint = 0;
  double Output = 0;      // the flow controller's output (V1's demand while it drives V1, else V1's demand), %
  TPidContributions Pid;  // its law's parts (all 0 unless it ran)
  TAppliedTuning Tuning;
  TPidOptions Options;
};

// What one control step computed, as the console shows and records it. The step that completes a
// display refresh hands its own, so a refresh that the window handles late still shows its moment.
struct TStepSnapshot {
  std::uint64_t Step = 0;  // the step's number in its run, the first being 1; 0: no snapshot (lost)
  double SpVal = 0;        // the lagged setpoint the controller saw, %
  double SpRequest = 0;    // the setpoint asked for, %
  double InVal = 0;        // the measured level as the transmitter reported it, %
  double OuVal = 0;        // the controller output, %
  std::uint32_t ErrPerMax = 0;
  bool Automatic = false;
  bool External = false;     // «Control externo»: an outside controller's demand drove the valve
  bool ChargeDriven = true;  // the valve the step drove (or read back): V1, else V2
  bool GravityDischarge = false;
  TTank::TState Tank;     // after the step's own write of the driven valve's demand
  TPidContributions Pid;  // what the law's parts added to the output (all 0 unless the law ran)
  bool LabTest = false;   // a lab test drove a valve in this step (the relay, or the step test's moves)
  TAppliedTuning Tuning;  // the tuning the step ran with
  TPidOptions Options;    // the PID law's switches the step ran with
  // Changes of the tuning, the law's options, the plant or the dead time since the loop was made:
  // a response measured across a change belongs to neither setting.
  std::uint32_t Settings = 0;
  TCycle Cycle;  // the loop's cycle: the step's simulated time is Step / Cycle.Rate s
  TExternalWatchState Watch = TExternalWatchState::Off;  // the outside controller's watchdog
  TFaultsShown Faults;                                   // the process's faults in this step, the hidden ones marked
  TTransmitterAlarm Alarm = TTransmitterAlarm::None;     // from this step's reading (TransmitterAlarmFor)
  TFlowSnapshot Flow;                                    // the flow loop; the supply pressure is Tank.SupplyPressure
};

// The step message: the trend code for the LEDs and the step's snapshot.
struct TStepMessage {
  std::int32_t TrendCode = 0;
  TStepSnapshot Snapshot;
};

// Where the step hands its message (the console leaves it in the window's mailbox).
// Called on the timer thread; must not block.
using TStepSink = void (*)(void* receiver, const TStepMessage& message);

}  // namespace vasorel
