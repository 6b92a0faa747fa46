/*
 * Computes the level loop's output in each step and takes its commands under a lock. Commands
 * change FCommands, FMemory or the relay request; Step copies them in CopyIn, works on FStep and
 * FStepCommands without the lock, and CopyOut stores the memory and publishes the relay's status.
 * In automatic the output comes from the PID law, the relay or, in internal mode, the flow
 * setpoint; otherwise it is read back from the actuator. After external mode, a relay test or a
 * change of cascade structure, the law is preset to a chosen output so that control resumes from
 * there.
 */
#include "control/levelcontroller.h"

#include <stdexcept>
#include <string>

namespace vasorel {

namespace {

using Guard = std::lock_guard<std::mutex>;

// A change of ErrTotal from one automatic step to the next beyond this lights the rising or
// falling LED.
constexpr double TrendBand = 0.1;

}  // namespace

TLevelController::TLevelController(const TCycle& cycle) : FCycle(cycle), FOutputs(cycle.Rate) {}

// Resets the law even when the mode stays the same, unlike SetMode, and always leaves external
// mode.
void TLevelController::SetAutomatic(bool automatic) {
  Guard guard(FCriticalSection1);
  FCommands.Automatic = automatic;
  FCommands.External = false;
  FMemory.Law.Reset();
  FMemory.ErrPro = 0;
  FMemory.Period = {};
}

bool TLevelController::Automatic() const {
  Guard guard(FCriticalSection1);
  return FCommands.Automatic;
}

void TLevelController::SetMode(TControlMode mode) {
  Guard guard(FCriticalSection1);
  const bool fromExternal = FCommands.External;
  const TControlMode before =
      fromExternal ? TControlMode::External : (FCommands.Automatic ? TControlMode::Automatic : TControlMode::Manual);
  // Asking again for the present mode must not wipe the integral of a running loop.
  if (mode == before) return;
  FCommands.Automatic = mode == TControlMode::Automatic;
  FCommands.External = mode == TControlMode::External;
  // From «Control externo» into automatic the step presets the law instead.
  if (mode == TControlMode::Automatic && fromExternal) return;
  FMemory.Law.Reset();
  FMemory.ErrPro = 0;
  FMemory.Period = {};
}

TControlMode TLevelController::Mode() const {
  Guard guard(FCriticalSection1);
  if (FCommands.External) return TControlMode::External;
  return FCommands.Automatic ? TControlMode::Automatic : TControlMode::Manual;
}

void TLevelController::SetDrivenValve(bool charge) {
  Guard guard(FCriticalSection1);
  FCommands.ChargeDriven = charge;
}

bool TLevelController::ChargeDriven() const {
  Guard guard(FCriticalSection1);
  return FCommands.ChargeDriven;
}

void TLevelController::ApplyTuning(const TAppliedTuning& tuning) {
  Guard guard(FCriticalSection1);
  FCommands.Tuning = tuning;
  // The error stored under the old tuning is dropped, while the integral sum is left as it is.
  FMemory.Law.ForgetPreviousError();
  ++FCommands.Settings;
}

void TLevelController::ApplyTuningBumpless(const TAppliedTuning& tuning) {
  Guard guard(FCriticalSection1);
  // Needs the old Ki, so it must run before the new tuning overwrites it.
  FMemory.Law.RescaleIntegral(FCommands.Tuning.Ki, tuning.Ki, FCycle.DeltaT());
  FCommands.Tuning = tuning;
  ++FCommands.Settings;
}

TAppliedTuning TLevelController::AppliedTuning() const {
  Guard guard(FCriticalSection1);
  return FCommands.Tuning;
}

void TLevelController::ResetPid() {
  Guard guard(FCriticalSection1);
  FMemory.Law.Reset();
  FMemory.ErrPro = 0;
  FMemory.Period = {};
}

void TLevelController::PresetOutput(double opening, double error) {
  Guard guard(FCriticalSection1);
  const TAppliedTuning& t = FCommands.Tuning;
  // The law's output is signed by the driven valve: an opening of 40 is preset as 40 for V1 but as
  // -40 for V2.
  FMemory.Law.Preset(FCommands.ChargeDriven ? opening : -opening, error, 0, t.Kp, t.Ki, t.Kd, FCycle.DeltaT());
}

void TLevelController::SetPidOptions(const TPidOptions& options) {
  const std::string error = PidOptionsError(options);
  // Thrown before the lock is taken and before anything is stored, so refused options leave the
  // old ones in force.
  if (!error.empty()) throw std::invalid_argument(error);
  Guard guard(FCriticalSection1);
  // Counts real changes only, whereas applying a tuning counts even when its values are the same.
  if (options != FCommands.Options) ++FCommands.Settings;
  FCommands.Options = options;
}

TPidOptions TLevelController::PidOptions() const {
  Guard guard(FCriticalSection1);
  return FCommands.Options;
}

std::uint32_t TLevelController::SettingsChanges() const {
  Guard guard(FCriticalSection1);
  return FCommands.Settings;
}

TControllerState TLevelController::State() const {
  Guard guard(FCriticalSection1);
  const TAppliedTuning& t = FCommands.Tuning;
  const TMemory& m = FMemory;
  const TPidMemory& law = m.Law.Memory();
  return {.Kp = t.Kp,
          .Ki = t.Ki,
          .Kd = t.Kd,
          .TI = t.TI,
          .TD = t.TD,
          .SpVal = m.SpVal,
          .InVal = m.InVal,
          .OuVal = m.OuVal,
          .Auto = FCommands.Automatic,
          .ErrToUp = m.Period.ErrToUp,
          .ErrPer = m.Period.ErrPer,
          .ErrPerMax = m.Period.ErrPerMax,
          .ErrCurBak = law.ErrCurBak,
          .ActIsCharge = FCommands.ChargeDriven,
          .ErrPro = m.ErrPro,
          .ErrInt = law.ErrInt,
          .ErrDer = law.ErrDer,
          .ErrTotal = m.ErrTotal,
          .ErrTotalBak = m.ErrTotalBak,
          .External = FCommands.External};
}

void TLevelController::SetState(const TControllerState& s) {
  Guard guard(FCriticalSection1);
  FCommands.Tuning = {s.Kp, s.Ki, s.Kd, s.TI, s.TD};
  FCommands.Automatic = s.Auto;
  // Automatic wins when a state carries both flags, which keeps the two from ever being set
  // together in FCommands.
  FCommands.External = s.External && !s.Auto;
  FCommands.ChargeDriven = s.ActIsCharge;
  TMemory& m = FMemory;
  m.Law.SetMemory(s.ErrInt, s.ErrCurBak, s.ErrDer);
  m.Period = {s.ErrToUp, s.ErrPer, s.ErrPerMax};
  m.ErrPro = s.ErrPro;
  m.ErrTotal = s.ErrTotal;
  m.ErrTotalBak = s.ErrTotalBak;
  m.SpVal = s.SpVal;
  m.InVal = s.InVal;
  m.OuVal = s.OuVal;
}

// The options, the driven valve and the settings count keep their values; only the tuning, the
// mode and the memory are cleared.
void TLevelController::ClearState() {
  Guard guard(FCriticalSection1);
  FCommands.Tuning = {};
  FCommands.Automatic = false;
  FCommands.External = false;
  FMemory = {};
}

// The law's integral and previous error stay. OuVal is more than a reading: DriveRelay takes it as
// the last output when a test starts.
void TLevelController::ClearOutputs() {
  Guard guard(FCriticalSection1);
  FMemory.SpVal = 0;
  FMemory.InVal = 0;
  FMemory.OuVal = 0;
}

void TLevelController::BeginRun() {
  {
    Guard guard(FCriticalSection1);
    FMemory.Law.NewRun();
    // A change of mode between two runs is no change within one.
    FMemory.LastMode = FCommands.External    ? TControlMode::External
                       : FCommands.Automatic ? TControlMode::Automatic
                                             : TControlMode::Manual;
    // A run in cascade enters it at its first step, from where its actuator stands.
    FMemory.LastCascade = TCascadeMode::Simple;
  }
  // The step uses FOutputs without the lock, so no step may be running here. Once emptied, a relay
  // started at the first step centres on OuVal instead of a mean from the former run.
  FOutputs.Clear();
}

// Only files the request; the next step checks it and starts the relay. The former test's outcome
// is cleared here, so that it cannot be taken for this one's.
void TLevelController::StartRelay(double d, double h) {
  Guard guard(FCriticalSection1);
  FRelayRequest = TRelayRequest::Start;
  FRelayD = d;
  FRelayH = h;
  FRelayUnstarted = TRelayEnd::None;
  FRelayRefusal = TRelayRefusal::None;
  FRelayChange = TLabChange::None;
  FRelayStatus.Pending = true;
  FRelayStatus.End = TRelayEnd::None;
}

void TLevelController::StopRelay(TRelayEnd reason) {
  Guard guard(FCriticalSection1);
  if (FRelayStatus.Pending) {
    // Never started: nothing to resume from.
    FRelayRequest = TRelayRequest::None;
    FRelayUnstarted = reason;
    FRelayStatus.Pending = false;
    FRelayStatus.End = reason;
    return;
  }
  // A running relay is ended by the step, which can then hand over to the law in the same cycle.
  FRelayRequest = TRelayRequest::Stop;
  FRelayStopReason = reason;
}

// Ends the relay directly instead of filing a request, for when no further step will take one. The
// step works on FRelay without the lock, so none may be running during this call.
void TLevelController::AbandonRelay(TRelayEnd reason) {
  FRelay.End(reason);
  Guard guard(FCriticalSection1);
  if (FRelayRequest == TRelayRequest::Start) FRelayUnstarted = reason;
  FRelayRequest = TRelayRequest::None;
  PublishRelay();
}

TRelayStatus TLevelController::RelayStatus() const {
  Guard guard(FCriticalSection1);
  return FRelayStatus;
}

double TLevelController::OutputMean() const {
  Guard guard(FCriticalSection1);
  return FOutputMean;
}

// Fixes the mode and structure first, then ends a relay that no longer fits them, presets the law
// if its actuator changed, and only then computes the output. The order matters: each stage relies
// on the frame's flags as the one before left them.
void TLevelController::Step(TStepFrame& frame) {
  const TProcessView& process = *frame.Process;
  const TRelayAsk ask = CopyIn();
  frame.Automatic = FStepCommands.Automatic;
  frame.External = FStepCommands.External && !frame.Automatic;
  frame.ChargeDriven = FStepCommands.ChargeDriven;
  // A cascade drives V1 only, and never beside an outside controller.
  if (!frame.ChargeDriven || frame.External) frame.Cascade = TCascadeMode::Simple;
  // SetMode leaves LastMode alone, so comparing it with this step's mode is how the step notices
  // the change.
  const bool leftExternal = FStep.LastMode == TControlMode::External && !frame.External;
  // True only when crossing between simple and one of the other two modes. Going from cascade to
  // internal does not count, since the actuator is the flow controller's setpoint in both.
  const bool restructured = (FStep.LastCascade == TCascadeMode::Simple) != (frame.Cascade == TCascadeMode::Simple);
  TRelayNotes notes;
  if (restructured && FRelay.Active()) {
    // The relay's record spans two processes: the valve's and the flow loop's.
    FRelay.End(TRelayEnd::Operator);
    FRelay.Discard();
    notes.Change = TLabChange::DrivenValve;
  }
  if (frame.Automatic) {
    if (leftExternal) PresetFromValve(frame, process);
    // Both presets can apply, as when external mode is left straight into a cascade. This one
    // comes last, so the law ends up on the actuator it now has.
    if (restructured) PresetToActuator(frame, process);
    StepAutomatic(frame, process, ask, notes);
  } else {
    // External mode takes this path too: the law rests and the output follows what the actuator
    // reads.
    StepManual(frame, process);
    // Into manual from «Control externo»: the opening read back becomes the valve's demand.
    if (leftExternal) frame.WriteDemand = true;
  }
  FStep.LastMode = frame.External    ? TControlMode::External
                   : frame.Automatic ? TControlMode::Automatic
                                     : TControlMode::Manual;
  FStep.LastCascade = frame.Cascade;
  // Added after the relay's start has been decided, so a test starting in this step centres on
  // earlier outputs only.
  FOutputs.Add(frame.Output);
  frame.Contributions.Output = frame.Output;
  // Combined with the flag already in the frame, so that another test's claim is not erased.
  frame.LabTest = frame.LabTest || FRelay.Active();
  CopyOut(frame, ask, notes);
}

void TLevelController::Describe(TStepSnapshot& snapshot) const {
  snapshot.ErrPerMax = FStep.Period.ErrPerMax;
  snapshot.Tuning = FStepCommands.Tuning;
  snapshot.Options = FStepCommands.Options;
  // Added rather than assigned, so that counts already in the snapshot are kept.
  snapshot.Settings += FStepCommands.Settings;
}

// Takes commands, memory and relay request under a single lock, so the step sees one consistent
// set.
TLevelController::TRelayAsk TLevelController::CopyIn() {
  Guard guard(FCriticalSection1);
  FStepCommands = FCommands;
  FStep = FMemory;
  const TRelayAsk ask{FRelayRequest, FRelayD, FRelayH, FRelayStopReason};
  // Cleared once taken, so a request is acted on in one step only.
  FRelayRequest = TRelayRequest::None;
  return ask;
}

void TLevelController::CopyOut(const TStepFrame& frame, const TRelayAsk& ask, const TRelayNotes& notes) {
  FStep.SpVal = frame.Setpoint;
  FStep.InVal = frame.Measurement;
  FStep.OuVal = frame.Output;
  Guard guard(FCriticalSection1);
  FMemory = FStep;
  // A relay test cannot start in manual mode.
  if (ask.Request == TRelayRequest::Start && !frame.Automatic) FRelayUnstarted = TRelayEnd::Manual;
  // The step noted the refusal without the lock; it is recorded here as an end, because the test
  // never ran.
  if (notes.Refusal != TRelayRefusal::None) {
    FRelayUnstarted = TRelayEnd::Operator;
    FRelayRefusal = notes.Refusal;
  }
  // Written only when there is a change, so the reason for a cancelled test stays readable until
  // StartRelay clears it.
  if (notes.Change != TLabChange::None) FRelayChange = notes.Change;
  FOutputMean = FOutputs.Mean();
  PublishRelay();
}

void TLevelController::StepAutomatic(TStepFrame& frame, const TProcessView& process, const TRelayAsk& ask,
                                     TRelayNotes& notes) {
  const double e = frame.Setpoint - frame.Measurement;
  if (frame.Cascade == TCascadeMode::Internal) {
    // The outer loop is out of the loop: no relay test goes on on it.
    FRelay.End(TRelayEnd::Manual);
    FStep.ErrPro = e;
    TrackFlowSetpoint(frame);
    frame.TrendCode = TrendCode();
    frame.WriteDemand = false;
    return;
  }
  // Comes before the law, because the relay may end in this very step; the law then runs at once
  // and the cycle still gets an output.
  const bool resume = DriveRelay(frame, process, ask, e, notes);
  if (FRelay.Active()) {
    FStep.ErrPro = e;
    FStep.Law.Relay(e, frame.Measurement);
    // TrendCode compares ErrTotal, so the relay's output stands in for the law's while the law is
    // idle.
    FStep.ErrTotal = frame.Output;
    frame.Contributions = {};
  } else {
    if (resume) HandBack(process, notes.Change, e);
    RunLaw(frame, process);
  }
  FStep.Period.Count(e, FCycle.Interval);
  frame.TrendCode = TrendCode();
  // In a cascade the flow controller writes V1.
  frame.WriteDemand = frame.Cascade == TCascadeMode::Simple;
}

void TLevelController::StepManual(TStepFrame& frame, const TProcessView& process) {
  // The operator drives the valve; the controller forgets its integral and previous error, and a
  // relay test cannot go on.
  FRelay.End(TRelayEnd::Manual);
  FStep.Law.Manual();
  FStep.ErrPro = 0;
  // In a cascade its actuator is the flow controller's setpoint, which the operator sets.
  frame.Output = frame.Cascade != TCascadeMode::Simple ? frame.FlowSetpoint : process.Opening(frame.ChargeDriven);
  frame.Contributions = {};
  frame.TrendCode = TrendSteady;
  // The output was just read from the actuator, so there is nothing to write back. Step overrides
  // this in the one cycle that leaves external mode.
  frame.WriteDemand = false;
}

// Starts the law from the opening the outside controller left, with a zero slope as the
// derivative's memory.
void TLevelController::PresetFromValve(const TStepFrame& frame, const TProcessView& process) {
  const bool charge = frame.ChargeDriven;
  const double opening = process.Opening(charge);
  const TAppliedTuning& t = FStepCommands.Tuning;
  FStep.Law.Preset(charge ? opening : -opening, frame.Setpoint - frame.Measurement, 0, t.Kp, t.Ki, t.Kd,
                   FCycle.DeltaT());
}

void TLevelController::PresetToActuator(const TStepFrame& frame, const TProcessView& process) {
  const bool charge = frame.ChargeDriven;
  double target;
  if (frame.Cascade != TCascadeMode::Simple) {
    target = frame.FlowSetpoint;
  } else {
    // Back on the valve: V1's demand as the flow controller left it.
    target = charge ? process.Inlet().Demand : process.Opening(false);
  }
  const TAppliedTuning& t = FStepCommands.Tuning;
  FStep.Law.Preset(charge ? target : -target, frame.Setpoint - frame.Measurement, 0, t.Kp, t.Ki, t.Kd, FCycle.DeltaT());
}

// Repeated in each step of internal mode, because the return to cascade does not count as
// restructured and gets no preset of its own. No sign is needed: a cascade exists only with V1
// driven.
void TLevelController::TrackFlowSetpoint(TStepFrame& frame) {
  const TAppliedTuning& t = FStepCommands.Tuning;
  const double target = frame.FlowSetpoint;
  FStep.Law.Preset(target, frame.Setpoint - frame.Measurement, 0, t.Kp, t.Ki, t.Kd, FCycle.DeltaT());
  FStep.ErrTotal = target;
  frame.Output = target;
  frame.Contributions = {};
}

bool TLevelController::DriveRelay(TStepFrame& frame, const TProcessView& process, const TRelayAsk& ask, double e,
                                  TRelayNotes& notes) {
  const bool charge = frame.ChargeDriven;
  // It swings around the output's recent mean: the instantaneous output carries the noise.
  if (ask.Request == TRelayRequest::Start) {
    const double lastOutput = FStep.OuVal;
    const double u0 = FOutputs.Empty() ? lastOutput : FOutputs.Mean();
    notes.Refusal = CheckRelayStart(ask.D, u0, lastOutput);
    if (notes.Refusal == TRelayRefusal::None) {
      FRelay.Start(u0, RelaySwing(ask.D, u0), ask.H, charge ? 1 : -1, e);
      // Kept as the reference for the whole test; every later step of it is compared with these
      // conditions.
      FRelayConditions = process.StepConditions(charge);
    }
  }
  // Read after a possible start and before anything that can end the relay, so that a stop, a
  // change or the relay's own end all make this method return true. A relay ended earlier by Step
  // is not seen here; PresetToActuator has already set the law for it.
  const bool wasActive = FRelay.Active();
  if (ask.Request == TRelayRequest::Stop) FRelay.End(ask.StopReason);
  if (FRelay.Active()) {
    // A record that spans two processes belongs to neither.
    notes.Change = CompareConditions(FRelayConditions, process.StepConditions(charge));
    if (notes.Change != TLabChange::None) {
      FRelay.End(TRelayEnd::Operator);
      FRelay.Discard();
    }
  }
  // The relay may finish in this call; RunLaw then replaces the output written here.
  if (FRelay.Active()) frame.Output = FRelay.Step(e, frame.Measurement, frame.Level, frame.DeltaT);
  return wasActive && !FRelay.Active();
}

void TLevelController::HandBack(const TProcessView& process, TLabChange change, double e) {
  // This very step gives u0 again (a new driven valve takes over from where it stands); the
  // derivative's memory set to the error's recent slope, so the step after does not jump either.
  const bool charge = FStepCommands.ChargeDriven;
  // U0 belongs to the valve under test, so it means nothing for a newly driven one, whose own
  // opening is used.
  const double opening = change == TLabChange::DrivenValve ? process.Opening(charge) : FRelay.U0();
  const TAppliedTuning& t = FStepCommands.Tuning;
  const double dt = FCycle.DeltaT();
  const double slope = LimitContribution(FRelay.ErrorSlope(dt), t.Kd);
  FStep.Law.Preset(charge ? opening : -opening, e, slope, t.Kp, t.Ki, t.Kd, dt);
}

void TLevelController::RunLaw(TStepFrame& frame, const TProcessView& process) {
  const TAppliedTuning& t = FStepCommands.Tuning;
  const TPidOptions& options = FStepCommands.Options;
  TPidInput input{frame.Setpoint, frame.Measurement, t.Kp, t.Ki, t.Kd, frame.DeltaT, frame.ChargeDriven};
  // The flow controller runs after this one in the step, so its limit is the one reached in the
  // step before.
  if (frame.Cascade == TCascadeMode::Cascade) input.DownstreamLimit = frame.FlowLimit;
  if (options.Feedforward) {
    const TFeedforward feedforward = process.Feedforward(frame.ChargeDriven);
    input.Feedforward = feedforward.Change;
    input.FeedforwardOutOfRange = !feedforward.InRange;
  }
  const TPidResult law = FStep.Law.Step(options, input);
  FStep.ErrPro = law.P;
  FStep.ErrTotal = law.ErrTotal;
  frame.Output = law.Output;
  frame.Contributions = law.Contributions;
}

// Call it once per step, as each call moves the reference. From 50, a total of 50.05 is steady and
// becomes the new reference, so a drift of 0.05 per step never shows, while a jump to 50.2 is
// rising.
std::int32_t TLevelController::TrendCode() {
  std::int32_t code = TrendSteady;
  if (FStep.ErrTotal > FStep.ErrTotalBak + TrendBand) {
    code = TrendRising;
  } else if (FStep.ErrTotal < FStep.ErrTotalBak - TrendBand) {
    code = TrendFalling;
  }
  FStep.ErrTotalBak = FStep.ErrTotal;
  return code;
}

// The caller must hold the lock, which is not taken here.
void TLevelController::PublishRelay() {
  TRelayStatus& status = FRelayStatus;
  status.Active = FRelay.Active();
  // Read from the request itself, so a start filed while a step was under way still shows as
  // pending.
  status.Pending = FRelayRequest == TRelayRequest::Start;
  // An end recorded for a test that never started outranks the relay's own, which would belong to
  // an earlier test.
  status.End = FRelayUnstarted != TRelayEnd::None ? FRelayUnstarted : FRelay.EndReason();
  status.U0 = FRelay.U0();
  status.D = FRelay.D();
  status.H = FRelay.H();
  status.Elapsed = FRelay.Elapsed();
  status.CycleCount = FRelay.CycleCount();
  status.Cycles = FRelay.NewestCycles(status.KeptCount);
  // The amplitude asked for, shown beside D because the relay runs on what RelaySwing made of it.
  status.RequestedD = FRelayD;
  status.Refusal = FRelayRefusal;
  status.Change = FRelayChange;
}

}  // namespace vasorel
