/*
 * Builds a loop stepped by hand and plays one exercise through it. The constructor applies the
 * start's settings first and lets PrepareExerciseRun overwrite what the exercise sets, then joins
 * the replay and the run to the loop's schedule. Run calls the timer callback itself, step after
 * step, and hands refresh snapshots to the evaluation and then to the caller.
 */
#include "exercise/play.h"

#include "control/loopbuilder.h"

namespace vasorel {

TExercisePlay::TExercisePlay(const TExercise& exercise, const TPlayStart& start, std::vector<TStampedAction> actions)
    : FLoop(TLoopBuilder().Plant(start.Plant).Cycle(start.Cycle).Driver(TTimerDriver::Manual).Build()),
      FEvaluation(start.Cycle) {
  FLoop->SetTransportDelay(start.DeadTime);
  FLoop->SetPidOptions(start.Options);
  FLoop->ApplyTuning(start.Tuning);
  FLoop->ApplyFlowTuning(start.FlowTuning);
  PrepareExerciseRun(exercise, *FLoop);
  // The replayed actions come first in the schedule, as the window's commands landed before the
  // step that read them, and the exercise's own moves of that step after them.
  FReplay = std::make_unique<TActionReplay>(std::move(actions), *FLoop);
  FLoop->AddPart(TStage::Schedule, *FReplay);
  FRun = std::make_unique<TExerciseRun>(exercise, *FLoop);
  FRun->Attach();
}

// The loop holds both parts by reference and, being declared first, is destroyed after them, so
// they leave it here.
TExercisePlay::~TExercisePlay() {
  FLoop->SetTimerActive(false);
  FRun->Detach();
  FLoop->RemovePart(*FReplay);
}

TAppliedTuning TExercisePlay::Tuning() const { return FLoop->AppliedTuning(); }
TAppliedTuning TExercisePlay::FlowTuning() const { return FLoop->FlowTuning(); }
TPidOptions TExercisePlay::Options() const { return FLoop->PidOptions(); }
TPlant TExercisePlay::Plant() const { return FLoop->Plant(); }
double TExercisePlay::DeadTime() const { return FLoop->TransportDelay(); }
const TCycle& TExercisePlay::Cycle() const { return FLoop->Cycle(); }

void TExercisePlay::Run(const std::function<void(const TStepSnapshot&)>& refresh) {
  FEvaluation.Start(FLoop->SettingsChanges());
  FLoop->OpenLoopClock();
  FLoop->BeginRun();
  FLoop->SetTimerActive(true);
  FLoop->SetRunning(true);
  while (!FRun->Finished()) {
    FLoop->HRTimerCallback();
    const TStepSnapshot snapshot = FLoop->LastSnapshot();
    if (FRun->Finished() || snapshot.Step % StepsPerRefresh != 0) continue;
    FEvaluation.Feed(snapshot);
    if (refresh) refresh(snapshot);
    // EndStep is a multiple of StepsPerRefresh, so the last step passes the filter above and the
    // loop stops here, without the further step that would set Finished.
    if (FRun->IsLastStep(snapshot.Step)) break;
  }
  FLoop->SetTimerActive(false);
  FLoop->SetRunning(false);
  FEvaluation.End();
}

}  // namespace vasorel
