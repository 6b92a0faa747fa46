/*
 * Runs the control loop's steps on a timer: each tick asks the pace how many steps are due, and
 * each step takes the process's reading through the level controller and back to the process, with
 * registered parts called at fixed stages between. A frame local to the step carries its data, and
 * a snapshot made from it is stored and then sent. The other methods hand a command or a question
 * to the member that owns the matter. Those that touch two members keep one rule: a cascade goes
 * with V1 as the driven valve and never with an external controller.
 */
#include "control/controlloop.h"

#include <algorithm>

#include "control/loopsetup.h"
#include "control/stopwatch.h"

namespace vasorel {

TControlLoop::TControlLoop(const TLoopSetup& setup)
    : FCycle(setup.Cycle),
      FProcess(setup.Cycle, setup.Plant, setup.SetpointLagK, setup.ProcessAtBuild),
      FController(setup.Cycle),
      FFlow(setup.Cycle),
      FClock(setup.TickSource),
      FPublisher(setup.StepSink, setup.StepReceiver, setup.TickSink, setup.TickReceiver),
      FTimer(setup.Cycle, setup.Driver) {
  // Set before the timer can start: SetTimerActive is what starts it.
  FTimer.SetWakeHook(setup.WakeHook, setup.WakeContext);
  // The flow loop's parts come first at their stages: the chain's inner controller right after
  // the level controller, its transmitter right after the process's read.
  FParts[static_cast<std::size_t>(TStage::Measure)].push_back(&FFlow.MeasurePart());
  // AddPart appends, so a part added later to this stage runs after the flow controller and finds
  // its work done.
  FParts[static_cast<std::size_t>(TStage::Control)].push_back(&FFlow.ControlPart());
}

// The timer calls back through a bare pointer to this object, so it is stopped before any member
// goes.
TControlLoop::~TControlLoop() { SetTimerActive(false); }

// Readies the members for a new run but starts nothing: the running flag and the timer have their
// own calls, and a step needs both.
void TControlLoop::BeginRun() {
  FProcess.BeginRun();
  FPublisher.BeginRun();
  FController.BeginRun();
  FFlow.BeginRun();
  FPace.Restart();
}

void TControlLoop::OpenLoopClock() { FClock.Open(); }

void TControlLoop::SetTimerActive(bool Active) { FTimer.SetActive(Active, &TControlLoop::TimerEntry, this); }

bool TControlLoop::TimerStarted() const { return FTimer.Started(); }

THRTimer TControlLoop::HRTimer() const { return FTimer.Record(); }

void TControlLoop::SetTimerDriver(TTimerDriver driver) { FTimer.SetDriver(driver); }

TTimerDriver TControlLoop::TimerDriver() const { return FTimer.Driver(); }

// Read again at the start of each step, so clearing it in the middle of a tick turns the remaining
// steps into no-ops; a step already past that check finishes.
void TControlLoop::SetRunning(bool running) { FRunning.store(running); }

bool TControlLoop::Running() const { return FRunning.load(); }

void TControlLoop::ClearOutputs() { FController.ClearOutputs(); }

void TControlLoop::EmptyTank() { FProcess.EmptyTank(); }

void TControlLoop::SetSetpoint(double request) { FProcess.SetSetpoint(request); }

void TControlLoop::SetDemand(TValveId valve, double demand) { FProcess.SetDemand(valve, demand); }

void TControlLoop::SetNoise(double amplitude) { FProcess.SetNoise(amplitude); }

bool TControlLoop::SetPlantEntry(const TPlantEntry& entry) { return FProcess.SetPlantEntry(entry); }

void TControlLoop::SetPlant(const TPlant& plant) { FProcess.SetPlant(plant); }

TPlant TControlLoop::Plant() const { return FProcess.Plant(); }

TPlantConstants TControlLoop::PlantConstants() const { return FProcess.PlantConstants(); }

void TControlLoop::SetProcess(const TProcessStart& start) { FProcess.SetStart(start); }

void TControlLoop::SetSetpointLag(double k) { FProcess.SetSetpointLag(k); }

// A process already there is kept with its state. Until there is one, steps return without doing
// anything.
void TControlLoop::CreateProcess() {
  if (!FProcess.Present()) FProcess.Create();
}

TProcessState TControlLoop::Process() const { return FProcess.State(); }

void TControlLoop::SetTransportDelay(double seconds) { FProcess.SetTransportDelay(seconds); }

double TControlLoop::TransportDelay() const { return FProcess.TransportDelay(); }

void TControlLoop::SetValveSettings(TValveId valve, const TValveSettings& settings) {
  FProcess.SetValveSettings(valve, settings);
}

TValveSettings TControlLoop::ValveSettings(TValveId valve) const { return FProcess.ValveSettings(valve); }

std::uint32_t TControlLoop::ActivateFault(TFaultKind kind, double value, double seconds) {
  return FProcess.ActivateFault(kind, value, seconds);
}

bool TControlLoop::RemoveFault(std::uint32_t id) { return FProcess.RemoveFault(id); }

void TControlLoop::PlanFaults(std::span<const TPlannedFault> faults, std::uint64_t seed) {
  FProcess.PlanFaults(faults, seed);
}

void TControlLoop::ClearFaults() { FProcess.ClearFaults(); }

void TControlLoop::CopyValvePlot(TValvePlot& into) const { FProcess.CopyValvePlot(into); }

void TControlLoop::SetSupplyPressure(double pressure) { FProcess.SetSupplyPressure(pressure); }

double TControlLoop::SupplyPressure() const { return FProcess.SupplyPressure(); }

// Gives the reason to show the student, or an empty text when the mode may be taken. Simple is
// granted first, so leaving a cascade is never refused. The texts are literals, so the view stays
// valid after the call.
std::string_view TControlLoop::CascadeRefusal(TCascadeMode mode) const {
  if (mode == TCascadeMode::Simple) return {};
  if (FController.Mode() == TControlMode::External) {
    return "Con «Control externo» el controlador de fuera mueve la válvula: vuelva a manual o automático antes "
           "de pasar a cascada o al lazo interno.";
  }
  if (!FController.ChargeDriven()) {
    return "La cascada mueve V1: elija V1 (carga) como válvula del controlador antes de pasar a cascada o al "
           "lazo interno.";
  }
  return {};
}

// On false the flow loop keeps the mode it had; CascadeRefusal gives the reason.
bool TControlLoop::SetCascadeMode(TCascadeMode mode) {
  if (!CascadeRefusal(mode).empty()) return false;
  FFlow.SetMode(mode);
  return true;
}

TCascadeMode TControlLoop::CascadeMode() const { return FFlow.Mode(); }

void TControlLoop::SetFlowSetpoint(double percent) { FFlow.SetSetpoint(percent); }

void TControlLoop::ApplyFlowTuning(const TAppliedTuning& tuning) { FFlow.ApplyTuning(tuning); }

void TControlLoop::ApplyFlowTuningBumpless(const TAppliedTuning& tuning) { FFlow.ApplyTuningBumpless(tuning); }

TAppliedTuning TControlLoop::FlowTuning() const { return FFlow.AppliedTuning(); }

void TControlLoop::SetFlowPidOptions(const TPidOptions& options) { FFlow.SetPidOptions(options); }

TPidOptions TControlLoop::FlowPidOptions() const { return FFlow.PidOptions(); }

void TControlLoop::ResetFlowPid() { FFlow.ResetPid(); }

TFlowState TControlLoop::Flow() const { return FFlow.State(); }

void TControlLoop::SetFlowNoiseSeed(std::uint64_t seed) { FFlow.SetNoiseSeed(seed); }

void TControlLoop::StartFlowRelay(double d, double h) { FFlow.StartRelay(d, h); }

void TControlLoop::StopFlowRelay(TRelayEnd reason) { FFlow.StopRelay(reason); }

void TControlLoop::AbandonFlowRelay(TRelayEnd reason) { FFlow.AbandonRelay(reason); }

TRelayStatus TControlLoop::FlowRelayStatus() const { return FFlow.RelayStatus(); }

void TControlLoop::SetAutomatic(bool automatic) { FController.SetAutomatic(automatic); }

void TControlLoop::SetMode(TControlMode mode) {
  // The outside controller takes the valve itself: out of any cascade.
  if (mode == TControlMode::External) FFlow.SetMode(TCascadeMode::Simple);
  // Last, so that External never stands beside a cascade, the pair CascadeRefusal turns down.
  FController.SetMode(mode);
}

TControlMode TControlLoop::Mode() const { return FController.Mode(); }

void TControlLoop::SetDrivenValve(bool charge) {
  // A cascade drives V1 only: the outlet is the simple loop's.
  if (!charge) FFlow.SetMode(TCascadeMode::Simple);
  // Choosing V1 leaves the cascade mode as it is; it does not enter one.
  FController.SetDrivenValve(charge);
}

void TControlLoop::ApplyTuning(const TAppliedTuning& tuning) { FController.ApplyTuning(tuning); }

void TControlLoop::ApplyTuningBumpless(const TAppliedTuning& tuning) { FController.ApplyTuningBumpless(tuning); }

void TControlLoop::ResetPid() { FController.ResetPid(); }

// The error goes with the opening, both its terms taken from one copy of the process's state so
// they belong to the same moment: a setpoint of 60 and a load of 45 give 15.
void TControlLoop::PresetOutput(double opening) {
  const TProcessState process = FProcess.State();
  FController.PresetOutput(opening, process.Setpoint - process.Tank.PercMeasLoad);
}

void TControlLoop::SetPidOptions(const TPidOptions& options) { FController.SetPidOptions(options); }

TPidOptions TControlLoop::PidOptions() const { return FController.PidOptions(); }

TTuning TControlLoop::Tuning() const {
  const TAppliedTuning tuning = FController.AppliedTuning();
  return {tuning.Kp, tuning.TI, tuning.TD};
}

TAppliedTuning TControlLoop::AppliedTuning() const { return FController.AppliedTuning(); }

TControllerState TControlLoop::Controller() const { return FController.State(); }

void TControlLoop::SetController(const TControllerState& state) { FController.SetState(state); }

// The process, the flow loop and the pace keep their state; only the level controller and the loop
// clock are cleared.
void TControlLoop::ClearState() {
  FController.ClearState();
  FClock.Clear();
}

void TControlLoop::StartRelay(double d, double h) { FController.StartRelay(d, h); }

void TControlLoop::StopRelay(TRelayEnd reason) { FController.StopRelay(reason); }

void TControlLoop::AbandonRelay(TRelayEnd reason) { FController.AbandonRelay(reason); }

TRelayStatus TControlLoop::RelayStatus() const { return FController.RelayStatus(); }

double TControlLoop::OutputMean() const { return FController.OutputMean(); }

TLabConditions TControlLoop::LabConditions() const {
  // A controller of ours (the flow controller too) or an outside one drives the valve: a step test cannot.
  TLabConditions conditions{FProcess.DelayCycles(), FController.ChargeDriven(),
                            FController.Mode() != TControlMode::Manual || FFlow.Mode() != TCascadeMode::Simple,
                            FProcess.Plant()};
  // Fixes the order of the conditions' valves: index 0 is V1 and index 3 is V4.
  const TValveId valves[] = {TValveId::V1, TValveId::V2, TValveId::V3, TValveId::V4};
  for (std::size_t v = 0; v < conditions.Valves.size(); ++v) conditions.Valves[v] = FProcess.ValveSettings(valves[v]);
  return conditions;
}

void TControlLoop::SetSpeed(int speed) { FPace.SetSpeed(speed); }

int TControlLoop::Speed() const { return FPace.Speed(); }

void TControlLoop::SetPaused(bool paused) { FPace.SetPaused(paused); }

bool TControlLoop::Paused() const { return FPace.Paused(); }

// Only asks the pace for a refresh's worth of steps; they are run by TimerTick, from the count
// BeginTick gives.
void TControlLoop::StepOneRefresh() { FPace.StepOneRefresh(StepsPerRefresh); }

std::uint64_t TControlLoop::StepsBehind() const { return FPace.StepsBehind(); }

// The same number the next step will put in its frame, so a command given under the hold can be
// tied to the step that first sees it.
std::uint64_t TControlLoop::TCommandHold::Step() const { return FLoop.FPublisher.NextStep(); }

// Steps wait at the gate while the hold lasts, so commands given under one hold all land between
// the same two steps.
TControlLoop::TCommandHold TControlLoop::HoldSteps() { return TCommandHold(*this, FGate); }

// Removing first keeps a part registered once, at one stage; adding it again moves it to the end.
// The loop keeps a bare pointer, so the owner must remove the part before destroying it. Not to be
// called from a part's own Step, since RunStage is then walking these lists.
void TControlLoop::AddPart(TStage stage, TStepPart& part) {
  RemovePart(part);
  FParts[static_cast<std::size_t>(stage)].push_back(&part);
}

void TControlLoop::RemovePart(TStepPart& part) {
  for (std::vector<TStepPart*>& parts : FParts) std::erase(parts, &part);
}

TStepSnapshot TControlLoop::LastSnapshot() const { return FPublisher.LastSnapshot(); }

// One number to compare with an earlier reading: a change counted by any of the three shows in the
// sum.
std::uint32_t TControlLoop::SettingsChanges() const {
  return FController.SettingsChanges() + FProcess.SettingsChanges() + FFlow.SettingsChanges();
}

std::uint32_t TControlLoop::UsedCycle() const { return FClock.UsedCycle(); }

double TControlLoop::UsedTime() const { return FClock.UsedTime(); }

TLoopClockState TControlLoop::LoopClock() const { return FClock.State(); }

void TControlLoop::SetLoopClock(const TLoopClockState& state) { FClock.SetState(state); }

void TControlLoop::TimerEntry(void* self) { static_cast<TControlLoop*>(self)->TimerTick(); }

// A tick may run no step, one or several. With 4 due, the callback runs four times and the tick is
// told once, with 4; it is told with 0 too.
void TControlLoop::TimerTick() {
  const TPace::TTick tick = FPace.BeginTick();
  for (std::uint32_t i = 0; i < tick.Steps; ++i) HRTimerCallback();
  FPublisher.TellTick(tick.Steps, tick.Owed);
  // A paused tick, or one whose run has been stopped meanwhile, is not closed with the pace, and
  // the clock is not ticked for it.
  if (tick.Paused || !FRunning.load()) return;
  FPace.EndTick(tick, FClock.Tick(), FCycle.Interval);
}

void TControlLoop::HRTimerCallback() {
  if (!FRunning.load() || !FTimer.Started() || !FProcess.Present()) return;
  // The commands held outside land before this step or after it, never inside.
  std::unique_lock gate(FGate);
  // The frame lives for this step only; what must last until the next one is kept by the members
  // and the parts. Its number is read with the gate held, so it agrees with what a hold reports.
  TStepFrame frame;
  frame.Process = &FProcess;
  frame.Step = FPublisher.NextStep();
  frame.DeltaT = FCycle.DeltaT();
  // Moves planned for this step are made before the plant advances, so the step's snapshot shows them.
  if (!RunStage(TStage::Schedule, frame)) {
    // The step is dropped whole: the process is neither read nor written, and nothing is recorded,
    // counted or sent. The gate opens on return.
    FPublisher.EndRun();
    return;
  }
  // Timed from here, so the planned moves do not count in the step's cost.
  PerfStart();
  FProcess.Read(frame);
  RunStage(TStage::Measure, frame);
  FController.Step(frame);
  RunStage(TStage::Control, frame);
  // After the Control stage, so both the level controller and the flow controller have had their
  // turn before the process takes the result.
  FProcess.Write(frame);
  RunStage(TStage::Observe, frame);
  // Recorded after Observe, so what those parts leave in the frame's copied fields reaches the
  // snapshot.
  const TStepMessage message = Record(frame);
  FPublisher.Store(message.Snapshot);
  // Points at a local: a part at Publish that needs the snapshot later must copy it.
  frame.Snapshot = &message.Snapshot;
  RunStage(TStage::Publish, frame);
  gate.unlock();
  PerfStop();
  FClock.Count(PerfElapsedMs);
  // Sent with the gate open and the timing stopped, so the sending neither holds up waiting
  // commands nor counts as the step's time.
  FPublisher.Send(message);
}

// Parts run in the order they were added, and the first to set EndRun keeps the rest of the stage
// from running. Only the Schedule stage's result is acted on, so a part that means to end the run
// does it there.
bool TControlLoop::RunStage(TStage stage, TStepFrame& frame) {
  for (TStepPart* part : FParts[static_cast<std::size_t>(stage)]) {
    part->Step(frame);
    if (frame.EndRun) return false;
  }
  return true;
}

// The frame gives what passed through this step, and the three Describe calls add what the members
// hold themselves. Called with the gate held, so no held command can change a member between them.
TStepMessage TControlLoop::Record(const TStepFrame& frame) const {
  TStepMessage message;
  message.TrendCode = frame.TrendCode;
  TStepSnapshot& snapshot = message.Snapshot;
  snapshot.Step = frame.Step;
  snapshot.SpVal = frame.Setpoint;
  snapshot.SpRequest = frame.SetpointRequest;
  snapshot.InVal = frame.Measurement;
  snapshot.OuVal = frame.Output;
  snapshot.Automatic = frame.Automatic;
  snapshot.External = frame.External;
  snapshot.Watch = frame.Watch;
  snapshot.ChargeDriven = frame.ChargeDriven;
  snapshot.Pid = frame.Contributions;
  snapshot.LabTest = frame.LabTest;
  snapshot.Cycle = FCycle;
  FController.Describe(snapshot);
  FProcess.Describe(snapshot);
  FFlow.Describe(snapshot);
  return message;
}

}  // namespace vasorel
