#include <QDateTime>

#include "console/panels/startpanel.h"
#include "console/panels/variablespanel.h"
#include "console/window/mainform.h"
#include "console/window/mainform_external.h"
#include "console/window/mainform_log.h"
#include "exercise/actions.h"

// Run and control commands: start and stop of a run, manual and automatic control.

namespace vasorel {

void TMainForm::StartBtClick() {
  if (!FLoop->Running()) {
    FStartPanel->ShowRunning(true);
    FRunStart = QDateTime::currentDateTime();
    // The log opens the run's file, the evaluation and the history start afresh, a tuning typed
    // before the start can now be applied, the automatic lamp tells the switch.
    for (TRefreshView* view : FViews) view->RunStarted();
    FLoop->OpenLoopClock();
    FLoop->BeginRun();
    // Messages of the last run that never woke the window stay with that run.
    FStepMailbox.Clear();
    FLoop->SetTimerActive(true);
    // Ticks that come before this line find no run and do nothing.
    FLoop->SetRunning(true);
    return;
  }

  FStartPanel->ShowRunning(false);
  FLoop->SetTimerActive(false);
  // The steps that ran before the stop belong to the run: their refreshes are recorded, not drawn.
  if (!FStopping) {
    FStopping = true;
    DrainSteps();
    FStopping = false;
  }
  FShowPending = false;
  // The next run starts running; its speed stays the student's.
  SetProcessPaused(false);
  // The log closes the run's file, the evaluation writes its events beside it, a lab test in
  // course ends, the exercise is graded on the events, and every view comes to rest.
  for (TRefreshView* view : FViews) view->RunStopped();
  FLoop->ClearOutputs();
  FLoop->EmptyTank();
  FLoop->SetRunning(false);
  FLogRoom->ReportLogFailure();
}

void TMainForm::AutoBtClick() {
  // No slider may keep the focus: the slider handlers act only on a focused one.
  FStartPanel->setFocus();
  const bool automatic = FVariablesPanel->AutoDown();
  // The switch clears the PID's memory, as "Reinicio PID" does.
  GiveCommand(TStudentAction::Switch(TActionKind::Automatic, automatic));
  FVariablesPanel->ShowAutomatic(automatic);
  FVariablesPanel->SetAutoLamp(automatic);
  FExternal->ShowMode();
}

void TMainForm::ResetBtClick() { GiveCommand(TStudentAction::Of(TActionKind::ResetPid, 0)); }

}  // namespace vasorel
