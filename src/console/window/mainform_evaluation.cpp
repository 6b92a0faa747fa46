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
#include "exercise/fields.h"
#include "exercise/runevaluation.h"

// The evaluation of a run: the scorecard panel, the evaluation file beside the run's log and the
// report picture of the trend.

namespace vasorel {

// The run's evaluation by the rule every run shares (the windowless exercise run's too), and the
// moments of its events' first refreshes on the log's clock.
struct TMainForm::TEvaluationRun {
  TRunEvaluation Run;
  std::vector<TEventStart> Starts;  // where each event's first refresh was
};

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

const std::vector<TEvent>& TMainForm::EvaluationEvents() const { return FEvaluation->Run.Events(); }

const std::vector<TEventStart>& TMainForm::EvaluationStarts() const { return FEvaluation->Starts; }

void TMainForm::CreateEvaluation() { FEvaluation = std::make_shared<TEvaluationRun>(); }

void TMainForm::StartEvaluationRun() {
  TEvaluationRun& run = *FEvaluation;
  run.Run = TRunEvaluation(FLoop->Cycle());
  run.Run.Start(FLoop->SettingsChanges());
  run.Starts.clear();
  if (TEvaluationPanel* panel = FEvaluationPanel.Built()) {
    panel->SetNote(QString());
    panel->ShowEvents({}, {});
  }
}

void TMainForm::RefreshEvaluation(const TStepSnapshot& snapshot) {
  TEvaluationRun& run = *FEvaluation;
  if (!run.Run.Active()) return;
  if (run.Run.Feed(snapshot) == TRunEvaluation::TFed::Refused) {
    // Told on the panel, not in a box: a box every refresh would stop the console.
    FEvaluationPanel->SetNote(
        QStringLiteral("Se descartó un refresco con un valor no numérico; las cifras siguen con los demás."));
    return;
  }
  const std::vector<std::uint64_t>& steps = run.Run.StartSteps();
  while (run.Starts.size() < steps.size()) {
    const std::uint64_t step = steps[run.Starts.size()];
    run.Starts.push_back(
        {FRunStart.addMSecs(StepMilliseconds(step, snapshot.Cycle)), static_cast<double>(step) / snapshot.Cycle.Rate});
  }
}

void TMainForm::ShowEvaluation() {
  TEvaluationPanel* panel = FEvaluationPanel.Built();
  if (panel && !panel->isHidden()) panel->ShowEvents(EvaluationEvents(), EvaluationStarts());
}

void TMainForm::EndEvaluationRun() {
  // The log has had its own stop write; the evaluation file follows it and is told the same way.
  if (QueueEvaluationFile()) {
    NoteLogWrite(Log->SaveStrLog());
    const QString file = TSampleLog::SideFileName(Log->RunFile(), EvaluationTag);
    const std::vector<TSideFile>& pending = Log->PendingSideFiles();
    const bool waiting =
        std::any_of(pending.begin(), pending.end(), [&file](const TSideFile& side) { return side.File == file; });
    const QString name = QFileInfo(file).fileName();
    FEvaluationPanel->SetNote(waiting ? QStringLiteral("No se pudo escribir «%1»; se volverá a intentar.").arg(name)
                                      : QStringLiteral("Eventos guardados en «%1».").arg(name));
  }
  ShowEvaluation();
}

bool TMainForm::QueueEvaluationFile() {
  TEvaluationRun& run = *FEvaluation;
  if (!run.Run.Active()) return false;
  run.Run.End();
  const std::vector<TEvent>& events = run.Run.Events();
  if (events.empty() || Log->RunRecords() == 0 || Log->RunFile().isEmpty()) return false;
  // Fields, not lines, go in quotes where they need it: a spreadsheet reads every column.
  TSideFile file{TSampleLog::SideFileName(Log->RunFile(), EvaluationTag), EvaluationHeader().join(u';'), {}, false};
  for (std::size_t i = 0; i < events.size(); ++i) {
    std::vector<std::string> fields;
    for (const QString& field : EvaluationFields(events[i], i < run.Starts.size() ? run.Starts[i] : TEventStart{})) {
      fields.push_back(field.toStdString());
    }
    file.Lines.append(QString::fromStdString(CsvLine(fields)));
  }
  Log->QueueSideFile(std::move(file));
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
