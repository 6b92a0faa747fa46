#include "support/testloops.h"

#include "model/capacitor.h"
#include "model/tanque.h"
#include "support/filltank.h"

namespace vasorel::test {

namespace {

// A tank of the loop's plant as the loop's stands now (level, openings, demands, noise), to run the
// plant's cycles a test asks for without a step.
void CopyProcess(const TControlLoop& loop, TTank& tank, const TPlant& plant) {
  const TTank::TState now = loop.Process().Tank;
  ApplyPlant(tank, plant);
  tank.SetPercLoad(now.PercLoad);
  tank.SetOpenings(now.Openings);
  tank.SetCharge(now.Demands[0]);
  tank.SetDischarge(now.Demands[1]);
  tank.SetDisturbCharge(now.Demands[2]);
  tank.SetDisturbDischarge(now.Demands[3]);
  tank.SetDisturbNoise(now.Noise);
}

// The loop's tank where `tank` got to (level, openings and demands), the setpoint lag as it stands.
void PlaceProcess(TControlLoop& loop, const TTank& tank) {
  const TProcessState now = loop.Process();
  const TTank::TState reached = tank.State();
  loop.SetProcess({reached.PercLoad, reached.Openings, now.Tank.Noise, now.Setpoint});
  const TValveId valves[] = {TValveId::V1, TValveId::V2, TValveId::V3, TValveId::V4};
  for (std::size_t k = 0; k < 4; ++k) loop.SetDemand(valves[k], reached.Demands[k]);
  loop.SetSetpoint(now.SetpointRequest);
}

}  // namespace

TPlant ExactPlant() {
  TPlant plant;
  plant.Volume = 1;
  plant.Diameter = 1;
  plant.MaxFlow = 0.1;
  plant.GravityDischarge = false;
  plant.V1Speed = 0;
  plant.V2Speed = 0;
  return plant;
}

TLoopBuilder ExactLoop() { return TLoopBuilder().Plant(ExactPlant()).SetpointLag(1).Cycle(CycleForTimer(1)); }

TLoopBuilder PlantLoop(const TPlant& plant, double lagK) {
  return TLoopBuilder().Plant(plant).SetpointLag(lagK).Cycle(CycleForTimer(1));
}

void ArmSynchronousSteps(TControlLoop& loop) {
  loop.SetTimerDriver(TTimerDriver::Manual);
  loop.SetTimerActive(true);
  loop.SetRunning(true);
}

void Disarm(TControlLoop& loop) {
  loop.SetTimerActive(false);
  loop.SetRunning(false);
}

void Steps(TControlLoop& loop, long n) {
  for (long k = 0; k < n; ++k) loop.HRTimerCallback();
}

void FillTank(TControlLoop& loop, double level) {
  TTank tank;
  CopyProcess(loop, tank, loop.Plant());
  FillTank(tank, level);
  PlaceProcess(loop, tank);
}

void SetValves(TControlLoop& loop, const std::array<double, 4>& openings) {
  const TProcessState now = loop.Process();
  loop.SetProcess({now.Tank.PercLoad, openings, now.Tank.Noise, now.Setpoint});
  loop.SetSetpoint(now.SetpointRequest);
}

void HoldLevel(TControlLoop& loop, double level) {
  // With a volume of 1 at 100 Hz a fully open V1 adds MaxFlow percent in one cycle; a MaxFlow of 0
  // then freezes the level whatever the valves do.
  TPlant plant = loop.Plant();
  plant.MaxFlow = level;
  TTank tank;
  CopyProcess(loop, tank, plant);
  tank.SetCharge(100);
  tank.Update();
  tank.SetCharge(0);
  tank.Update();
  ChangePlant(loop, [](TPlant& p) { p.MaxFlow = 0; });
  PlaceProcess(loop, tank);
}

void SettleSetpoint(TControlLoop& loop, double request, int updates) {
  const TProcessState now = loop.Process();
  TCapac lag;
  lag.SetK(now.SetpointLagK);
  lag.SetSettled(now.Setpoint);
  lag.SetLevel(request);
  for (int k = 0; k < updates; ++k) lag.Update();
  loop.SetProcess({now.Tank.PercLoad, now.Tank.Openings, now.Tank.Noise, lag.Level()});
  loop.SetSetpoint(request);
}

}  // namespace vasorel::test
