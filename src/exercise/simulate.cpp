#include "exercise/simulate.h"

#include <memory>

#include "control/loopbuilder.h"
#include "exercise/player.h"

namespace vasorel {

TExerciseOutcome SimulateExercise(const TExercise& exercise, const TTuning& studentTuning, const TPlant& plantAsItIs) {
  const std::unique_ptr<TControlLoop> loop =
      TLoopBuilder().Plant(plantAsItIs).Cycle(CycleForTimer(1)).Driver(TTimerDriver::Manual).Build();
  const TTuning& t = studentTuning;
  loop->ApplyTuning({t.Kp, DerivedKi(t.Kp, t.TI), DerivedKd(t.Kp, t.TD), t.TI, t.TD});

  PrepareExerciseRun(exercise, *loop);
  TExerciseRun run(exercise, *loop);
  run.Attach();
  TEvaluator evaluator(RefreshPeriod(loop->Cycle()));
  evaluator.StartRun();
  loop->OpenLoopClock();
  loop->BeginRun();
  loop->SetTimerActive(true);
  loop->SetRunning(true);

  TExerciseOutcome outcome;
  while (!run.Finished()) {
    loop->HRTimerCallback();
    const TStepSnapshot snapshot = loop->LastSnapshot();
    if (run.Finished() || snapshot.Step % StepsPerRefresh != 0) continue;
    outcome.Records.push_back({snapshot.SpVal, snapshot.InVal, snapshot.OuVal});
    evaluator.Feed(EvalSampleOf(snapshot), TuningInEffect(loop->AppliedTuning()));
    if (run.IsLastStep(snapshot.Step)) break;
  }
  loop->SetTimerActive(false);
  loop->SetRunning(false);
  run.Detach();
  evaluator.EndRun();
  outcome.Events = evaluator.Events();
  outcome.Grade = GradeExercise(exercise, outcome.Events, loop->Cycle().Rate, run.Samples());
  return outcome;
}

}  // namespace vasorel
