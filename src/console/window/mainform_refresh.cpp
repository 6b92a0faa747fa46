#include "console/panels/controlpanel.h"
#include "console/panels/startpanel.h"
#include "console/panels/variablespanel.h"
#include "console/window/mainform.h"
#include "console/window/mainform_exercise.h"
#include "console/window/mainform_log.h"
#include "exercise/actions.h"

#include <cmath>

// The display refresh: what every step message shows on the console. A refresh shows and records
// its own step's snapshot, so refreshes the window handles late still each show their moment.

namespace vasorel {

void TMainForm::WMSimStep(const TStepMessage& message) {
  // Messages of a step that was in flight at a stop end here, unless the stop itself takes them.
  if (!FLoop->Running() || (!FLoop->TimerStarted() && !FStopping)) return;

  // The lamps take every step's code at once, but the screen shows them once per refresh.
  FControlPanel->TakeTrendCode(message.TrendCode);
  if (++FFpsDivider != StepsPerRefresh) return;
  FFpsDivider = 0;
  FControlPanel->FlushLamps();

  // The operator's choice of the driven valve reaches the step at the refresh after it.
  if (const bool charge = FVariablesPanel->ChargeDriven(); FLoop->Controller().ActIsCharge != charge) {
    GiveCommand(TStudentAction::Switch(TActionKind::DrivenValve, charge));
  }
  // A step lost while the window stalled for seconds has no snapshot: nothing to show or record.
  if (message.Snapshot.Step != 0) {
    FLastShown = message.Snapshot;
    RecordRefresh(message.Snapshot);
    // Every refresh is recorded; the screen shows only the newest of those handed over together
    // (at ×20, eighty steps arrive at once), so the console draws at most once a wake-up.
    FShowPending = true;
    if (FDraining == 0) ShowPendingRefresh();
  }

  FStartPanel->Blink();

  // Only now, with the whole refresh done: the box runs an event loop of its own.
  FLogRoom->ReportLogFailure();
  // Last: an exercise's final refresh stops the run.
  if (message.Snapshot.Step != 0) FExercise->Refresh(message.Snapshot);
}

void TMainForm::ShowPendingRefresh() {
  if (!FShowPending || !FLoop->Running() || FStopping) return;
  FShowPending = false;
  ShowRefresh(FLastShown);
}

QDateTime TMainForm::SimulatedMoment(const TStepSnapshot& snapshot) const {
  // Each step is one cycle of the run's own time, whatever the speed and the pauses.
  return FRunStart.addMSecs(std::llround(static_cast<double>(snapshot.Step) * 1000.0 / snapshot.Cycle.Rate));
}

void TMainForm::RecordRefresh(const TStepSnapshot& snapshot) {
  for (TRefreshView* view : FViews) view->RecordRefresh(snapshot);
}

void TMainForm::ShowRefresh(const TStepSnapshot& snapshot) {
  FShownStep = snapshot.Step;
  const TLoopReading loop = Reading();
  for (TRefreshView* view : FViews) view->ShowRefresh(snapshot, loop);
}

TLoopReading TMainForm::Reading() const {
  return {FLoop->Speed(), FLoop->Paused(), FLoop->UsedCycle(), FLoop->UsedTime(), FLoop->TransportDelay()};
}

TStepSnapshot TMainForm::CurrentRefresh() const { return FLoop->Running() ? FLastShown : TStepSnapshot{}; }

}  // namespace vasorel
