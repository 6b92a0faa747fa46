/*
 * Simulates the controlled process one cycle at a time. Read applies the faults, advances the
 * lagged setpoint and the tank, and puts level and delayed measurement in the step's frame; Write
 * takes the controllers' decision from that same frame, sets V1's or V2's demand and samples the
 * plot. Setters that reach the tank or the lag do nothing until Create has made them, while the
 * step's methods use both unchecked and so need Present() to hold. Dead time and settings count
 * are shared under FLock, the plot under FPlotLock.
 */
#include "control/process.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/capacitor.h"
#include "model/globals.h"

namespace vasorel {

TProcess::TProcess(const TCycle& cycle, const TPlant& plant, double lagK, bool present)
    : FCycleRate(cycle.Rate), FPlant(plant), FLagK(lagK) {
  // One sample is pushed every StepsPerRefresh steps, so this capacity spans ValvePlotSeconds: at
  // 100 cycles per second and a refresh every 5 steps it would be 300 · 100 / 5 = 6000 samples.
  FPlot.Samples = TValveTrace(static_cast<std::size_t>(ValvePlotSeconds * cycle.Rate / StepsPerRefresh));
  if (present) Create();
}

// Defined here because the header only forward-declares TCapac, and unique_ptr needs the complete
// type to delete it.
TProcess::~TProcess() = default;

// Builds from the plant and lag factor given to the constructor, so a second call would drop
// whatever was changed on the tank or the lag since.
void TProcess::Create() {
  FSetpoint = std::make_unique<TCapac>();
  FSetpoint->SetLevel(0);
  FSetpoint->SetAutoDischarge(false);
  FSetpoint->SetK(FLagK);
  FTank = std::make_unique<TTank>();
  ApplyPlant(*FTank, FPlant);
}

void TProcess::SetSetpoint(double request) {
  if (FSetpoint) FSetpoint->SetLevel(request);
}

void TProcess::SetDemand(TValveId valve, double demand) {
  if (!FTank) return;
  switch (valve) {
    case TValveId::V1:
      FTank->SetCharge(demand);
      break;
    case TValveId::V2:
      FTank->SetDischarge(demand);
      break;
    case TValveId::V3:
      FTank->SetDisturbCharge(demand);
      break;
    case TValveId::V4:
      FTank->SetDisturbDischarge(demand);
      break;
  }
}

void TProcess::SetNoise(double amplitude) {
  if (FTank) FTank->SetDisturbNoise(amplitude);
}

void TProcess::SetSupplyPressure(double pressure) {
  if (FTank) FTank->SetSupplyPressure(pressure);
}

double TProcess::SupplyPressure() const { return FTank ? FTank->SupplyPressure() : NominalSupplyPressure; }

// Validation comes before the tank check, so bad settings throw even when there is no tank.
// Settings equal to the present ones return early and leave the change count alone.
void TProcess::SetValveSettings(TValveId valve, const TValveSettings& settings) {
  if (const std::string error = ValveSettingsError(settings); !error.empty()) throw std::invalid_argument(error);
  if (!FTank) return;
  const auto index = static_cast<std::size_t>(valve);
  if (FTank->ValveSettings(index) == settings) return;
  FTank->SetValveSettings(index, settings);
  std::lock_guard lock(FLock);
  ++FSettings;
}

TValveSettings TProcess::ValveSettings(TValveId valve) const {
  return FTank ? FTank->ValveSettings(static_cast<std::size_t>(valve)) : TValveSettings{};
}

std::uint32_t TProcess::ActivateFault(TFaultKind kind, double value, double seconds) {
  if (const std::string error = FaultError({kind, 0, seconds, value}); !error.empty()) {
    throw std::invalid_argument(error);
  }
  return FFaults.Activate(kind, value, seconds);
}

bool TProcess::RemoveFault(std::uint32_t id) { return FFaults.Remove(id); }

// Every fault is checked before the board is touched, so one bad entry throws and leaves the
// existing plan as it was.
void TProcess::PlanFaults(std::span<const TPlannedFault> faults, std::uint64_t seed) {
  for (const TPlannedFault& fault : faults) {
    if (const std::string error = FaultError({fault.Kind, 0, UntilTheEnd, fault.Value}); !error.empty()) {
      throw std::invalid_argument(error);
    }
  }
  FFaults.Plan(faults, seed);
}

void TProcess::ClearFaults() { FFaults.Clear(); }

void TProcess::CopyValvePlot(TValvePlot& into) const {
  std::lock_guard lock(FPlotLock);
  into = FPlot;
}

void TProcess::BeginRun() {
  FTransmitter.Clear();
  FFaults.BeginRun();
  FStepAlarm = TTransmitterAlarm::None;
  std::lock_guard lock(FPlotLock);
  FPlot.Samples.Clear();
  FPlot.NewestStep = 0;
}

bool TProcess::SetPlantEntry(const TPlantEntry& entry) {
  if (!FTank || !ApplyPlantEntry(*FTank, entry)) return false;
  std::lock_guard lock(FLock);
  ++FSettings;
  return true;
}

// Counts as a change even when the plant equals the present one, unlike SetValveSettings.
void TProcess::SetPlant(const TPlant& plant) {
  if (!FTank) return;
  ApplyPlant(*FTank, plant);
  std::lock_guard lock(FLock);
  ++FSettings;
}

TPlant TProcess::Plant() const { return FTank ? ReadPlant(*FTank) : TPlant{}; }

TPlantConstants TProcess::PlantConstants() const {
  return FTank ? TPlantConstants{FTank->GetMaxHeight(), FTank->GetMaxPipeArea()} : TPlantConstants{};
}

void TProcess::SetStart(const TProcessStart& start) {
  if (!Present()) return;
  FTank->SetPercLoad(start.Level);
  FTank->SetOpenings(start.Openings);
  FTank->SetDisturbNoise(start.Noise);
  FSetpoint->SetSettled(start.Setpoint);
}

void TProcess::SetSetpointLag(double k) {
  if (FSetpoint) FSetpoint->SetK(k);
}

void TProcess::EmptyTank() {
  if (FTank) FTank->SetZeroLoad();
}

TProcessState TProcess::State() const {
  TProcessState state;
  state.Present = Present();
  if (!state.Present) return state;
  state.Tank = FTank->State();
  state.Setpoint = FSetpoint->Level();
  state.SetpointRequest = FSetpoint->Request();
  state.SetpointLagK = FSetpoint->K();
  return state;
}

// The delay is kept in whole cycles, so TransportDelay may differ from the request: 0.52 s at 10
// cycles per second is 5.2, kept as 5 and read back as 0.5 s. A request that rounds to the same
// cycles is not a change of settings.
void TProcess::SetTransportDelay(double seconds) {
  const double cycles = std::clamp(seconds, 0.0, MaxTransportDelay) * FCycleRate;
  const auto delay = static_cast<std::uint32_t>(RoundHalfEven(cycles));
  std::lock_guard lock(FLock);
  if (delay != FDelayCycles) ++FSettings;
  FDelayCycles = delay;
}

double TProcess::TransportDelay() const { return static_cast<double>(DelayCycles()) / FCycleRate; }

std::uint32_t TProcess::DelayCycles() const {
  std::lock_guard lock(FLock);
  return FDelayCycles;
}

std::uint32_t TProcess::SettingsChanges() const {
  std::lock_guard lock(FLock);
  return FSettings;
}

void TProcess::Read(TStepFrame& frame) {
  FSetpoint->Update();
  // The faults step before the tank does, so the cap and the leak set below already act in this
  // cycle's update.
  FFaults.Step(frame.Step, FCycleRate);
  if (const double cap = FFaults.OutletCap(); cap != FStepCap) {
    FStepCap = cap;
    FTank->SetOutletCap(cap);
  }
  // The leak of the level the tank starts the cycle from.
  const double leak = FFaults.Leaking() ? FFaults.LeakPercent(FTank->PercLoad()) : 0;
  if (leak != FStepLeak) {
    FStepLeak = leak;
    FTank->SetLeakFlow(leak);
  }
  FTank->Update();
  {
    // Copied once per step: an operator's change after this point leaves StepConditions and
    // Describe reporting the delay and count this step ran with.
    std::lock_guard lock(FLock);
    FStepDelay = FDelayCycles;
    FStepSettings = FSettings;
  }
  frame.Setpoint = FSetpoint->Level();
  frame.SetpointRequest = FSetpoint->Request();
  frame.Level = FTank->PercLoad();
  frame.Measurement = FFaults.Reading(FTransmitter.Report(FTank->PercMeasLoad(), FStepDelay));
  // Judged on the reading after the faults have acted on it, not on the tank's true level.
  FStepAlarm = TransmitterAlarmFor(frame.Measurement, FFaults.FailureShown());
}

void TProcess::Write(TStepFrame& frame) {
  if (frame.FlowDrives) {
    // The flow controller drives V1; the level controller's output was its setpoint.
    FTank->SetCharge(frame.FlowOutput);
    frame.ValveDemand = frame.FlowOutput;
  } else if (frame.WriteDemand) {
    if (frame.ChargeDriven) {
      FTank->SetCharge(frame.Output);
    } else {
      FTank->SetDischarge(frame.Output);
    }
    frame.ValveDemand = frame.Output;
  } else {
    // Nobody wrote a demand this step, so the frame reports the one the driven valve already has
    // (index 0 is V1, 1 is V2).
    frame.ValveDemand = FTank->State().Demands[frame.ChargeDriven ? 0 : 1];
  }
  frame.ValveStem = Opening(frame.ChargeDriven);
  if (frame.Step % StepsPerRefresh == 0) RecordPlot(frame);
}

void TProcess::RecordPlot(const TStepFrame& frame) {
  std::lock_guard lock(FPlotLock);
  // A plot of one valve against one signal only: another valve's samples, or another controller's
  // output, start it afresh (the caption names the signal of every sample shown).
  if (frame.ChargeDriven != FPlot.ChargeDriven || frame.FlowDrives != FPlot.FlowDriven) {
    FPlot.Samples.Clear();
    FPlot.ChargeDriven = frame.ChargeDriven;
    FPlot.FlowDriven = frame.FlowDrives;
  }
  FPlot.Samples.Push(frame.ValveDemand, frame.ValveStem);
  FPlot.NewestStep = frame.Step;
}

double TProcess::Opening(bool charge) const { return charge ? FTank->Charge() : FTank->Discharge(); }

// Collects the flows in m³/s for BalanceFeedforward. With V1 driven, a capacity of 2, V2 passing
// 1.0, V3 0.5 and V4 0.1, the net disturbance is 0.4: the change is -20 % and the balancing
// opening (1.0 - 0.4) / 2 = 30 %.
TFeedforward TProcess::Feedforward(bool chargeDriven) const {
  const TTank::TState state = FTank->State();
  const double maxFlow = FTank->MaxFlow();
  // V1 passes less at full opening when the supply pressure drops.
  const double inletCapacity = maxFlow * SupplyFlowFactor(state.SupplyPressure);
  TFlowBalance flows;
  flows.ChargeDriven = chargeDriven;
  flows.InletCapacity = inletCapacity;
  // Under gravity the outlet's capacity depends on the present level; at zero capacity
  // BalanceFeedforward returns no change and is in range only without a net disturbance.
  flows.OutletCapacity = FTank->IsGravityDischarge() ? FTank->AvailGravityFlow() : maxFlow;
  flows.OtherFlow = chargeDriven ? state.Flows[1] : state.Flows[0];
  flows.DisturbIn = state.Flows[2];
  flows.DisturbOut = state.Flows[3];
  return BalanceFeedforward(flows);
}

TLabConditions TProcess::StepConditions(bool chargeDriven) const {
  TLabConditions conditions{FStepDelay, chargeDriven, true, ReadPlant(*FTank)};
  for (std::size_t v = 0; v < conditions.Valves.size(); ++v) conditions.Valves[v] = FTank->ValveSettings(v);
  return conditions;
}

TInletView TProcess::Inlet() const {
  const TTank::TState state = FTank->State();
  const double maxFlow = FTank->MaxFlow();
  // The flow is a percentage of MaxFlow without the supply pressure factor, so a pressure drop
  // shows as a lower flow for the same demand. The test avoids dividing by a zero MaxFlow.
  return {maxFlow > 0 ? state.Flows[0] / maxFlow * 100 : 0, state.Demands[0], state.Noise};
}

void TProcess::Describe(TStepSnapshot& snapshot) const {
  snapshot.GravityDischarge = FTank->IsGravityDischarge();
  snapshot.Tank = FTank->State();
  // Added rather than assigned, so a count already in the snapshot is kept.
  snapshot.Settings += FStepSettings;
  FFaults.Describe(snapshot.Faults);
  snapshot.Alarm = FStepAlarm;
}

}  // namespace vasorel
