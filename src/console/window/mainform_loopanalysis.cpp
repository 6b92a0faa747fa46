#include "console/window/mainform_loopanalysis.h"

#include <QTimer>

#include "analysis/evaluation.h"
#include "console/panels/labpanel.h"
#include "console/panels/variablespanel.h"

// The loop analysis: the loop as it stands for the model and the figures, and the measured
// response of the newest setpoint event for the prediction to be laid on.

namespace vasorel {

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
    point.Pressure = loop.SupplyPressure();
    point.InletValve = loop.ValveSettings(TValveId::V1);
    inputs.Point = point;
  }
  inputs.StepFit = fit;
  inputs.Tuning = loop.AppliedTuning();
  inputs.Options = loop.PidOptions();
  inputs.Structure = loop.CascadeMode();
  inputs.FlowTuning = loop.FlowTuning();
  inputs.FlowOptions = loop.FlowPidOptions();
  return inputs;
}

}  // namespace

TMainForm::TLoopAnalysisRoom::TLoopAnalysisRoom(TMainForm& form) : FForm(form), FIdle(new QTimer(&form)) {
  FIdle->setInterval(500);
  QObject::connect(FIdle, &QTimer::timeout, &form, [this] {
    if (!FForm.FLoop->Running()) ShowAnalysis();
  });
  FPanel.SetBuild([&form] { return new TLoopAnalysisPanel(&form); }, TLoopAnalysisPanel::FirstSize());
  form.LoopAnalysisAction = form.AddTool(FPanel, QStringLiteral("Análisis del lazo"), QKeySequence(Qt::Key_F6),
                                         [this] { ShowRefresh({}, {}); });
  form.AddView(*this);
}

void TMainForm::TLoopAnalysisRoom::RecordRefresh(const TStepSnapshot& snapshot) {
  TResponsePoint now;
  now.Setpoint = snapshot.SpVal;
  now.Level = snapshot.Tank.PercLoad;
  now.Measured = snapshot.InVal;
  now.Output = snapshot.OuVal;
  const std::vector<TEvent>& events = FForm.EvaluationEvents();
  if (events.empty()) {
    // A new run: the previous run's step stays shown until this one makes its own.
    FBefore = now;
    return;
  }
  const TEvent& newest = events.back();
  if (newest.Kind == TEventKind::Setpoint && newest.Open) {
    TMeasuredStep& measured = FMeasured;
    if (newest.Number != measured.Event || measured.Points.empty() || !FBefore) {
      const TResponsePoint before = FBefore.value_or(now);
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
  FBefore = now;
}

void TMainForm::TLoopAnalysisRoom::ShowRefresh(const TStepSnapshot&, const TLoopReading&) {
  const TLoopAnalysisPanel* panel = FPanel.Built();
  if (!panel) return;
  if (panel->isHidden()) {
    FIdle->stop();
    return;
  }
  if (!FIdle->isActive()) FIdle->start();
  ShowAnalysis();
}

void TMainForm::TLoopAnalysisRoom::ShowAnalysis() {
  TLoopAnalysisPanel* panel = FPanel.Built();
  if (!panel || panel->isHidden()) return;
  // A lab not built yet has fitted no model; its flow loop's model is no model of the level's process.
  const TLabPanel* lab = FForm.FLabPanel.Built();
  panel->ShowInputs(LoopInputs(*FForm.FLoop, FForm.FVariablesPanel->ChargeDriven(),
                               lab ? lab->Model(TLoopId::Level) : std::optional<TProcessModel>{}));
  panel->ShowMeasured(FMeasured);
}

}  // namespace vasorel
