#include "exercise/player.h"

#include <algorithm>
#include <cmath>

#include "control/tuningrules.h"
#include "model/globals.h"
#include "model/plant.h"

namespace vasorel {

namespace {

std::uint64_t StepAt(double seconds, std::uint8_t cycleRate) {
  const std::int64_t step = RoundHalfEven(seconds * cycleRate);
  return step < 1 ? 1 : static_cast<std::uint64_t>(step);
}

}  // namespace

TExercisePlayer::TExercisePlayer(const TExercise& exercise, std::uint8_t cycleRate) : FEvents(exercise.Events) {
  for (const TExerciseEvent& event : FEvents) FEventSteps.push_back(StepAt(event.Time, cycleRate));
  const std::uint64_t end = StepAt(exercise.Duration, cycleRate);
  FEndStep = (end + StepsPerRefresh - 1) / StepsPerRefresh * StepsPerRefresh;
}

std::span<const TExerciseEvent> TExercisePlayer::Due(std::uint64_t step) const {
  const auto first = std::lower_bound(FEventSteps.begin(), FEventSteps.end(), step);
  const auto last = std::upper_bound(first, FEventSteps.end(), step);
  const auto offset = first - FEventSteps.begin();
  return std::span<const TExerciseEvent>(FEvents).subspan(static_cast<std::size_t>(offset),
                                                          static_cast<std::size_t>(last - first));
}

void PrepareExerciseRun(const TExercise& exercise, TControlLoop& loop) {
  TTank& tank = *loop.TankTh;
  if (exercise.Plant) ApplyPlant(tank, *exercise.Plant);
  if (exercise.DeadTime) loop.SetTransportDelay(*exercise.DeadTime);
  const TExerciseStart& start = exercise.Start;
  tank.SetPercLoad(start.Level);
  tank.SetOpenings(start.Openings);
  tank.SetDisturbNoise(start.Noise);
  loop.SetpointTh->SetSettled(start.Setpoint);
  if (exercise.Tuning) {
    const TTuning& t = *exercise.Tuning;
    loop.ApplyTuning(t.Kp, DerivedKi(t.Kp, t.TI), DerivedKd(t.Kp, t.TD), t.TI, t.TD);
  }
  loop.PublishActuator(start.ChargeDriven);
  loop.Auto = start.Automatic;
  loop.ResetPid();
  if (start.Automatic) {
    // A run that starts in automatic starts at rest: the controller's memory is set so that its first
    // output is the driven valve's opening (with no derivative kick), rather than the jump to the
    // proportional term alone that a switch to automatic gives.
    const double e = start.Setpoint - start.Level;
    const double opening = start.Openings[start.ChargeDriven ? 0 : 1];
    const double target = start.ChargeDriven ? opening : -opening;
    TControlLoop::TStateGuard guard(loop);
    if (loop.Ki != 0) loop.ErrInt = (target - loop.Kp * e) / loop.Ki - e * loop.DeltaT;
    loop.ErrCurBak = e;
  }
  RandSeed(exercise.Seed);
}

void ApplyExerciseEvent(const TExerciseEvent& event, TControlLoop& loop) {
  TTank& tank = *loop.TankTh;
  if (event.Setpoint) loop.SetpointTh->SetLevel(*event.Setpoint);
  if (event.Openings[0]) tank.SetCharge(*event.Openings[0]);
  if (event.Openings[1]) tank.SetDischarge(*event.Openings[1]);
  if (event.Openings[2]) tank.SetDisturbCharge(*event.Openings[2]);
  if (event.Openings[3]) tank.SetDisturbDischarge(*event.Openings[3]);
  if (event.Noise) tank.SetDisturbNoise(*event.Noise);
  if (event.DeadTime) loop.SetTransportDelay(*event.DeadTime);
  if (event.Automatic) {
    loop.Auto = *event.Automatic;
    loop.ResetPid();
  }
}

TExerciseRun::TExerciseRun(const TExercise& exercise, std::uint8_t cycleRate) : FPlayer(exercise, cycleRate) {}

void TExerciseRun::Attach(TControlLoop& loop) {
  FFinished = false;
  loop.SetStepHook(&TExerciseRun::Hook, this);
}

void TExerciseRun::Detach(TControlLoop& loop) { loop.SetStepHook(nullptr, nullptr); }

bool TExerciseRun::Hook(void* context, TControlLoop& loop, std::uint64_t step) {
  auto* run = static_cast<TExerciseRun*>(context);
  if (run->FPlayer.Ended(step)) {
    run->FFinished = true;
    return false;
  }
  for (const TExerciseEvent& event : run->FPlayer.Due(step)) ApplyExerciseEvent(event, loop);
  return true;
}

TEvalSample EvalSampleOf(const TStepSnapshot& snapshot) {
  const TTank::TState& tank = snapshot.Tank;
  TEvalSample sample;
  sample.Setpoint = snapshot.SpRequest;
  sample.Level = tank.PercLoad;
  sample.Output = snapshot.OuVal;
  sample.Loads = {tank.Demands[2], tank.Demands[3], tank.Noise, tank.Demands[snapshot.ChargeDriven ? 1 : 0]};
  sample.Automatic = snapshot.Automatic;
  return sample;
}

}  // namespace vasorel
