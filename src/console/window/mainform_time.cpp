#include <QAction>

#include "console/panels/pipepanel.h"
#include "console/panels/variablespanel.h"
#include "console/window/mainform.h"

// Time in the student's hands: the process's speed, its pause and single refreshes while paused.
// The loop does the stepping; the window keeps its menu and the P&ID's caption in step with it.

namespace vasorel {

void TMainForm::SetSpeed(int speed) {
  FLoop->SetSpeed(speed);
  ShowTimeState();
}

void TMainForm::SetProcessPaused(bool paused) {
  FLoop->SetPaused(paused);
  ShowTimeState();
}

void TMainForm::StepOneRefresh() {
  if (FLoop->Paused() && FLoop->Running()) FLoop->StepOneRefresh();
}

void TMainForm::ShowTimeState() {
  const int speed = FLoop->Speed();
  for (std::size_t i = 0; i < SpeedActions.size(); ++i) {
    SpeedActions[i]->setChecked(TControlLoop::Speeds[i] == speed);
  }
  SlowerAction->setEnabled(speed != TControlLoop::Speeds.front());
  FasterAction->setEnabled(speed != TControlLoop::Speeds.back());
  PauseProcessAction->setChecked(FLoop->Paused());
  StepRefreshAction->setEnabled(FLoop->Paused());
  // The caption changes now, not at the next refresh, which a paused process never brings.
  if (FLoop->Running() && FLastShown.Step != 0) {
    const TLoopReading loop = Reading();
    FPipePanel->ShowRefresh(FLastShown, loop);
    FVariablesPanel->ShowLoop(loop.UsedCycle, loop.UsedTime, loop.Speed);
  }
}

}  // namespace vasorel
