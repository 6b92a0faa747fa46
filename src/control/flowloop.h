#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "control/controlmode.h"
#include "control/cycle.h"
#include "control/labconditions.h"
#include "control/outputmean.h"
#include "control/pidlaw.h"
#include "control/relaylaw.h"
#include "control/relaystatus.h"
#include "control/steppart.h"
#include "control/tuningrules.h"

namespace vasorel {

struct TStepSnapshot;

// The flow transmitter FT on the inlet: V1's flow in % of the maximum flow through a first-order
// lag of this time constant, s (a magnetic flowmeter's damping as plants usually set it: fast
// beside the level, slow enough to take the turbulence out).
inline constexpr double FlowTransmitterLag = 0.2;
// The flow's noise for the tank's noise setting N: uniform, N × FlowNoisePerN % of the maximum flow
// from peak to peak before the lag (N = 10 gives ±0.5 %, what a flowmeter's reading shakes by),
// whatever the cycle rate. A flow reading is far noisier than a level's, which N moves by only
// ±N / (2 · rate) %.
inline constexpr double FlowNoisePerN = 0.1;
double FlowNoiseSpread(double noise);
// The smallest hysteresis of a relay test on the flow loop with noise N: three times the half-width
// of the flow's noise before the lag, so that the noise alone never switches the relay.
double MinFlowRelayHysteresis(double noise);

// The flow controller's tuning at the program's start: a PI a few times faster than the tank,
// which closes the inner loop in about a quarter of a second on the default V1.
inline constexpr TTuning DefaultFlowTuning{0.8, 200, 0};
// Its law's switches at the start: the same law as the level's, with the integral frozen while V1
// is at a limit (a pressure drop can leave V1 fully open for long).
inline constexpr TPidOptions DefaultFlowOptions{.AntiWindup = TAntiWindup::Conditional};
// Why the flow controller cannot take these options, in Spanish; empty when it can (the level's
// rules, and no feedforward: it balances V3 and V4 on the level).
std::string FlowPidOptionsError(const TPidOptions& options);

// The flow loop as it stands between steps.
struct TFlowState {
  TCascadeMode Mode = TCascadeMode::Simple;
  double Measurement = 0;  // FT's reading, % of the maximum flow
  double Setpoint = 0;     // the flow controller's setpoint, %
  double Output = 0;       // its output (V1's demand while it drives V1), %
  TAppliedTuning Tuning;
  TPidOptions Options;
};

// The flow loop on the inlet as two parts of the step, in chain order: in the Measure stage FT reads
// V1's flow and the part tells the level controller the structure and the flow controller's
// setpoint as it stands (the reference interface the level controller writes in cascade, and
// reads back otherwise); in the Control stage, after the level controller, the flow controller FC
// (the level's TPidLaw, a second instance with its own tuning and options) computes V1's demand
// from its setpoint (the level controller's output in cascade, the operator's in internal), which
// the actuator writes instead of the level controller's output.
// Bumpless by construction: in simple mode FC's setpoint tracks FT's reading and its output V1's
// demand, so entering cascade or internal starts from where V1 stands; in cascade the operator's
// setpoint tracks the level controller's, so internal starts from it. FC's saturation is told to
// the level controller (the frame's FlowLimit), whose integral stops while it pushes further.
// Commands are guarded copies; nothing in the step allocates or waits on the UI.
class TFlowLoop {
 public:
  explicit TFlowLoop(const TCycle& cycle);
  TFlowLoop(const TFlowLoop&) = delete;
  TFlowLoop& operator=(const TFlowLoop&) = delete;

  // Commands. Any thread (the schedule's parts call them in the step); each from the next step.
  void SetMode(TCascadeMode mode);  // the loop's checks are TControlLoop's
  TCascadeMode Mode() const;
  // The operator's flow setpoint, % of the maximum flow, limited to 0..100 (NaN ignored): the
  // setpoint in internal mode, and in cascade while the level controller is in manual.
  void SetSetpoint(double percent);
  void ApplyTuning(const TAppliedTuning& tuning);          // the previous error forgotten
  void ApplyTuningBumpless(const TAppliedTuning& tuning);  // Ki·∫e kept
  TAppliedTuning AppliedTuning() const;
  void SetPidOptions(const TPidOptions& options);  // throws std::invalid_argument (Spanish what())
  TPidOptions PidOptions() const;
  void ResetPid();
  std::uint32_t SettingsChanges() const;  // of the mode, the tuning and the options
  // The seed of FT's own noise generator (the plant's generator is never drawn from, so the level's
  // noise is the same in every mode). Timer stopped; from the next run.
  void SetNoiseSeed(std::uint64_t seed);
  // A new run (timer stopped): FT reports its first reading all along, and the first step enters the
  // mode from the simple loop (the controller at rest on V1's demand, its setpoint on FT's reading
  // unless the operator set one).
  void BeginRun();
  TFlowState State() const;

  // The relay test on the flow loop, in internal mode only: from the next step the relay replaces
  // FC, swinging V1 by d around FC's recent mean output with hysteresis h on the flow's error; it
  // ends as the level's does (stopped, completed, timed out, the tank's level out of its band, or a
  // change of the process under it) and when the mode leaves internal (End Manual), and FC takes over
  // without a bump. A request in another mode ends at once (End Manual).
  void StartRelay(double d, double h);
  void StopRelay(TRelayEnd reason);
  void AbandonRelay(TRelayEnd reason);  // a run's stop; timer stopped
  TRelayStatus RelayStatus() const;

  // The two parts, for the loop to run at their stages. Timer thread only.
  TStepPart& MeasurePart() { return FMeasure; }
  TStepPart& ControlPart() { return FControl; }
  // The loop's share of the step's snapshot. Timer thread only.
  void Describe(TStepSnapshot& snapshot) const;

 private:
  struct TCommands {
    TCascadeMode Mode = TCascadeMode::Simple;
    TAppliedTuning Tuning;
    TPidOptions Options = DefaultFlowOptions;
    std::uint32_t Settings = 0;
    double Setpoint = 0;
    std::uint32_t SetpointRevision = 0;
    std::uint64_t Seed = 0;
  };
  enum class TRelayRequest { None, Start, Stop };
  // What the commands ask of the step's own law and relay, taken at its next step.
  struct TRelayAsk {
    TRelayRequest Request = TRelayRequest::None;
    double D = 0, H = 0;
    TRelayEnd StopReason = TRelayEnd::None;
    bool Reset = false;           // a PID reset
    bool ForgetPrevious = false;  // a tuning applied
    bool Rescale = false;         // a tuning applied without a bump, from RescaleFromKi
    double RescaleFromKi = 0;
  };

  class TMeasure final : public TStepPart {
   public:
    explicit TMeasure(TFlowLoop& owner) : FOwner(owner) {}
    void Step(TStepFrame& frame) override { FOwner.Measure(frame); }

   private:
    TFlowLoop& FOwner;
  };
  class TControl final : public TStepPart {
   public:
    explicit TControl(TFlowLoop& owner) : FOwner(owner) {}
    void Step(TStepFrame& frame) override { FOwner.Control(frame); }

   private:
    TFlowLoop& FOwner;
  };

  void Measure(TStepFrame& frame);
  void Control(TStepFrame& frame);
  // Starts, stops, checks and steps the relay; true when it ended in this step (FC resumes).
  bool DriveRelay(TStepFrame& frame, double e);
  void PublishLocked();
  double Noise();  // uniform in [-0.5, 0.5)

  const TCycle FCycle;
  const double FLagShare;  // of the way FT covers in one step
  mutable std::mutex FLock;
  TCommands FCommands;                                // lock
  TRelayAsk FAsk;                                     // lock
  TRelayEnd FRelayUnstarted = TRelayEnd::None;        // lock
  TRelayRefusal FRelayRefusal = TRelayRefusal::None;  // lock
  TLabChange FRelayChange = TLabChange::None;         // lock
  TRelayStatus FRelayStatus;                          // lock: published by the step
  TFlowState FPublished;                              // lock: published by the step
  bool FFreshRun = true;                              // lock: BeginRun's, taken by the step

  TCommands FStepCommands;  // step only: this step's copy
  TRelayAsk FStepAsk;       // step only
  TPidLaw FLaw;             // step only (and while the timer is stopped)
  TRelayLaw FRelay;         // step only
  TLabConditions FRelayConditions;
  TOutputMean FOutputs;  // step only
  std::uint32_t FAppliedRevision = 0;
  TCascadeMode FLastMode = TCascadeMode::Simple;  // the mode of the step before
  bool FPrimed = false;                           // FT has a reading
  double FMeasurement = 0;                        // FT's lagged reading
  double FFlow = 0;                               // V1's actual flow of this step
  double FInletDemand = 0;                        // V1's demand as this step found it
  double FSetpoint = 0;                           // held between steps
  double FOutput = 0;
  std::int8_t FLimit = 0;  // FC's output at 100 % (+1) or 0 % (-1)
  bool FActive = false;    // FC drove V1 in this step
  TPidContributions FContributions;
  std::uint64_t FNoiseState = 0;
  TMeasure FMeasure{*this};
  TControl FControl{*this};
};

}  // namespace vasorel
