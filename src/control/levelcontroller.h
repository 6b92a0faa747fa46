#pragma once

#include <cstdint>
#include <mutex>

#include "control/controllerstate.h"
#include "control/controlmode.h"
#include "control/cycle.h"
#include "control/labconditions.h"
#include "control/outputmean.h"
#include "control/periodmeter.h"
#include "control/pidlaw.h"
#include "control/relaylaw.h"
#include "control/relaystatus.h"
#include "control/stepmessage.h"
#include "control/steppart.h"
#include "control/tuningrules.h"

namespace vasorel {

// The level controller part of the step: in automatic mode the PID law (or, during a relay test,
// the relay) computes the driven valve's demand from the lagged setpoint and the measurement, the
// period of the error is measured and the trend code worked out; in manual mode the driven valve's
// opening is read back. In a cascade (the frame's Cascade) its actuator is the flow controller's
// setpoint instead: its output is that setpoint (and its read-back in manual), its integral stops
// while the flow controller sits at a limit it pushes against, and in internal mode its output
// tracks the flow controller's setpoint. The state it shares with the UI is copied in and out under
// its lock.
class TLevelController final : public TStepPart {
 public:
  explicit TLevelController(const TCycle& cycle);

  // The controller's commands. UI thread unless said otherwise (an exercise's part calls the mode's
  // in the step); each takes effect from the next step.
  void SetAutomatic(bool automatic);  // the switch: the PID's memory cleared
  bool Automatic() const;
  // Manual, automatic or «Control externo» (which reads the valve back as manual does; a control
  // part writes the outside demand). Into automatic from «Control externo» the law starts at the
  // driven valve's opening in the step that sees it (bumpless); out of it into manual that step
  // writes the opening as the valve's demand, so the valve stays where it stands. Any other change
  // clears the PID's memory as the switch does.
  void SetMode(TControlMode mode);
  TControlMode Mode() const;
  void SetDrivenValve(bool charge);
  bool ChargeDriven() const;
  void ApplyTuning(const TAppliedTuning& tuning);          // the previous error forgotten
  void ApplyTuningBumpless(const TAppliedTuning& tuning);  // Ki·∫e and the previous error kept
  TAppliedTuning AppliedTuning() const;
  void ResetPid();
  // The bumpless rule for a run that starts in automatic at rest: the next output is `opening`
  // of the driven valve at the error `error`, with no derivative kick. Timer stopped.
  void PresetOutput(double opening, double error);
  void SetPidOptions(const TPidOptions& options);  // throws std::invalid_argument (Spanish what())
  TPidOptions PidOptions() const;
  std::uint32_t SettingsChanges() const;  // of the tuning and the law's options
  TControllerState State() const;
  void SetState(const TControllerState& state);  // a test's or a replay's; no step in flight
  void ClearState();                             // every field zeroed but the driven valve
  void ClearOutputs();                           // the shown setpoint, level and output back to 0
  void BeginRun();                               // timer stopped

  // The relay test (automatic mode): from the next step the relay replaces the PID law, swinging
  // by d (%) around the output's recent mean with hysteresis h; it ends when stopped, by itself, or
  // when the process under it changes (its cycles discarded), and the PID takes over without a bump.
  void StartRelay(double d, double h);
  void StopRelay(TRelayEnd reason);
  void AbandonRelay(TRelayEnd reason);  // a run's stop: nothing to resume. Timer stopped.
  TRelayStatus RelayStatus() const;
  double OutputMean() const;

  // One step, after the process's read (the frame's readings and its view of the process).
  // Timer thread only.
  void Step(TStepFrame& frame) override;
  // The controller's share of the step's snapshot. Timer thread only.
  void Describe(TStepSnapshot& snapshot) const;

 private:
  // Set by the UI, read by the step.
  struct TCommands {
    TAppliedTuning Tuning;
    TPidOptions Options;
    std::uint32_t Settings = 0;
    bool Automatic = false;
    bool External = false;
    bool ChargeDriven = true;
  };
  // Carried by the step from one step to the next; the UI's resets set it too.
  struct TMemory {
    TPidLaw Law;
    TPeriodMeter Period;
    double ErrPro = 0;
    double ErrTotal = 0;
    double ErrTotalBak = 0;
    double SpVal = 0;
    double InVal = 0;
    double OuVal = 0;
    TControlMode LastMode = TControlMode::Manual;     // the mode of the step before
    TCascadeMode LastCascade = TCascadeMode::Simple;  // the structure of the step before
  };
  enum class TRelayRequest { None, Start, Stop };
  struct TRelayAsk {
    TRelayRequest Request = TRelayRequest::None;
    double D = 0, H = 0;
    TRelayEnd StopReason = TRelayEnd::None;
  };
  // What a step learnt of the relay, published with its results.
  struct TRelayNotes {
    TRelayRefusal Refusal = TRelayRefusal::None;
    TLabChange Change = TLabChange::None;
  };

  TRelayAsk CopyIn();
  void CopyOut(const TStepFrame& frame, const TRelayAsk& ask, const TRelayNotes& notes);
  void StepAutomatic(TStepFrame& frame, const TProcessView& process, const TRelayAsk& ask, TRelayNotes& notes);
  void StepManual(TStepFrame& frame, const TProcessView& process);
  // Out of «Control externo»: the law continues from the valve's present opening.
  void PresetFromValve(const TStepFrame& frame, const TProcessView& process);
  // Into or out of a cascade: the law continues from what its new actuator stands at (the flow
  // controller's setpoint, or the driven valve's demand).
  void PresetToActuator(const TStepFrame& frame, const TProcessView& process);
  // Internal mode: the output follows the flow controller's setpoint, the law preset to it.
  void TrackFlowSetpoint(TStepFrame& frame);
  // Starts, stops, checks and steps the relay; true when it ended in this step (the PID resumes).
  bool DriveRelay(TStepFrame& frame, const TProcessView& process, const TRelayAsk& ask, double e, TRelayNotes& notes);
  void HandBack(const TProcessView& process, TLabChange change, double e);
  void RunLaw(TStepFrame& frame, const TProcessView& process);
  std::int32_t TrendCode();
  void PublishRelay();  // under the lock

  const TCycle FCycle;
  mutable std::mutex FCriticalSection1;
  TCommands FCommands;                                // lock
  TMemory FMemory;                                    // lock
  TRelayRequest FRelayRequest = TRelayRequest::None;  // lock
  double FRelayD = 0, FRelayH = 0;                    // lock: settings of a start request
  TRelayEnd FRelayStopReason = TRelayEnd::None;       // lock: reason of a stop request
  TRelayEnd FRelayUnstarted = TRelayEnd::None;        // lock: why a request ended before its start
  TRelayRefusal FRelayRefusal = TRelayRefusal::None;  // lock
  TLabChange FRelayChange = TLabChange::None;         // lock
  TRelayStatus FRelayStatus;                          // lock: published by the step
  double FOutputMean = 0;                             // lock: published by the step

  TCommands FStepCommands;          // step only: this step's copy
  TMemory FStep;                    // step only: this step's copy
  TRelayLaw FRelay;                 // step only (and while the timer is stopped)
  TLabConditions FRelayConditions;  // step only: where the running test started
  TOutputMean FOutputs;             // step only (cleared while the timer is stopped)
};

}  // namespace vasorel
