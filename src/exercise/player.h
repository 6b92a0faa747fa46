#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/cyclefigures.h"
#include "analysis/evaluation.h"
#include "control/controlloop.h"
#include "control/stepmessage.h"
#include "control/steppart.h"
#include "exercise/exercise.h"

namespace vasorel {

// The exercise's timetable in control steps: pure, driven only by the step's number in its run
// (the run's first step is 1, and step n ends n / cycleRate s after the start), so a run plays the
// same at any speed and under any load.
class TExercisePlayer {
 public:
  TExercisePlayer(const TExercise& exercise, std::uint8_t cycleRate);

  // The step at which event k (from 0) is made: round(t_s × cycle rate), at least 1. It is made
  // before that step advances the plant, so that step's snapshot is the first to show it.
  std::uint64_t EventStep(std::size_t k) const { return FEventSteps.at(k); }
  // The run's last step: duracion_s × the cycle rate, rounded up to a whole display refresh, so the
  // last refresh shows the end.
  std::uint64_t EndStep() const { return FEndStep; }
  // The events made before step `step` runs (in the file's order; empty for most steps).
  std::span<const TExerciseEvent> Due(std::uint64_t step) const;
  // The faults in the run's steps, in the file's order: fault k acts from round(t_s × cycle rate)
  // (at least 1) while the step is below round((t_s + duracion_s) × cycle rate) (at least one step).
  const std::vector<TPlannedFault>& Faults() const { return FFaults; }
  bool Ended(std::uint64_t step) const { return step > FEndStep; }

 private:
  std::vector<TExerciseEvent> FEvents;
  std::vector<std::uint64_t> FEventSteps;
  std::vector<TPlannedFault> FFaults;
  std::uint64_t FEndStep = 0;
};

// Puts the loop in the state the exercise starts from, as the console's controls would: the plant
// and the transmitter's delay (when given), the four valves' settings (ideal unless given), the
// exercise's faults in place of any the loop had, the tank's level, the valves' openings, the noise,
// the setpoint reached, the driven valve, manual or automatic, the tuning (when given; Ki and Kd
// derived as the tuning panel's "Auto" does), the controller's memory cleared (or, starting in
// automatic, set so that the first output is the driven valve's opening: the run starts at rest),
// the supply pressure, the loop's structure and the flow controller's tuning (when given) and
// setpoint (the file's, else V1's flow at the start), and the noise's generators (the plant's, FT's
// and the faults' bursts) seeded with `semilla`. UI thread, timer stopped.
void PrepareExerciseRun(const TExercise& exercise, TControlLoop& loop);

// One event, made as the operator's moves would be: the setpoint's request, the valves' and the
// noise's demands, the transmitter's delay, the automatic switch (which clears the controller's
// memory, as "ACTIVAR CONTROL" does), the loop's structure, the flow setpoint and the supply
// pressure. Any thread; the step calls it on the timer thread.
void ApplyExerciseEvent(const TExerciseEvent& event, TControlLoop& loop);

// A running exercise: plays its player's timetable from inside the control step (a part of the
// loop's schedule), ends the run's steps after the last, and, when a criterion grades a figure of
// the whole run, records every refresh of it (an observer). Outlives its attachment to the loop.
class TExerciseRun : public TStepPart {
 public:
  TExerciseRun(const TExercise& exercise, TControlLoop& loop);
  TExerciseRun(const TExerciseRun&) = delete;
  TExerciseRun& operator=(const TExerciseRun&) = delete;

  // Joins the loop's steps; Detach leaves them and takes the exercise's faults out of the loop (the
  // last snapshot still shows them). UI thread, timer stopped.
  void Attach();
  void Detach();
  // Every refresh of the run so far, for its run-wide criteria (empty when it has none). UI thread,
  // once the timer is stopped.
  std::span<const TCycleSample> Samples() const { return FRecorder.Samples(); }

  const TExercisePlayer& Player() const { return FPlayer; }
  // True once a step has found the run over (the step after EndStep); any thread.
  bool Finished() const { return FFinished.load(); }
  // True when this step's snapshot is the run's last: the console stops the run after showing it.
  bool IsLastStep(std::uint64_t step) const { return step == FPlayer.EndStep(); }

  // Timer thread only.
  void Step(TStepFrame& frame) override;

 private:
  // The observer: one sample a refresh up to the run's end, into room made at Attach.
  class TRecorder final : public TStepPart {
   public:
    void Reserve(std::size_t refreshes);
    std::span<const TCycleSample> Samples() const { return FSamples; }
    void Step(TStepFrame& frame) override;

   private:
    std::vector<TCycleSample> FSamples;
  };

  TControlLoop& FLoop;
  TExercisePlayer FPlayer;
  const bool FRecords;
  TRecorder FRecorder;
  std::atomic<bool> FFinished{false};
};

}  // namespace vasorel
