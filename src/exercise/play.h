#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "control/controlloop.h"
#include "control/cycle.h"
#include "control/flowloop.h"
#include "control/pidlaw.h"
#include "control/tuningrules.h"
#include "exercise/actions.h"
#include "exercise/exercise.h"
#include "exercise/player.h"
#include "exercise/runevaluation.h"
#include "model/plant.h"

namespace vasorel {

// The loop as the window holds it when «Comenzar» is pressed, before the exercise sets its own
// plant, dead time and tuning: what a run started from, besides the file.
struct TPlayStart {
  TPlant Plant = DefaultPlant;
  double DeadTime = 0;                                        // s
  TAppliedTuning Tuning;                                      // the student's (the exercise's own replaces it)
  TAppliedTuning FlowTuning = AutoTuning(DefaultFlowTuning);  // the flow controller's, likewise
  TPidOptions Options;
  TCycle Cycle = CycleForTimer(1);
};

// A whole exercise run without a window, as fast as the machine steps it: the loop built and set
// as the window sets it at «Comenzar» (the start's plant, dead time, options and tuning, then the
// exercise's own state), the recorded actions played again before the steps they took effect in,
// the exercise's timetable after them, and the evaluation fed each refresh's snapshot by the
// console's own rule. UI thread (it owns its loop; no timer runs).
class TExercisePlay {
 public:
  TExercisePlay(const TExercise& exercise, const TPlayStart& start, std::vector<TStampedAction> actions = {});
  ~TExercisePlay();
  TExercisePlay(const TExercisePlay&) = delete;
  TExercisePlay& operator=(const TExercisePlay&) = delete;

  // What the first step runs with: the tuning, the flow controller's, the options, the plant, the dead time.
  TAppliedTuning Tuning() const;
  TAppliedTuning FlowTuning() const;
  TPidOptions Options() const;
  TPlant Plant() const;
  double DeadTime() const;
  const TCycle& Cycle() const;

  // Plays the run to its last step; `refresh` sees every refresh's snapshot after the evaluation
  // took it (the log's records). Once.
  void Run(const std::function<void(const TStepSnapshot&)>& refresh = {});
  const TRunEvaluation& Evaluation() const { return FEvaluation; }
  // The run's refreshes its run-wide criteria grade (TExerciseRun::Samples), once it has run.
  std::span<const TCycleSample> Samples() const { return FRun->Samples(); }
  std::uint64_t EndStep() const { return FRun->Player().EndStep(); }

 private:
  std::unique_ptr<TControlLoop> FLoop;
  std::unique_ptr<TActionReplay> FReplay;
  std::unique_ptr<TExerciseRun> FRun;
  TRunEvaluation FEvaluation;
};

}  // namespace vasorel
