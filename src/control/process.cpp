#include "control/process.h"

#include <algorithm>

#include "model/capacitor.h"
#include "model/globals.h"

namespace vasorel {

TProcess::TProcess(const TCycle& cycle, const TPlant& plant, double lagK, bool present)
    : FCycleRate(cycle.Rate), FPlant(plant), FLagK(lagK) {
  if (present) Create();
}

TProcess::~TProcess() = default;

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

bool TProcess::SetPlantEntry(const TPlantEntry& entry) {
  if (!FTank || !ApplyPlantEntry(*FTank, entry)) return false;
  std::lock_guard lock(FLock);
  ++FSettings;
  return true;
}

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
  FTank->Update();
  {
    std::lock_guard lock(FLock);
    FStepDelay = FDelayCycles;
    FStepSettings = FSettings;
  }
  frame.Setpoint = FSetpoint->Level();
  frame.SetpointRequest = FSetpoint->Request();
  frame.Level = FTank->PercLoad();
  frame.Measurement = FTransmitter.Report(FTank->PercMeasLoad(), FStepDelay);
}

void TProcess::Write(const TStepFrame& frame) {
  if (!frame.WriteDemand) return;
  if (frame.ChargeDriven) {
    FTank->SetCharge(frame.Output);
  } else {
    FTank->SetDischarge(frame.Output);
  }
}

double TProcess::Opening(bool charge) const { return charge ? FTank->Charge() : FTank->Discharge(); }

TFeedforward TProcess::Feedforward(bool chargeDriven) const {
  const TTank::TState state = FTank->State();
  const double inletCapacity = FTank->MaxFlow();
  TFlowBalance flows;
  flows.ChargeDriven = chargeDriven;
  flows.InletCapacity = inletCapacity;
  flows.OutletCapacity = FTank->IsGravityDischarge() ? FTank->AvailGravityFlow() : inletCapacity;
  flows.OtherFlow = chargeDriven ? state.Flows[1] : state.Flows[0];
  flows.DisturbIn = state.Flows[2];
  flows.DisturbOut = state.Flows[3];
  return BalanceFeedforward(flows);
}

TLabConditions TProcess::StepConditions(bool chargeDriven) const {
  return {FStepDelay, chargeDriven, true, ReadPlant(*FTank)};
}

void TProcess::Describe(TStepSnapshot& snapshot) const {
  snapshot.GravityDischarge = FTank->IsGravityDischarge();
  snapshot.Tank = FTank->State();
  snapshot.Settings += FStepSettings;
}

}  // namespace vasorel
