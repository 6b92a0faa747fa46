#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "control/loopbuilder.h"
#include "model/plant.h"

namespace vasorel::test {

// A plant that makes the step's numbers exact: V1 and V2 move at once and the outlet discharges at
// a constant rate; with the setpoint lag of ExactLoop (factor 1) a setpoint is reached in one step.
TPlant ExactPlant();
// A loop of 100 steps a second on the exact plant, the lag reaching its request in one step.
TLoopBuilder ExactLoop();
// A loop of 100 steps a second on `plant`, with the console's setpoint lag unless given another.
TLoopBuilder PlantLoop(const TPlant& plant = DefaultPlant, double lagK = DefaultSetpointLagK);

// Lets HRTimerCallback run on the test's thread: the manual driver marks the timer started, and a
// run is active.
void ArmSynchronousSteps(TControlLoop& loop);
void Disarm(TControlLoop& loop);
// n steps on the test's thread.
void Steps(TControlLoop& loop, long n);

// The tank at `level` % at once, as a fully open inlet that moves without delay fills it from where
// it stands and shuts again (so the noise's generator draws as that filling would); the other
// valves, the noise and the setpoint lag stay as they were, the valves at rest.
void FillTank(TControlLoop& loop, double level);
// The valves at these openings and demands at once (as a plant cycle of valves without stroke
// times would leave them); the level, the noise and the setpoint lag as they are.
void SetValves(TControlLoop& loop, const std::array<double, 4>& openings);
// A fully open inlet for one cycle with MaxFlow `level` (on a tank of volume 1 at 100 Hz it adds
// `level` %), then no flow that moves the level any more (a plant with no flow).
void HoldLevel(TControlLoop& loop, double level);
// The setpoint lag after `updates` cycles towards `request` from where it stands (drawing as those
// cycles would), asked for `request`.
void SettleSetpoint(TControlLoop& loop, double request, int updates);
// The controller's state changed as `change` says, the rest as it is (no step in flight): a test's
// way to put the controller in a state without the commands' own side effects.
template <class Change>
void ChangeController(TControlLoop& loop, Change change) {
  TControllerState state = loop.Controller();
  change(state);
  loop.SetController(state);
}
// The plant's field changed, the rest of the plant as it is.
template <class Change>
void ChangePlant(TControlLoop& loop, Change change) {
  TPlant plant = loop.Plant();
  change(plant);
  loop.SetPlant(plant);
}

}  // namespace vasorel::test
