/*
 * Measures the inlet flow and, in cascade or internal mode, computes the flow controller's output,
 * by PID or by a relay test. Commands are stored under the lock and picked up together by
 * `Measure` at the start of a step; `Control` then uses those copies and publishes state and relay
 * status at its end. In cascade the level controller's output must be in the frame between the two
 * calls. `Describe` reads the step's own fields without the lock, so it belongs after `Control` on
 * the step's thread.
 */
#include "control/flowloop.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "control/stepmessage.h"
#include "model/globals.h"

namespace vasorel {

namespace {

using Guard = std::lock_guard<std::mutex>;

constexpr double ValveClosed = 0;
constexpr double ValveOpen = 100;

TAppliedTuning Applied(const TTuning& t) { return {t.Kp, DerivedKi(t.Kp, t.TI), DerivedKd(t.Kp, t.TD), t.TI, t.TD}; }

}  // namespace

std::string_view CascadeModeName(TCascadeMode mode) {
  switch (mode) {
    case TCascadeMode::Cascade:
      return "cascada";
    case TCascadeMode::Internal:
      return "interno";
    case TCascadeMode::Simple:
      break;
  }
  return "simple";
}

std::optional<TCascadeMode> CascadeModeFromName(std::string_view name) {
  for (const TCascadeMode mode : {TCascadeMode::Simple, TCascadeMode::Cascade, TCascadeMode::Internal}) {
    if (CascadeModeName(mode) == name) return mode;
  }
  return std::nullopt;
}

std::string_view LoopName(TLoopId loop) { return loop == TLoopId::Flow ? "caudal" : "nivel"; }

std::optional<TLoopId> LoopFromName(std::string_view name) {
  if (name == "nivel") return TLoopId::Level;
  if (name == "caudal") return TLoopId::Flow;
  return std::nullopt;
}

double FlowNoiseSpread(double noise) { return std::isfinite(noise) && noise > 0 ? noise * FlowNoisePerN : 0; }

// The noise peaks at half its spread, so this is three times the peak: a spread of 2 swings the
// reading by 1 either way and asks for a hysteresis of 3.
double MinFlowRelayHysteresis(double noise) { return 3 * FlowNoiseSpread(noise) / 2; }

std::string FlowPidOptionsError(const TPidOptions& options) {
  if (options.Feedforward) {
    return "La prealimentación es del lazo de nivel (compensa V3 y V4): el controlador de caudal no la lleva.";
  }
  return PidOptionsError(options);
}

TFlowLoop::TFlowLoop(const TCycle& cycle)
    : FCycle(cycle), FLagShare(-std::expm1(-cycle.DeltaT() / FlowTransmitterLag)), FOutputs(cycle.Rate) {
  FCommands.Tuning = Applied(DefaultFlowTuning);
  FPublished.Tuning = FCommands.Tuning;
  FPublished.Options = FCommands.Options;
}

void TFlowLoop::SetMode(TCascadeMode mode) {
  Guard guard(FLock);
  // Compared before the store, so choosing the current mode again does not count as a change of
  // settings.
  if (mode != FCommands.Mode) ++FCommands.Settings;
  FCommands.Mode = mode;
}

TCascadeMode TFlowLoop::Mode() const {
  Guard guard(FLock);
  return FCommands.Mode;
}

void TFlowLoop::SetSetpoint(double percent) {
  // A NaN would pass through the clamp and reach the control law, so it is dropped.
  if (std::isnan(percent)) return;
  Guard guard(FLock);
  FCommands.Setpoint = std::clamp(percent, ValveClosed, ValveOpen);
  // Raised even for an unchanged value, because the step recognises a new request by its revision
  // and not by its number.
  ++FCommands.SetpointRevision;
}

void TFlowLoop::ApplyTuning(const TAppliedTuning& tuning) {
  Guard guard(FLock);
  FCommands.Tuning = tuning;
  FAsk.ForgetPrevious = true;
  ++FCommands.Settings;
}

void TFlowLoop::ApplyTuningBumpless(const TAppliedTuning& tuning) {
  Guard guard(FLock);
  // Several applies before a step rescale once, from the Ki the step last ran with.
  if (!FAsk.Rescale) FAsk.RescaleFromKi = FCommands.Tuning.Ki;
  FAsk.Rescale = true;
  FCommands.Tuning = tuning;
  ++FCommands.Settings;
}

TAppliedTuning TFlowLoop::AppliedTuning() const {
  Guard guard(FLock);
  return FCommands.Tuning;
}

void TFlowLoop::SetPidOptions(const TPidOptions& options) {
  // Checked before the lock is taken and anything is stored, so refused options leave the current
  // ones in force.
  const std::string error = FlowPidOptionsError(options);
  if (!error.empty()) throw std::invalid_argument(error);
  Guard guard(FLock);
  if (options != FCommands.Options) ++FCommands.Settings;
  FCommands.Options = options;
}

TPidOptions TFlowLoop::PidOptions() const {
  Guard guard(FLock);
  return FCommands.Options;
}

void TFlowLoop::ResetPid() {
  Guard guard(FLock);
  FAsk.Reset = true;
}

std::uint32_t TFlowLoop::SettingsChanges() const {
  Guard guard(FLock);
  return FCommands.Settings;
}

void TFlowLoop::SetNoiseSeed(std::uint64_t seed) {
  Guard guard(FLock);
  FCommands.Seed = seed;
}

void TFlowLoop::BeginRun() {
  Guard guard(FLock);
  // Only a flag: the next `Measure` does the resetting on the step's side, where the fields
  // belong.
  FFreshRun = true;
}

TFlowState TFlowLoop::State() const {
  Guard guard(FLock);
  return FPublished;
}

void TFlowLoop::StartRelay(double d, double h) {
  Guard guard(FLock);
  FAsk.Request = TRelayRequest::Start;
  FAsk.D = d;
  FAsk.H = h;
  // The last test's outcome is wiped here, so a refusal or change seen later belongs to this
  // request. Pending shows at once, without waiting for a step.
  FRelayUnstarted = TRelayEnd::None;
  FRelayRefusal = TRelayRefusal::None;
  FRelayChange = TLabChange::None;
  FRelayStatus.Pending = true;
  FRelayStatus.End = TRelayEnd::None;
  FRelayStatus.RequestedD = d;
}

void TFlowLoop::StopRelay(TRelayEnd reason) {
  Guard guard(FLock);
  // A start still pending is withdrawn and its end recorded here, since no test ran that could
  // report a reason.
  if (FRelayStatus.Pending) {
    FAsk.Request = TRelayRequest::None;
    FRelayUnstarted = reason;
    FRelayStatus.Pending = false;
    FRelayStatus.End = reason;
    return;
  }
  FAsk.Request = TRelayRequest::Stop;
  FAsk.StopReason = reason;
}

void TFlowLoop::AbandonRelay(TRelayEnd reason) {
  // The relay belongs to the step and is touched here without the lock, as is the state published
  // below. That is why the timer must be stopped.
  FRelay.End(reason);
  Guard guard(FLock);
  if (FAsk.Request == TRelayRequest::Start) FRelayUnstarted = reason;
  FAsk.Request = TRelayRequest::None;
  PublishLocked();
}

TRelayStatus TFlowLoop::RelayStatus() const {
  Guard guard(FLock);
  return FRelayStatus;
}

double TFlowLoop::Noise() {
  // splitmix64: FT's own, so the plant's generator (the level's noise) never moves.
  std::uint64_t z = (FNoiseState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits scaled by 2^-53 fill a double's precision in [0, 1); the shift centres the
  // result in [-0.5, 0.5).
  return static_cast<double>(z >> 11) * 0x1.0p-53 - 0.5;
}

void TFlowLoop::Measure(TStepFrame& frame) {
  bool fresh;
  {
    Guard guard(FLock);
    FStepCommands = FCommands;
    FStepAsk = FAsk;
    // Asks are taken once: left in place, a reset or a relay start would repeat in each step. The
    // commands stay, as they describe lasting settings.
    FAsk = {};
    fresh = FFreshRun;
    FFreshRun = false;
  }
  if (fresh) {
    FPrimed = false;
    // A run that begins in cascade or internal mode thereby goes through the same bumpless entry
    // as a switch from simple.
    FLastMode = TCascadeMode::Simple;
    FLimit = 0;
    FOutputs.Clear();
    FNoiseState = FStepCommands.Seed;
  }
  const TInletView inlet = frame.Process->Inlet();
  FFlow = inlet.Flow;
  FInletDemand = inlet.Demand;
  // A number is drawn even with no noise, so the sequence's position depends only on the steps
  // run.
  const double reading = inlet.Flow + FlowNoiseSpread(inlet.Noise) * Noise();
  if (FPrimed) {
    FMeasurement += (reading - FMeasurement) * FLagShare;
  } else {
    // The first reading is taken whole; filtering up from an old value would show a false
    // transient.
    FMeasurement = reading;
    FPrimed = true;
  }

  const TCascadeMode mode = FStepCommands.Mode;
  const bool newSetpoint = FStepCommands.SetpointRevision != FAppliedRevision;
  // Marked as applied in simple mode too, so a setpoint given there does not surface later, when
  // the loop is closed.
  FAppliedRevision = FStepCommands.SetpointRevision;
  // While the flow controller is out of the loop its setpoint follows the reading, so it enters
  // with no error; the operator's setpoint applies from the step it lands in.
  if (mode == TCascadeMode::Simple || FLastMode == TCascadeMode::Simple) FSetpoint = FMeasurement;
  if (mode != TCascadeMode::Simple && newSetpoint) FSetpoint = FStepCommands.Setpoint;

  frame.Cascade = mode;
  frame.FlowMeasurement = FMeasurement;
  frame.FlowSetpoint = FSetpoint;
  // Still the previous step's limit, as `Control` has not run yet: 1 at fully open, -1 at closed,
  // 0 between.
  frame.FlowLimit = FLimit;
}

void TFlowLoop::Control(TStepFrame& frame) {
  const TProcessView& process = *frame.Process;
  const TCascadeMode mode = frame.Cascade;
  const TAppliedTuning& t = FStepCommands.Tuning;
  const double dt = frame.DeltaT;
  // A reset makes the other two asks pointless: no integral or previous error is left to adjust.
  if (FStepAsk.Reset) {
    FLaw.Reset();
  } else {
    if (FStepAsk.Rescale) FLaw.RescaleIntegral(FStepAsk.RescaleFromKi, t.Ki, dt);
    if (FStepAsk.ForgetPrevious) FLaw.ForgetPreviousError();
  }

  TRelayRefusal refusal = TRelayRefusal::None;
  TRelayEnd unstarted = TRelayEnd::None;
  TLabChange change = TLabChange::None;
  // The relay test exists only in internal mode. Any other mode ends a running one and turns down
  // a start that arrived in this step.
  if (mode != TCascadeMode::Internal) {
    if (FStepAsk.Request == TRelayRequest::Start) unstarted = TRelayEnd::Manual;
    FRelay.End(TRelayEnd::Manual);
  }

  if (mode == TCascadeMode::Simple) {
    // Out of the loop: nothing to carry on from.
    FLaw.Manual();
    FOutput = FInletDemand;
    FActive = false;
    FLimit = 0;
    FContributions = {};
  } else {
    double setpoint = mode == TCascadeMode::Cascade ? frame.Output : FSetpoint;
    setpoint = std::clamp(setpoint, ValveClosed, ValveOpen);
    FSetpoint = setpoint;
    const double e = setpoint - FMeasurement;
    // Into cascade or internal: the law continues from V1's demand, so the valve does not move.
    if (FLastMode == TCascadeMode::Simple) FLaw.Preset(FInletDemand, e, 0, t.Kp, t.Ki, t.Kd, dt);

    bool resume = false;
    if (mode == TCascadeMode::Internal) {
      if (FStepAsk.Request == TRelayRequest::Start) {
        // The test swings around the mean of recent outputs, which noise disturbs less than the
        // latest output alone.
        const double u0 = FOutputs.Empty() ? FOutput : FOutputs.Mean();
        refusal = CheckRelayStart(FStepAsk.D, u0, FOutput);
        if (refusal == TRelayRefusal::None) {
          FRelay.Start(u0, RelaySwing(FStepAsk.D, u0), FStepAsk.H, 1, e);
          FRelayConditions = process.StepConditions(true);
        } else {
          unstarted = TRelayEnd::Operator;
        }
      }
      // Read after a start and before each way of ending, so a test that a stop, a changed
      // condition or its own step finishes is noticed below in the same step.
      const bool wasActive = FRelay.Active();
      if (FStepAsk.Request == TRelayRequest::Stop) FRelay.End(FStepAsk.StopReason);
      if (FRelay.Active()) {
        change = CompareConditions(FRelayConditions, process.StepConditions(true));
        if (change != TLabChange::None) {
          FRelay.End(TRelayEnd::Operator);
          // Cycles measured under two different plant conditions must not be used together, so the
          // test's data goes too.
          FRelay.Discard();
        }
      }
      if (FRelay.Active()) FOutput = FRelay.Step(e, FMeasurement, frame.Level, dt);
      resume = wasActive && !FRelay.Active();
    }

    if (FRelay.Active()) {
      FLaw.Relay(e, FMeasurement);
      FContributions = {};
      frame.LabTest = true;
    } else {
      if (resume) {
        const double slope = LimitContribution(FRelay.ErrorSlope(dt), t.Kd);
        // The PID resumes from the centre of the swing, not from whichever extreme the relay last
        // held, and the bounded error slope starts its derivative part.
        FLaw.Preset(FRelay.U0(), e, slope, t.Kp, t.Ki, t.Kd, dt);
      }
      const TPidInput input{setpoint, FMeasurement, t.Kp, t.Ki, t.Kd, dt, true};
      const TPidResult law = FLaw.Step(FStepCommands.Options, input);
      FOutput = law.Output;
      FContributions = law.Contributions;
    }
    FOutputs.Add(FOutput);
    FLimit = FOutput >= ValveOpen - Epsilon ? 1 : (FOutput <= ValveClosed + Epsilon ? -1 : 0);
    FActive = true;
    frame.FlowDrives = true;
    frame.FlowOutput = FOutput;
  }
  FLastMode = mode;

  // The lock is taken only now, so commands never wait for the computation. Just the outcomes that
  // occurred are written; earlier ones stand until the next `StartRelay`.
  Guard guard(FLock);
  if (unstarted != TRelayEnd::None) FRelayUnstarted = unstarted;
  if (refusal != TRelayRefusal::None) FRelayRefusal = refusal;
  if (change != TLabChange::None) FRelayChange = change;
  PublishLocked();
}

void TFlowLoop::PublishLocked() {
  FPublished.Mode = FLastMode;
  FPublished.Measurement = FMeasurement;
  FPublished.Setpoint = FSetpoint;
  FPublished.Output = FOutput;
  FPublished.Tuning = FStepCommands.Tuning;
  FPublished.Options = FStepCommands.Options;
  TRelayStatus& status = FRelayStatus;
  status.Active = FRelay.Active();
  // Read from the live asks, so a start given while this step was computing still shows as
  // pending.
  status.Pending = FAsk.Request == TRelayRequest::Start;
  // A request that never became a test takes precedence, since the relay's own reason may come
  // from an earlier test.
  status.End = FRelayUnstarted != TRelayEnd::None ? FRelayUnstarted : FRelay.EndReason();
  status.U0 = FRelay.U0();
  status.D = FRelay.D();
  status.H = FRelay.H();
  status.Elapsed = FRelay.Elapsed();
  status.CycleCount = FRelay.CycleCount();
  status.Cycles = FRelay.NewestCycles(status.KeptCount);
  status.Refusal = FRelayRefusal;
  status.Change = FRelayChange;
}

void TFlowLoop::Describe(TStepSnapshot& snapshot) const {
  TFlowSnapshot& flow = snapshot.Flow;
  flow.Mode = FLastMode;
  flow.Active = FActive;
  flow.Measurement = FMeasurement;
  flow.Flow = FFlow;
  flow.Setpoint = FSetpoint;
  // Out of the loop the output tracks the valve, as a controller's faceplate shows it.
  flow.Output = FActive ? FOutput : snapshot.Tank.Demands[0];
  flow.Pid = FContributions;
  flow.Tuning = FStepCommands.Tuning;
  flow.Options = FStepCommands.Options;
  // Added to the count already there, so flow settings raise the snapshot's single figure as well.
  snapshot.Settings += FStepCommands.Settings;
}

}  // namespace vasorel
