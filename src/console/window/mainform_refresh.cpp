#include "console/panels/controlpanel.h"
#include "console/panels/disturbpanel.h"
#include "console/panels/graphpanel.h"
#include "console/panels/historywindow.h"
#include "console/panels/labpanel.h"
#include "console/panels/periodpanel.h"
#include "console/panels/pipepanel.h"
#include "console/panels/startpanel.h"
#include "console/panels/variablespanel.h"
#include "console/window/mainform.h"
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
  ReportLogFailure();
  // Last: an exercise's final refresh stops the run.
  if (message.Snapshot.Step != 0) RefreshExercise(message.Snapshot);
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
  FGraphPanel->PushSamples(snapshot.SpVal, snapshot.InVal, snapshot.OuVal);
  // The record is the process's, whether the chart is paused or not.
  if (FGraphPanel->Saving()) {
    AppendLogRecord(SimulatedMoment(snapshot), Tenths(snapshot.SpVal), Tenths(snapshot.InVal), Tenths(snapshot.OuVal));
  }
  RefreshEvaluation(snapshot);
  RecordExerciseRefresh(snapshot);
  RecordHistory(snapshot);
  if (TLabPanel* lab = FLabPanel.Built()) lab->Refresh(snapshot);
  RecordLoopAnalysis(snapshot);
}

void TMainForm::ShowRefresh(const TStepSnapshot& snapshot) {
  FShownStep = snapshot.Step;
  const TTank::TState& tank = snapshot.Tank;
  FControlPanel->ShowValues(snapshot.SpVal, snapshot.InVal, snapshot.OuVal);
  // The driven valve's slider follows the PID's output and the outside controller's demand alike.
  FVariablesPanel->ShowRefresh(snapshot.Automatic || snapshot.External, snapshot.OuVal, tank.Openings[0],
                               tank.Openings[1]);
  if (!FPeriodPanel->isHidden()) FPeriodPanel->ShowPeriod(snapshot.ErrPerMax);
  FGraphPanel->DrawTrend();
  ShowPipeFrame(snapshot);
  ShowEvaluation();
  if (THistoryWindow* history = FHistoryWindow.Built()) history->LiveChanged();
  ShowController(snapshot);
  ShowLoopAnalysis();
  RefreshExternal(snapshot);
  ShowLoopRate();
}

void TMainForm::ShowPipeFrame(const TStepSnapshot& snapshot) {
  const TTank::TState& tank = snapshot.Tank;
  TPipeFrame frame;
  frame.ChargeLayout = FVariablesPanel->ChargeDriven();
  frame.SpValCaption = PercentText(snapshot.SpVal);
  frame.OuValCaption = PercentText(snapshot.OuVal);
  frame.InValCaption = PercentText(snapshot.InVal);
  frame.DisturbNoiseCaption = NoiseText(tank.Noise);
  frame.V1 = tank.Openings[0];
  frame.V2 = tank.Openings[1];
  frame.V3 = tank.Openings[2];
  frame.V4 = tank.Openings[3];
  frame.PercLoad = tank.PercLoad;
  frame.RealLoadVolume = tank.RealLoadVolume;
  frame.RealLoadHeight = tank.RealLoadHeight;
  frame.CurChargeFlow = tank.Flows[0];
  frame.CurDischargeFlow = tank.Flows[1];
  frame.CurDistChargeFlow = tank.Flows[2];
  frame.CurDistDischargeFlow = tank.Flows[3];
  frame.TransportDelay = FLoop->TransportDelay();
  frame.TimeCaption = TimeText(FLoop->Speed(), FLoop->Paused());
  FPipePanel->DrawFrame(frame);
}

void TMainForm::ShowLoopRate() { FVariablesPanel->ShowLoop(FLoop->UsedCycle(), FLoop->UsedTime(), FLoop->Speed()); }

}  // namespace vasorel
