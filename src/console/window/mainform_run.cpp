#include <QDateTime>

#include "console/panels/controlpanel.h"
#include "console/panels/graphpanel.h"
#include "console/panels/labpanel.h"
#include "console/panels/periodpanel.h"
#include "console/panels/pipepanel.h"
#include "console/panels/startpanel.h"
#include "console/panels/tuningpanel.h"
#include "console/panels/variablespanel.h"
#include "console/window/mainform.h"
#include "exercise/actions.h"

// Run and control commands: start and stop of a run, manual and automatic control.

namespace vasorel {

void TMainForm::StartBtClick() {
  if (!FLoop->Running()) {
    FStartPanel->ShowRunning(true);
    // Tuning typed before the start can still be applied during the run.
    FTuningPanel->RunStarted();
    FRunStart = QDateTime::currentDateTime();
    Log->StartRun(FRunStart);
    FLogFailureShown = false;
    StartEvaluationRun();
    StartHistory();
    FVariablesPanel->SetAutoLamp(FVariablesPanel->AutoDown());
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
  // Every record of this run goes to this run's file, whether or not "Guardar" is still down.
  NoteLogWrite(Log->EndRun());
  EndEvaluationRun();
  EndExerciseRun();
  if (TLabPanel* lab = FLabPanel.Built()) lab->RunStopped();
  FVariablesPanel->SetAutoLamp(false);
  ShowIdle();
  FLoop->ClearOutputs();
  FLoop->EmptyTank();
  FLoop->SetRunning(false);
  ReportLogFailure();
}

void TMainForm::ShowIdle() {
  FControlPanel->ShowIdle();
  // The slider's label keeps telling what its slider asks for, which a stop leaves as it was.
  FVariablesPanel->ShowSetpointAsked();
  FPeriodPanel->ShowPeriod(0);
  FGraphPanel->ShowBackground();
  FPipePanel->ShowBackground();
  FVariablesPanel->ClearLoop();
  FGraphPanel->ClearSamples();
  ShowController(TStepSnapshot{});
  ShowExternalMode();
}

void TMainForm::AutoBtClick() {
  // No slider may keep the focus: the slider handlers act only on a focused one.
  FStartPanel->setFocus();
  const bool automatic = FVariablesPanel->AutoDown();
  // The switch clears the PID's memory, as "Reinicio PID" does.
  GiveCommand(TStudentAction::Switch(TActionKind::Automatic, automatic));
  FVariablesPanel->ShowAutomatic(automatic);
  FVariablesPanel->SetAutoLamp(automatic);
  ShowExternalMode();
}

void TMainForm::ResetBtClick() { GiveCommand(TStudentAction::Of(TActionKind::ResetPid, 0)); }

}  // namespace vasorel
