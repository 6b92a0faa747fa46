#pragma once

#include <array>
#include <vector>

#include "analysis/evaluation.h"
#include "control/flowloop.h"
#include "control/tuningrules.h"
#include "exercise/exercise.h"
#include "exercise/grading.h"
#include "model/plant.h"

namespace vasorel {

// A whole exercise run without a window (TExercisePlay at 100 Hz), from the state the console has at
// its first showing (the default plant unless the exercise gives one, no delay unless it gives one,
// the given tuning in effect unless it gives one, the default options). For tests, benchmarks and
// the guide's figures.
struct TExerciseOutcome {
  std::vector<std::array<double, 3>> Records;  // each refresh's lagged setpoint, measured level, output
  std::vector<TEvent> Events;
  TExerciseGrade Grade;
};

// studentFlowTuning: the flow controller's as the student left it (the exercise's [cascada] tuning
// replaces it when it gives one).
TExerciseOutcome SimulateExercise(const TExercise& exercise, const TTuning& studentTuning,
                                  const TPlant& plantAsItIs = DefaultPlant,
                                  const TTuning& studentFlowTuning = DefaultFlowTuning);

}  // namespace vasorel
