#include "exercise/simulate.h"

#include <memory>

#include "control/controlloop.h"
#include "exercise/player.h"
#include "model/capacitor.h"
#include "model/globals.h"
#include "model/tanque.h"

namespace vasorel {

TExerciseOutcome SimulateExercise(const TExercise& exercise, const TTuning& studentTuning, const TPlant& plantAsItIs) {
  TControlLoop loop;
  loop.SetupCycle(1);
  loop.SetpointTh = std::make_unique<TCapac>();
  loop.SetpointTh->SetK(DefaultSetpointLagK);
  loop.TankTh = std::make_unique<TTank>();
  ApplyPlant(*loop.TankTh, plantAsItIs);
  loop.ApplyTuning(studentTuning.Kp, DerivedKi(studentTuning.Kp, studentTuning.TI),
                   DerivedKd(studentTuning.Kp, studentTuning.TD), studentTuning.TI, studentTuning.TD);
  loop.SetTimerDriver(TTimerDriver::Manual);

  PrepareExerciseRun(exercise, loop);
  TExerciseRun run(exercise, CycleRate);
  run.Attach(loop);
  TEvaluator evaluator(RefreshPeriod());
  evaluator.StartRun();
  loop.OpenLoopClock();
  loop.BeginRun();
  loop.SetTimerActive(true);
  loop.Running = true;

  TExerciseOutcome outcome;
  while (!run.Finished()) {
    loop.HRTimerCallback();
    const TStepSnapshot snapshot = loop.LastSnapshot();
    if (run.Finished() || snapshot.Step % StepsPerRefresh != 0) continue;
    outcome.Records.push_back({snapshot.SpVal, snapshot.InVal, snapshot.OuVal});
    evaluator.Feed(EvalSampleOf(snapshot), TuningInEffect(loop.AppliedTuning()));
    if (run.IsLastStep(snapshot.Step)) break;
  }
  loop.SetTimerActive(false);
  loop.Running = false;
  TExerciseRun::Detach(loop);
  evaluator.EndRun();
  outcome.Events = evaluator.Events();
  outcome.Grade = GradeExercise(exercise, outcome.Events, CycleRate);
  return outcome;
}

}  // namespace vasorel
