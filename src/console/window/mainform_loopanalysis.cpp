#include <QTimer>

#include "analysis/evaluation.h"
#include "console/panels/labpanel.h"
#include "console/panels/loopanalysispanel.h"
#include "console/panels/variablespanel.h"
#include "console/window/mainform.h"

// The loop analysis: the loop as it stands for the model and the figures, and the measured
// response of the newest setpoint event for the prediction to be laid on.

namespace vasorel {

struct TMainForm::TLoopAnalysisRoom {
  TMeasuredStep Measured;
  std::optional<TResponsePoint> Before;  // the refresh before the newest, as an event's start needs it
  QTimer* Idle = nullptr;                // between runs no refresh comes: a tuning or a plant typed then
};

namespace {

// The process model's operating point and the controller, read from the loop now.
TLoopAnalysisInputs LoopInputs(const TControlLoop& loop, bool chargeDriven, const std::optional<TProcessModel>& fit) {
  TLoopAnalysisInputs inputs;
  const TProcessState process = loop.Process();
  if (process.Present) {
    TOperatingPoint point;
    point.Plant = loop.Plant();
    point.Level = process.Tank.PercLoad;
    point.Openings = process.Tank.Openings;
    point.ChargeDriven = chargeDriven;
    point.DeadTime = loop.TransportDelay();
    inputs.Point = point;
  }
  inputs.StepFit = fit;
  inputs.Tuning = loop.AppliedTuning();
  inputs.Options = loop.PidOptions();
  return inputs;
}

}  // namespace

void TMainForm::ToggleLoopAnalysis() {
  if (!FLoopAnalysis) FLoopAnalysis = std::make_shared<TLoopAnalysisRoom>();
  if (FLoopAnalysis->Idle == nullptr) {
    FLoopAnalysis->Idle = new QTimer(this);
    FLoopAnalysis->Idle->setInterval(500);
    connect(FLoopAnalysis->Idle, &QTimer::timeout, this, [this] {
      if (!FLoop->Running()) ShowLoopAnalysis();
    });
  }
  FLoopAnalysisPanel->Toggle();
  if (FLoopAnalysisPanel->isHidden()) {
    FLoopAnalysis->Idle->stop();
  } else {
    FLoopAnalysis->Idle->start();
  }
  // A hidden panel is not fed; it catches up when shown.
  ShowLoopAnalysis();
}

void TMainForm::RecordLoopAnalysis(const TStepSnapshot& snapshot) {
  if (!FLoopAnalysis) FLoopAnalysis = std::make_shared<TLoopAnalysisRoom>();
  TLoopAnalysisRoom& room = *FLoopAnalysis;
  TResponsePoint now;
  now.Setpoint = snapshot.SpVal;
  now.Level = snapshot.Tank.PercLoad;
  now.Measured = snapshot.InVal;
  now.Output = snapshot.OuVal;
  const std::vector<TEvent>& events = EvaluationEvents();
  if (events.empty()) {
    // A new run: the previous run's step stays shown until this one makes its own.
    room.Before = now;
    return;
  }
  const TEvent& newest = events.back();
  if (newest.Kind == TEventKind::Setpoint && newest.Open) {
    TMeasuredStep& measured = room.Measured;
    if (newest.Number != measured.Event || measured.Points.empty() || !room.Before) {
      const TResponsePoint before = room.Before.value_or(now);
      measured = TMeasuredStep{};
      measured.Event = newest.Number;
      measured.Step.From = before.Setpoint;
      measured.Step.Level = before.Level;
      measured.Step.Output = before.Output;
      measured.Step.ChargeDriven = snapshot.ChargeDriven;
      measured.Step.CycleRate = snapshot.Cycle.Rate;
      measured.Step.StepsPerSample = StepsPerRefresh;
      measured.Points.push_back(before);
      measured.Points.back().Time = 0;
    }
    // A merged change moves the target of the same event.
    measured.Step.To = newest.To;
    if (measured.Points.size() < MaxMeasuredPoints) {
      now.Time = static_cast<double>(measured.Points.size()) * RefreshPeriod(snapshot.Cycle);
      measured.Points.push_back(now);
    }
  }
  room.Before = now;
}

void TMainForm::ShowLoopAnalysis() {
  TLoopAnalysisPanel* panel = FLoopAnalysisPanel.Built();
  if (!panel || panel->isHidden()) return;
  // A lab not built yet has fitted no model.
  const TLabPanel* lab = FLabPanel.Built();
  panel->ShowInputs(
      LoopInputs(*FLoop, FVariablesPanel->ChargeDriven(), lab ? lab->Model() : std::optional<TProcessModel>{}));
  if (FLoopAnalysis) panel->ShowMeasured(FLoopAnalysis->Measured);
}

}  // namespace vasorel
