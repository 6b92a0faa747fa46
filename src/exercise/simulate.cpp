#include "exercise/simulate.h"

#include "exercise/actions.h"
#include "exercise/play.h"

namespace vasorel {

TExerciseOutcome SimulateExercise(const TExercise& exercise, const TTuning& studentTuning, const TPlant& plantAsItIs,
                                  const TTuning& studentFlowTuning) {
  TPlayStart start;
  start.Plant = plantAsItIs;
  start.Tuning = AutoTuning(studentTuning);
  start.FlowTuning = AutoTuning(studentFlowTuning);
  TExercisePlay play(exercise, start);
  TExerciseOutcome outcome;
  play.Run([&outcome](const TStepSnapshot& snapshot) {
    outcome.Records.push_back({snapshot.SpVal, snapshot.InVal, snapshot.OuVal});
  });
  outcome.Events = play.Evaluation().Events();
  outcome.Grade = GradeExercise(exercise, outcome.Events, play.Cycle().Rate, play.Samples());
  return outcome;
}

}  // namespace vasorel
