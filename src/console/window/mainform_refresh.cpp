#include "console/panels/controlpanel.h"
#include "console/panels/disturbpanel.h"
#include "console/panels/graphpanel.h"
#include "console/panels/labpanel.h"
#include "console/panels/periodpanel.h"
#include "console/panels/pipepanel.h"
#include "console/panels/startpanel.h"
#include "console/panels/variablespanel.h"
#include "console/window/mainform.h"

// The display refresh: what every step message shows on the console. A refresh shows and records
// its own step's snapshot, so refreshes the window handles late still each show their moment.

namespace vasorel {

void TMainForm::WMSimStep(const TStepMessage& message) {
  // Messages of a step that was in flight at a stop end here.
  if (!FLoop.Running.load() || !FLoop.HRTimer.IsStarted.load()) return;

  // The lamps take every step's code at once, but the screen shows them once per refresh.
  FControlPanel->TakeTrendCode(message.TrendCode);
  if (++FFpsDivider != StepsPerRefresh) return;
  FFpsDivider = 0;
  FControlPanel->FlushLamps();

  // The operator's choice of the driven valve reaches the step at every refresh.
  FLoop.PublishActuator(FVariablesPanel->ChargeDriven());
  // A step lost while the window stalled for seconds has no snapshot: nothing to show or record.
  if (message.Snapshot.Step != 0) RefreshViews(message.Snapshot);

  FVariablesPanel->ShowLoop(FLoop.UsedCycle.load(), FLoop.UsedTime.load());
  FStartPanel->Blink();

  // Only now, with the whole refresh done: the box runs an event loop of its own.
  ReportLogFailure();
}

void TMainForm::RefreshViews(const TStepSnapshot& snapshot) {
  const TTank::TState& tank = snapshot.Tank;
  FControlPanel->ShowValues(snapshot.SpVal, snapshot.InVal, snapshot.OuVal);
  FVariablesPanel->ShowRefresh(snapshot.Automatic, snapshot.OuVal, tank.Openings[0], tank.Openings[1]);
  if (!FPeriodPanel->isHidden()) FPeriodPanel->ShowPeriod(snapshot.ErrPerMax);

  FGraphPanel->PushSamples(snapshot.SpVal, snapshot.InVal, snapshot.OuVal);
  FGraphPanel->DrawTrend();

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
  frame.TransportDelay = FLoop.TransportDelay();
  FPipePanel->DrawFrame(frame);

  // The record is the process's, whether the chart is paused or not.
  if (FGraphPanel->Saving()) AppendLogRecord(Tenths(snapshot.SpVal), Tenths(snapshot.InVal), Tenths(snapshot.OuVal));

  RefreshEvaluation(snapshot);
  FLabPanel->Refresh(snapshot);
}

}  // namespace vasorel
