/*
 * Simulates the tank's level and its four valves, one control cycle at a time. Setters store
 * demands and settings under the lock; Update copies them, moves the valves and balances the flows
 * without holding it, then stores the results under the lock for the getters. Arrays of four
 * follow one order: charge, discharge, disturbance charge, disturbance discharge. SetOpenings
 * works on the same valve objects that Update moves outside the lock, so the two must not run at
 * the same time. After a change of volume, radius or maximum flow, CalculateConstants must run
 * before gravity discharge matches the new tank.
 */
#include "model/tanque.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/globals.h"

namespace vasorel {

namespace {

constexpr double TwoG = 19.6;  // Torricelli's 2g with g = 9.8 m/s²

// Opening per cycle for a stroke time of `seconds` from 0 to 100 %.
double StepFor(double seconds) { return StrokeStepFor(seconds, CycleRate); }

double CrossSection(double radius) { return std::numbers::pi * radius * radius; }

}  // namespace

// Flow goes with the square root of the pressure: a quarter of the nominal pressure gives a factor
// of 0.5. Pressure above the maximum counts as the maximum.
double SupplyFlowFactor(double pressure) {
  if (!(pressure > 0)) return 0;  // NaN too
  return std::sqrt(std::min(pressure, MaxSupplyPressure) / NominalSupplyPressure);
}

TTank::TTank() = default;
TTank::~TTank() = default;

// Takes a reference so that the field is read once the lock is held; a parameter by value would be
// copied before it.
double TTank::Read(const double& field) const {
  Guard guard(FCriticalSection1);
  return field;
}

void TTank::Write(double& field, double value) {
  Guard guard(FCriticalSection1);
  field = value;
}

// A demand or setting written while a cycle is being computed takes effect in the next one.
void TTank::Update() {
  double volume, maxFlow, percLoad;
  std::array<double, 4> steps, demands;
  std::array<TValveSettings, 4> settings;
  double noise, outletCap, leak, supply;
  bool gravity, newSettings;
  {
    Guard guard(FCriticalSection1);
    volume = FVolume;
    gravity = FIsGravityDischarge.load(std::memory_order_relaxed);
    maxFlow = FMaxFlow;
    percLoad = FPercLoad;
    steps = {FChargeSpeed, FDischargeSpeed, FDisturbSpeed, FDisturbSpeed};
    demands = {DCharge, DDischarge, DDisturbCharge, DDisturbDischarge};
    // The revision tells whether settings were written since the last cycle, so they are copied
    // only then.
    newSettings = FValveRevision != FValvesApplied;
    if (newSettings) {
      settings = FValveSettings;
      FValvesApplied = FValveRevision;
    }
    noise = FDisturbNoise;
    outletCap = FOutletCap;
    leak = FLeak;
    supply = FSupplyFactor;
  }

  std::array<double, 4> stems, flows;
  std::array<bool, 4> stuck;
  for (std::size_t v = 0; v < FValves.size(); ++v) {
    TValve& valve = FValves[v];
    // Valves whose settings did not change are left alone, so editing one does not disturb the
    // other three.
    if (newSettings && !(valve.Settings() == settings[v])) valve.SetSettings(settings[v]);
    valve.SetStep(steps[v]);
    valve.SetDemand(demands[v]);
    // The blockage cap applies to V2, index 1; the others get no cap.
    valve.Update(v == 1 ? outletCap : NoFlowCap);
    stems[v] = valve.Stem();
    flows[v] = valve.Flow();
    stuck[v] = valve.Settings().StictionS > 0 && valve.Stuck();
  }
  // Only the inlet line has a supply pressure; at the nominal one the factor is exactly 1.
  flows[0] *= supply;

  // A volume of zero or below is not a tank: no flow changes its level, so nothing turns into NaN.
  double chargeRate = 0;
  double dischargeRate = 0;
  if (volume > Epsilon) {
    // Points of level per second at full flow: 0.1 m³/s into 1 m³ gives 10.
    chargeRate = maxFlow / volume * 100;
    // AvailGravityFlow takes the lock itself and uses the load stored by the last cycle, so the
    // outflow follows the height before this step.
    dischargeRate = gravity ? AvailGravityFlow() / volume * 100 : chargeRate;
  }

  // At 10 points/s for both rates, V1 passing 60 % and V2 40 % give 2 points/s, which at 100
  // cycles per second is 0.02 points per cycle.
  double levelRate = flows[2] / 100 * chargeRate - flows[3] / 100 * dischargeRate + flows[0] / 100 * chargeRate -
                     flows[1] / 100 * dischargeRate;
  // The leak is a share of the maximum flow, so it uses chargeRate under gravity discharge too.
  if (leak > 0) levelRate -= leak / 100 * chargeRate;
  double level = percLoad + levelRate / CycleRate;
  if (!(level <= 100)) {
    level = 100;  // spills over; NaN lands here too
  } else if (level < 0) {
    level = 0;
  }
  // The noise goes on the measured value alone and does not build up in the level. It is not
  // clamped, so a reading can fall slightly below 0 or above 100.
  const double measured = level + (Random() - 0.5) * noise / CycleRate;

  // Stored under one lock, so State sees level, openings and flows of the same cycle.
  Guard guard(FCriticalSection1);
  FPercLoad = level;
  FRealLoad = level / 100 * volume;
  FPercMeasLoad = measured;
  FRealMeasLoad = measured / 100 * volume;
  FCharge = stems[0];
  FDischarge = stems[1];
  FDisturbCharge = stems[2];
  FDisturbDischarge = stems[3];
  FFlows = flows;
  FStuck = stuck;
}

// Empties the tank only; openings and demands stay as they are.
void TTank::SetZeroLoad() {
  Guard guard(FCriticalSection1);
  FRealLoad = 0;
  FRealMeasLoad = 0;
  FPercLoad = 0;
  FPercMeasLoad = 0;
}

void TTank::SetPercLoad(double level) {
  // The same limits as Update; NaN is not a level and empties nothing.
  if (std::isnan(level)) return;
  level = std::clamp(level, 0.0, 100.0);
  Guard guard(FCriticalSection1);
  FPercLoad = level;
  // The volume comes from the current FVolume, so the tank's size must be set first: 50 % of 2 m³
  // stores 1 m³.
  FRealLoad = level / 100 * FVolume;
  FPercMeasLoad = level;
  FRealMeasLoad = FRealLoad;
}

// Sets position and demand alike, so the valves start at rest instead of travelling to their
// demand.
void TTank::SetOpenings(const std::array<double, 4>& openings) {
  Guard guard(FCriticalSection1);
  FCharge = DCharge = openings[0];
  FDischarge = DDischarge = openings[1];
  FDisturbCharge = DDisturbCharge = openings[2];
  FDisturbDischarge = DDisturbDischarge = openings[3];
  for (std::size_t v = 0; v < FValves.size(); ++v) {
    FValves[v].SetSettings(FValveSettings[v]);
    FValves[v].Reset(openings[v]);
    FFlows[v] = FValves[v].Flow();
    FStuck[v] = false;
  }
  // Scaled as in Update, so the inlet flow is right before the first cycle runs.
  FFlows[0] *= FSupplyFactor;
  // The settings were handed to the valves above, so the next Update need not copy them again.
  FValvesApplied = FValveRevision;
}

// A bad index or settings that fail the check are ignored without notice. Accepted ones reach the
// valve at the next Update or SetOpenings.
void TTank::SetValveSettings(std::size_t valve, const TValveSettings& settings) {
  if (valve >= FValves.size() || !ValveSettingsError(settings).empty()) return;
  Guard guard(FCriticalSection1);
  FValveSettings[valve] = settings;
  ++FValveRevision;
}

TValveSettings TTank::ValveSettings(std::size_t valve) const {
  Guard guard(FCriticalSection1);
  return valve < FValveSettings.size() ? FValveSettings[valve] : TValveSettings{};
}

void TTank::SetOutletCap(double cap) {
  Guard guard(FCriticalSection1);
  FOutletCap = std::isnan(cap) ? NoFlowCap : cap;
}

void TTank::SetLeakFlow(double percent) {
  Guard guard(FCriticalSection1);
  FLeak = percent > 0 ? percent : 0;  // NaN too: no leak
}

// NaN keeps the previous pressure. The factor is worked out here once, so Update has no square
// root to take for it each cycle.
void TTank::SetSupplyPressure(double pressure) {
  if (std::isnan(pressure)) return;
  Guard guard(FCriticalSection1);
  FSupplyPressure = std::clamp(pressure, 0.0, MaxSupplyPressure);
  FSupplyFactor = SupplyFlowFactor(FSupplyPressure);
}

double TTank::SupplyPressure() const { return Read(FSupplyPressure); }

// Sizes the outlet so that a full tank drains at FMaxFlow under gravity. For 1 m³, radius 0.5 m
// and 0.1 m³/s the height is 1.27 m, the outlet speed about 5 m/s and the area about 0.02 m².
void TTank::CalculateConstants() {
  Guard guard(FCriticalSection1);
  if (FRadius <= Epsilon) {
    FMaxTankHei = 0;
    FMaxPipeArea = 0;
    return;
  }
  FMaxTankHei = FVolume / CrossSection(FRadius);
  // A tank without height has no gravity outlet; the square root of zero or less would divide by zero.
  FMaxPipeArea = FMaxTankHei > 0 ? FMaxFlow / std::sqrt(TwoG * FMaxTankHei) : 0;
}

// The caller must hold the lock. Flow follows the square root of the height, so a tank a quarter
// full gives half of its full-tank flow.
double TTank::AvailGravityFlowLocked() const {
  if (FMaxPipeArea <= Epsilon || FRadius <= Epsilon) return 0;
  const double height = FRealLoad / CrossSection(FRadius);
  return height > 0 ? FMaxPipeArea * std::sqrt(TwoG * height) : 0;
}

double TTank::AvailGravityFlow() const {
  Guard guard(FCriticalSection1);
  return AvailGravityFlowLocked();
}

// `fraction` is in percent, taken from the flow gravity can give now or from FMaxFlow. An empty
// tank reports no outflow even with the valve open.
double TTank::DischargeFlowLocked(double fraction) const {
  if (FRealLoad <= Epsilon) return 0;
  if (FIsGravityDischarge.load(std::memory_order_relaxed)) return AvailGravityFlowLocked() * fraction / 100;
  return fraction / 100 * FMaxFlow;
}

double TTank::LeakFlowLocked() const { return FRealLoad <= Epsilon ? 0 : FLeak / 100 * FMaxFlow; }

double TTank::Volume() const { return Read(FVolume); }
void TTank::SetVolume(double value) { Write(FVolume, value); }
double TTank::Radius() const { return Read(FRadius); }
void TTank::SetRadius(double value) { Write(FRadius, value); }
double TTank::MaxFlow() const { return Read(FMaxFlow); }
void TTank::SetMaxFlow(double value) { Write(FMaxFlow, value); }

double TTank::V1Speed() const { return Read(FV1Speed); }
// The seconds are kept for reading back, the step for Update. The step depends on CycleRate at
// this moment, so the rate must be set beforehand.
void TTank::SetV1Speed(double seconds) {
  Guard guard(FCriticalSection1);
  FV1Speed = seconds;
  FChargeSpeed = StepFor(seconds);
}
double TTank::V2Speed() const { return Read(FV2Speed); }
void TTank::SetV2Speed(double seconds) {
  Guard guard(FCriticalSection1);
  FV2Speed = seconds;
  FDischargeSpeed = StepFor(seconds);
}
double TTank::V34Speed() const { return Read(FV34Speed); }
// Both disturbance valves share this stroke time; Update passes the one step to each.
void TTank::SetV34Speed(double seconds) {
  Guard guard(FCriticalSection1);
  FV34Speed = seconds;
  FDisturbSpeed = StepFor(seconds);
}

// A full tank reports no inflow, however far the valve is open.
double TTank::InflowLocked(double fraction) const { return FVolume > FRealLoad ? fraction / 100 * FMaxFlow : 0; }

double TTank::CurChargeFlow() const {
  Guard guard(FCriticalSection1);
  // FFlows[0] already includes the supply factor, so it must not be applied again here.
  return InflowLocked(FFlows[0]);
}
double TTank::CurDistChargeFlow() const {
  Guard guard(FCriticalSection1);
  return InflowLocked(FFlows[2]);
}
double TTank::CurDischargeFlow() const {
  Guard guard(FCriticalSection1);
  return DischargeFlowLocked(FFlows[1]);
}
double TTank::CurDistDischargeFlow() const {
  Guard guard(FCriticalSection1);
  return DischargeFlowLocked(FFlows[3]);
}

double TTank::PercLoad() const { return Read(FPercLoad); }
double TTank::PercMeasLoad() const { return Read(FPercMeasLoad); }
double TTank::RealLoadVolume() const { return Read(FRealLoad); }
double TTank::RealLoadHeight() const {
  Guard guard(FCriticalSection1);
  return FRadius <= Epsilon ? 0 : FRealLoad / CrossSection(FRadius);
}

// Reads everything under one lock; separate getter calls could fall on either side of an Update
// and mix two cycles.
TTank::TState TTank::State() const {
  Guard guard(FCriticalSection1);
  TState state;
  state.PercLoad = FPercLoad;
  state.PercMeasLoad = FPercMeasLoad;
  state.RealLoadVolume = FRealLoad;
  state.RealLoadHeight = FRadius <= Epsilon ? 0 : FRealLoad / CrossSection(FRadius);
  state.Openings = {FCharge, FDischarge, FDisturbCharge, FDisturbDischarge};
  state.Demands = {DCharge, DDischarge, DDisturbCharge, DDisturbDischarge};
  state.Flows = {InflowLocked(FFlows[0]), DischargeFlowLocked(FFlows[1]), InflowLocked(FFlows[2]),
                 DischargeFlowLocked(FFlows[3])};
  state.Noise = FDisturbNoise;
  state.Valves = FValveSettings;
  state.Stuck = FStuck;
  state.LeakFlow = LeakFlowLocked();
  state.SupplyPressure = FSupplyPressure;
  return state;
}

// The getters give the valve's actual position and the setters write its demand, so a value just
// set shows here only as Update moves the valve.
double TTank::Charge() const { return Read(FCharge); }
void TTank::SetCharge(double demand) { Write(DCharge, demand); }
double TTank::Discharge() const { return Read(FDischarge); }
void TTank::SetDischarge(double demand) { Write(DDischarge, demand); }
double TTank::DisturbCharge() const { return Read(FDisturbCharge); }
void TTank::SetDisturbCharge(double demand) { Write(DDisturbCharge, demand); }
double TTank::DisturbDischarge() const { return Read(FDisturbDischarge); }
void TTank::SetDisturbDischarge(double demand) { Write(DDisturbDischarge, demand); }
double TTank::DisturbNoise() const { return Read(FDisturbNoise); }
void TTank::SetDisturbNoise(double value) { Write(FDisturbNoise, value); }

}  // namespace vasorel
