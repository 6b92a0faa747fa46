/*
 * Simulates the tank in fixed cycles. Update copies the state under the mutex, moves the four
 * openings toward their demands, turns the resulting flows into a change of level and stores the
 * new state for the getters. The level in percent is what gets integrated; the volume in m³ is
 * derived from it. CycleRate must be set before the stroke times, and CalculateConstants must
 * follow a change of volume, radius or maximum flow, because gravity discharge depends on the
 * outlet area it derives. Methods ending in Locked expect the caller to hold the mutex.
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
double StepFor(double seconds) {
  // A full stroke in one cycle, which also keeps the division below away from zero.
  if (seconds <= Epsilon) return 100;
  // With CycleRate 25, a stroke of 2 s gives 100 / 50 = 2 % per cycle.
  return 100 / (seconds * CycleRate);
}

// V1 and V2: move by one step, with a dead band of Epsilon around the demand.
double MoveWithDeadBand(double opening, double demand, double step) {
  if (opening < demand - Epsilon) {
    opening += step;
    // The last step is cut short: from 49 toward 50 with a step of 2, the opening reaches 51 and
    // is set back to 50.
    if (opening > demand) opening = demand;
  } else if (opening > demand + Epsilon) {
    opening -= step;
    if (opening < demand) opening = demand;
  }
  return opening;
}

// V3 and V4: move by one step and land exactly on the demand.
double MoveExact(double opening, double demand, double step) {
  if (demand > opening) {
    opening += step;
    if (opening > demand) opening = demand;
  } else if (demand < opening) {
    opening -= step;
    if (opening < demand) opening = demand;
  }
  return opening;
}

double CrossSection(double radius) { return std::numbers::pi * radius * radius; }

}  // namespace

// The steps per cycle start at 0 although the stroke times read 1, so no valve moves under Update
// until its speed has been set.
TTank::TTank() = default;
TTank::~TTank() = default;

double TTank::Read(const double& field) const {
  // The field arrives as a reference, so its value is read only once the lock is held.
  Guard guard(FCriticalSection1);
  return field;
}

void TTank::Write(double& field, double value) {
  Guard guard(FCriticalSection1);
  field = value;
}

void TTank::Update() {
  double volume, maxFlow, percLoad;
  double chargeStep, dischargeStep, disturbStep;
  double charge, discharge, disturbCharge, disturbDischarge;
  double dCharge, dDischarge, dDisturbCharge, dDisturbDischarge;
  double noise;
  bool gravity;
  {
    Guard guard(FCriticalSection1);
    volume = FVolume;
    gravity = FIsGravityDischarge.load(std::memory_order_relaxed);
    maxFlow = FMaxFlow;
    percLoad = FPercLoad;
    chargeStep = FChargeSpeed;
    dischargeStep = FDischargeSpeed;
    disturbStep = FDisturbSpeed;
    charge = FCharge;
    discharge = FDischarge;
    disturbCharge = FDisturbCharge;
    disturbDischarge = FDisturbDischarge;
    dCharge = DCharge;
    dDischarge = DDischarge;
    dDisturbCharge = DDisturbCharge;
    dDisturbDischarge = DDisturbDischarge;
    noise = FDisturbNoise;
  }

  // The valves move first, so a new demand already affects the level in this same cycle.
  charge = MoveWithDeadBand(charge, dCharge, chargeStep);
  discharge = MoveWithDeadBand(discharge, dDischarge, dischargeStep);
  disturbCharge = MoveExact(disturbCharge, dDisturbCharge, disturbStep);
  disturbDischarge = MoveExact(disturbDischarge, dDisturbDischarge, disturbStep);

  // A volume of zero or below is not a tank: no flow changes its level, so nothing turns into NaN.
  double chargeRate = 0;
  double dischargeRate = 0;
  if (volume > Epsilon) {
    // Percent of the tank per second at full opening: 0.1 m³/s into 1 m³ gives 10 %/s.
    chargeRate = maxFlow / volume * 100;
    // AvailGravityFlow takes the lock again and uses the volume stored by the previous cycle, so
    // the outflow follows the level at the start of this one.
    dischargeRate = gravity ? AvailGravityFlow() / volume * 100 : chargeRate;
  }

  const double levelRate = disturbCharge / 100 * chargeRate - disturbDischarge / 100 * dischargeRate +
                           charge / 100 * chargeRate - discharge / 100 * dischargeRate;
  // At 5 %/s and CycleRate 25, one cycle adds 0.2 points.
  double level = percLoad + levelRate / CycleRate;
  if (!(level <= 100)) {
    level = 100;  // spills over; NaN lands here too
  } else if (level < 0) {
    level = 0;
  }
  // Noise 5 at CycleRate 25 shifts the reading by at most 0.1 either way. It is added after the
  // limits, so a reading can fall slightly outside 0..100, and it never feeds back into the true
  // level.
  const double measured = level + (Random() - 0.5) * noise / CycleRate;

  // Demands, steps and sizes are not written back, so a value set while this cycle was being
  // computed survives for the next one.
  Guard guard(FCriticalSection1);
  FPercLoad = level;
  FRealLoad = level / 100 * volume;
  FPercMeasLoad = measured;
  FRealMeasLoad = measured / 100 * volume;
  FCharge = charge;
  FDischarge = discharge;
  FDisturbCharge = disturbCharge;
  FDisturbDischarge = disturbDischarge;
}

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
  // Uses the volume held now, so the plant has to be applied before the starting level.
  FRealLoad = level / 100 * FVolume;
  FPercMeasLoad = level;
  FRealMeasLoad = FRealLoad;
}

void TTank::SetOpenings(const std::array<double, 4>& openings) {
  Guard guard(FCriticalSection1);
  // With opening and demand equal, the move functions leave the valve where it is. The values are
  // stored without a range check.
  FCharge = DCharge = openings[0];
  FDischarge = DDischarge = openings[1];
  FDisturbCharge = DDisturbCharge = openings[2];
  FDisturbDischarge = DDisturbDischarge = openings[3];
}

void TTank::CalculateConstants() {
  Guard guard(FCriticalSection1);
  if (FRadius <= Epsilon) {
    FMaxTankHei = 0;
    FMaxPipeArea = 0;
    return;
  }
  // For 1 m³ and radius 0.5 m the height is about 1.27 m. With a flow of 0.1 m³/s the outlet area
  // becomes about 0.02 m², sized so that a full tank drains at exactly the maximum flow.
  FMaxTankHei = FVolume / CrossSection(FRadius);
  // A tank without height has no gravity outlet; the square root of zero or less would divide by zero.
  FMaxPipeArea = FMaxTankHei > 0 ? FMaxFlow / std::sqrt(TwoG * FMaxTankHei) : 0;
}

double TTank::AvailGravityFlowLocked() const {
  if (FMaxPipeArea <= Epsilon || FRadius <= Epsilon) return 0;
  // The flow follows the square root of the height, so a tank a quarter full drains at half the
  // maximum flow.
  const double height = FRealLoad / CrossSection(FRadius);
  return height > 0 ? FMaxPipeArea * std::sqrt(TwoG * height) : 0;
}

double TTank::AvailGravityFlow() const {
  Guard guard(FCriticalSection1);
  return AvailGravityFlowLocked();
}

double TTank::DischargeFlowLocked(double opening) const {
  // Update does not use this cut-off; there an empty tank is handled by limiting the level to 0.
  if (FRealLoad <= Epsilon) return 0;
  if (FIsGravityDischarge.load(std::memory_order_relaxed)) return AvailGravityFlowLocked() * opening / 100;
  return opening / 100 * FMaxFlow;
}

double TTank::Volume() const { return Read(FVolume); }
// The stored content is not rescaled here: at 50 %, going from 1 to 2 m³ leaves 0.5 m³ until the
// next Update derives it from the level again.
void TTank::SetVolume(double value) { Write(FVolume, value); }
double TTank::Radius() const { return Read(FRadius); }
void TTank::SetRadius(double value) { Write(FRadius, value); }
double TTank::MaxFlow() const { return Read(FMaxFlow); }
void TTank::SetMaxFlow(double value) { Write(FMaxFlow, value); }

double TTank::V1Speed() const { return Read(FV1Speed); }
void TTank::SetV1Speed(double seconds) {
  Guard guard(FCriticalSection1);
  FV1Speed = seconds;
  // The step is fixed with the CycleRate of this moment; a later change of rate needs the stroke
  // time set again.
  FChargeSpeed = StepFor(seconds);
}
double TTank::V2Speed() const { return Read(FV2Speed); }
void TTank::SetV2Speed(double seconds) {
  Guard guard(FCriticalSection1);
  FV2Speed = seconds;
  FDischargeSpeed = StepFor(seconds);
}
double TTank::V34Speed() const { return Read(FV34Speed); }
void TTank::SetV34Speed(double seconds) {
  Guard guard(FCriticalSection1);
  FV34Speed = seconds;
  FDisturbSpeed = StepFor(seconds);
}

// Update stores a full tank as exactly FVolume, so the strict comparison gives no inflow there.
double TTank::InflowLocked(double opening) const { return FVolume > FRealLoad ? opening / 100 * FMaxFlow : 0; }

double TTank::CurChargeFlow() const {
  Guard guard(FCriticalSection1);
  return InflowLocked(FCharge);
}
double TTank::CurDistChargeFlow() const {
  Guard guard(FCriticalSection1);
  return InflowLocked(FDisturbCharge);
}
double TTank::CurDischargeFlow() const {
  Guard guard(FCriticalSection1);
  return DischargeFlowLocked(FDischarge);
}
double TTank::CurDistDischargeFlow() const {
  Guard guard(FCriticalSection1);
  return DischargeFlowLocked(FDisturbDischarge);
}

double TTank::PercLoad() const { return Read(FPercLoad); }
double TTank::PercMeasLoad() const { return Read(FPercMeasLoad); }
double TTank::RealLoadVolume() const { return Read(FRealLoad); }
double TTank::RealLoadHeight() const {
  Guard guard(FCriticalSection1);
  return FRadius <= Epsilon ? 0 : FRealLoad / CrossSection(FRadius);
}

TTank::TState TTank::State() const {
  Guard guard(FCriticalSection1);
  TState state;
  state.PercLoad = FPercLoad;
  state.PercMeasLoad = FPercMeasLoad;
  state.RealLoadVolume = FRealLoad;
  state.RealLoadHeight = FRadius <= Epsilon ? 0 : FRealLoad / CrossSection(FRadius);
  // Same order as SetOpenings takes, so these openings can be handed back to it to resume from
  // this state.
  state.Openings = {FCharge, FDischarge, FDisturbCharge, FDisturbDischarge};
  state.Demands = {DCharge, DDischarge, DDisturbCharge, DDisturbDischarge};
  state.Flows = {InflowLocked(FCharge), DischargeFlowLocked(FDischarge), InflowLocked(FDisturbCharge),
                 DischargeFlowLocked(FDisturbDischarge)};
  state.Noise = FDisturbNoise;
  return state;
}

double TTank::Charge() const { return Read(FCharge); }
// The demand is stored as given, without limits, and Charge() keeps returning the old opening
// until Update has moved the valve.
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
