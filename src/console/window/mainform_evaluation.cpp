#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "analysis/evaluation.h"
#include "console/panels/evaluationpanel.h"
#include "console/panels/graphpanel.h"
#include "console/support.h"
#include "console/views/reportpicture.h"
#include "console/widgets/application.h"
#include "console/window/mainform.h"
#include "console/window/mainform_evaluation.h"
#include "console/window/mainform_log.h"

// The evaluation of a run: the scorecard panel, the evaluation file beside the run's log and the
// report picture of the trend.

namespace vasorel {

namespace {

// "<log name>-evaluacion.csv".
const QString EvaluationTag = QStringLiteral("evaluacion");

QString ReportFolder(const TSampleLog& log) {
  if (TSampleLog::IsWritableFolder(log.LogDir)) return log.LogDir;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return documents.isEmpty() ? QDir::homePath() : documents;
}

// "<run start>-grafico.png" in the log folder, named as the run's log is.
QString SuggestedReportFile(const TSampleLog& log) {
  const QString folder = ReportFolder(log);
  const QString runFile =
      log.RunFile().isEmpty() ? TSampleLog::LogFileName(folder, QDateTime::currentDateTime()) : log.RunFile();
  return QDir(folder).filePath(QFileInfo(runFile).completeBaseName() + QStringLiteral("-grafico.png"));
}

}  // namespace

const std::vector<TEvent>& TMainForm::EvaluationEvents() const { return FEvaluation->Events(); }

const std::vector<TEventStart>& TMainForm::EvaluationStarts() const { return FEvaluation->Starts(); }

TMainForm::TEvaluationRoom::TEvaluationRoom(TMainForm& form) : FForm(form) {
  FPanel.SetBuild([&form] { return new TEvaluationPanel(&form); }, TEvaluationPanel::FirstSize());
  form.EvaluationAction =
      form.AddTool(FPanel, QStringLiteral("Evaluación"), QKeySequence(Qt::Key_F2), [this] { ShowEvents(); });
  form.AddView(*this);
}

void TMainForm::TEvaluationRoom::RunStarted() {
  FEvaluator = TEvaluator(RefreshPeriod(FForm.FLoop->Cycle()));
  FEvaluator.StartRun();
  FStarts.clear();
  FSettings = FForm.FLoop->SettingsChanges();
  FLabTest = false;
  if (TEvaluationPanel* panel = FPanel.Built()) {
    panel->SetNote(QString());
    panel->ShowEvents({}, {});
  }
}

void TMainForm::TEvaluationRoom::RecordRefresh(const TStepSnapshot& snapshot) {
  if (!FEvaluator.RunActive()) return;
  // A change of the tuning, the options, the plant or the dead time ends the open event at the
  // step it took effect, whatever the speed: a response measured on from there belongs to neither.
  if (snapshot.Settings != FSettings) {
    FSettings = snapshot.Settings;
    FEvaluator.CloseEvent();
  }
  if (snapshot.Options != FOptionsShown) {
    FOptionsShown = snapshot.Options;
    FOptions = PidOptionsText(snapshot.Options);
  }
  // A lab test drives the valve: the open event's figures freeze where the test began, and the
  // test's own swings start no event.
  if (snapshot.LabTest) {
    if (!FLabTest) FEvaluator.CloseEvent();
    FLabTest = true;
    return;
  }
  FLabTest = false;
  const TTank::TState& tank = snapshot.Tank;
  TEvalSample sample;
  sample.Setpoint = snapshot.SpRequest;
  sample.Level = tank.PercLoad;
  sample.Output = snapshot.OuVal;
  // V3 and V4, the noise and the valve the controller does not drive, as the operator set them.
  sample.Loads = {tank.Demands[2], tank.Demands[3], tank.Noise, tank.Demands[snapshot.ChargeDriven ? 1 : 0]};
  sample.Automatic = snapshot.Automatic;
  try {
    FEvaluator.Feed(sample, TuningInEffect(snapshot.Tuning), FOptions);
  } catch (const std::invalid_argument&) {
    // Told on the panel, not in a box: a box every refresh would stop the console.
    FPanel->SetNote(
        QStringLiteral("Se descartó un refresco con un valor no numérico; las cifras siguen con los demás."));
    return;
  }
  const std::vector<TEvent>& events = FEvaluator.Events();
  if (FStarts.size() < events.size()) {
    FStarts.resize(events.size(), TEventStart{FForm.SimulatedMoment(snapshot),
                                              static_cast<double>(snapshot.Step) / snapshot.Cycle.Rate});
  }
}

void TMainForm::TEvaluationRoom::ShowRefresh(const TStepSnapshot&, const TLoopReading&) { ShowEvents(); }

void TMainForm::TEvaluationRoom::ShowEvents() {
  TEvaluationPanel* panel = FPanel.Built();
  if (panel && !panel->isHidden()) panel->ShowEvents(Events(), Starts());
}

void TMainForm::TEvaluationRoom::RunStopped() {
  // The log has had its own stop write; the evaluation file follows it and is told the same way.
  TSampleLog& log = *FForm.Log;
  if (QueueFile()) {
    FForm.FLogRoom->NoteLogWrite(log.SaveStrLog());
    const QString file = TSampleLog::SideFileName(log.RunFile(), EvaluationTag);
    const std::vector<TSideFile>& pending = log.PendingSideFiles();
    const bool waiting =
        std::any_of(pending.begin(), pending.end(), [&file](const TSideFile& side) { return side.File == file; });
    const QString name = QFileInfo(file).fileName();
    FPanel->SetNote(waiting ? QStringLiteral("No se pudo escribir «%1»; se volverá a intentar.").arg(name)
                            : QStringLiteral("Eventos guardados en «%1».").arg(name));
  }
  ShowEvents();
}

bool TMainForm::TEvaluationRoom::QueueFile() {
  if (!FEvaluator.RunActive()) return false;
  FEvaluator.EndRun();
  const std::vector<TEvent>& events = FEvaluator.Events();
  TSampleLog& log = *FForm.Log;
  if (events.empty() || log.RunRecords() == 0 || log.RunFile().isEmpty()) return false;
  const QChar field = u';';
  TSideFile file{TSampleLog::SideFileName(log.RunFile(), EvaluationTag), EvaluationHeader().join(field), {}};
  for (std::size_t i = 0; i < events.size(); ++i) {
    file.Lines.append(EvaluationFields(events[i], i < FStarts.size() ? FStarts[i] : TEventStart{}).join(field));
  }
  log.QueueSideFile(std::move(file));
  return true;
}

QImage TMainForm::GraphReportPicture(const QDateTime& moment) const {
  if (FGraphPanel->Graph().SetpointList().empty()) {
    throw RefusedInput(
        "No hay curvas que exportar: el gráfico se llena mientras corre una marcha y se borra al detenerla.");
  }
  TReportInputs inputs;
  const TTrendGraph& graph = FGraphPanel->Graph();
  inputs.Setpoint = graph.SetpointList();
  inputs.Level = graph.InputList();
  inputs.Output = graph.OutputList();
  inputs.Traces = FGraphPanel->Traces();
  inputs.Speed = graph.GraphSpeed();
  inputs.RefreshPeriod = RefreshPeriod(FLoop->Cycle());
  inputs.Moment = moment;
  const TPlant plant = FLoop->Plant();
  inputs.Plant.Volume = plant.Volume;
  inputs.Plant.Diameter = plant.Diameter;
  inputs.Plant.MaxFlow = plant.MaxFlow;
  inputs.Plant.GravityDischarge = plant.GravityDischarge;
  inputs.Tuning = TuningInEffect(FLoop->AppliedTuning());
  inputs.Automatic = FLoop->Controller().Auto;
  const std::vector<TEvent>& events = EvaluationEvents();
  if (!events.empty()) inputs.Newest = events.back();
  return ReportPicture(inputs);
}

void TMainForm::ExportGraphClick() {
  // The picture of the moment of the click: the run goes on while the dialog is open.
  const QImage picture = GraphReportPicture(QDateTime::currentDateTime());
  const QString suggested = SuggestedReportFile(*Log);
  QString file = SaveFileDialog ? SaveFileDialog(suggested)
                                : QFileDialog::getSaveFileName(this, QStringLiteral("Exportar gráfico"), suggested,
                                                               QStringLiteral("Imagen PNG (*.png)"));
  if (file.isEmpty()) return;
  if (QFileInfo(file).suffix().compare(QStringLiteral("png"), Qt::CaseInsensitive) != 0) file += QStringLiteral(".png");
  const QString error = SaveReportPicture(picture, file);
  if (!error.isEmpty()) ShowErrorBox(error);
}

void TMainForm::CopyGraphClick() {
  QGuiApplication::clipboard()->setImage(GraphReportPicture(QDateTime::currentDateTime()));
}

}  // namespace vasorel
