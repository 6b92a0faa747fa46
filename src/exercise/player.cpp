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
  for (const TExerciseFault& fault : exercise.Faults) {
    TPlannedFault planned{fault.Kind, fault.Value, StepAt(fault.Time, cycleRate), NoEndStep, fault.Hidden};
    if (std::isfinite(fault.Duration)) {
      planned.EndStep = std::max(StepAt(fault.Time + fault.Duration, cycleRate), planned.StartStep + 1);
    }
    FFaults.push_back(planned);
  }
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
  if (exercise.Plant) loop.SetPlant(*exercise.Plant);
  if (exercise.DeadTime) loop.SetTransportDelay(*exercise.DeadTime);
  const TValveId valves[] = {TValveId::V1, TValveId::V2, TValveId::V3, TValveId::V4};
  for (std::size_t k = 0; k < 4; ++k) loop.SetValveSettings(valves[k], exercise.Valves[k]);
  loop.PlanFaults(TExercisePlayer(exercise, loop.Cycle().Rate).Faults(), exercise.Seed);
  const TExerciseStart& start = exercise.Start;
  // Before the start's openings, so the flow they show is the one at this pressure.
  loop.SetSupplyPressure(start.Pressure);
  loop.SetProcess({start.Level, start.Openings, start.Noise, start.Setpoint});
  if (exercise.Tuning) {
    const TTuning& t = *exercise.Tuning;
    loop.ApplyTuning({t.Kp, DerivedKi(t.Kp, t.TI), DerivedKd(t.Kp, t.TD), t.TI, t.TD});
  }
  if (exercise.Cascade.Tuning) {
    const TTuning& t = *exercise.Cascade.Tuning;
    loop.ApplyFlowTuning({t.Kp, DerivedKi(t.Kp, t.TI), DerivedKd(t.Kp, t.TD), t.TI, t.TD});
  }
  loop.SetDrivenValve(start.ChargeDriven);
  loop.SetAutomatic(start.Automatic);
  // Checked by the reader: a cascade only with V1 driven.
  loop.SetCascadeMode(exercise.Cascade.Mode);
  // The flow controller's setpoint: the file's, else V1's flow at the start (nothing the console
  // had asked before counts).
  const TProcessState process = loop.Process();
  const double maxFlow = loop.Plant().MaxFlow;
  loop.SetFlowSetpoint(start.FlowSetpoint.value_or(maxFlow > 0 ? process.Tank.Flows[0] / maxFlow * 100 : 0));
  loop.SetFlowNoiseSeed(exercise.Seed);
  // A run that starts in automatic starts at rest: its first output is the driven valve's opening
  // (with no derivative kick), rather than the jump to the proportional term alone that a switch to
  // automatic gives.
  if (start.Automatic) loop.PresetOutput(start.Openings[start.ChargeDriven ? 0 : 1]);
  RandSeed(exercise.Seed);
}

void ApplyExerciseEvent(const TExerciseEvent& event, TControlLoop& loop) {
  if (event.Setpoint) loop.SetSetpoint(*event.Setpoint);
  const TValveId valves[] = {TValveId::V1, TValveId::V2, TValveId::V3, TValveId::V4};
  for (std::size_t k = 0; k < 4; ++k) {
    if (event.Openings[k]) loop.SetDemand(valves[k], *event.Openings[k]);
  }
  if (event.Noise) loop.SetNoise(*event.Noise);
  if (event.DeadTime) loop.SetTransportDelay(*event.DeadTime);
  if (event.Automatic) loop.SetAutomatic(*event.Automatic);
  if (event.Mode) loop.SetCascadeMode(*event.Mode);  // the reader refused a cascade on V2
  if (event.FlowSetpoint) loop.SetFlowSetpoint(*event.FlowSetpoint);
  if (event.Pressure) loop.SetSupplyPressure(*event.Pressure);
}

TExerciseRun::TExerciseRun(const TExercise& exercise, TControlLoop& loop)
    : FLoop(loop),
      FPlayer(exercise, loop.Cycle().Rate),
      FRecords(std::any_of(exercise.Criteria.begin(), exercise.Criteria.end(),
                           [](const TCriterion& criterion) { return criterion.OfTheRun(); })) {}

void TExerciseRun::Attach() {
  FFinished = false;
  FLoop.AddPart(TStage::Schedule, *this);
  if (FRecords) {
    FRecorder.Reserve(FPlayer.EndStep() / StepsPerRefresh);
    FLoop.AddPart(TStage::Observe, FRecorder);
  }
}

void TExerciseRun::Detach() {
  FLoop.RemovePart(*this);
  FLoop.RemovePart(FRecorder);
  FLoop.ClearFaults();
}

void TExerciseRun::TRecorder::Reserve(std::size_t refreshes) {
  FSamples.clear();
  FSamples.reserve(refreshes);
}

void TExerciseRun::TRecorder::Step(TStepFrame& frame) {
  // The room was made for the run's refreshes: a step beyond it records nothing rather than allocate.
  if (frame.Step % StepsPerRefresh != 0 || FSamples.size() == FSamples.capacity()) return;
  FSamples.push_back({frame.Step, frame.Level, frame.ValveDemand, frame.ValveStem});
}

void TExerciseRun::Step(TStepFrame& frame) {
  if (FPlayer.Ended(frame.Step)) {
    FFinished = true;
    frame.EndRun = true;
    return;
  }
  for (const TExerciseEvent& event : FPlayer.Due(frame.Step)) ApplyExerciseEvent(event, FLoop);
}

}  // namespace vasorel
