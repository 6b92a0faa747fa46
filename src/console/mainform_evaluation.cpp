#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "analysis/evaluation.h"
#include "console/application.h"
#include "console/evaluationpanel.h"
#include "console/mainform.h"
#include "console/reportpicture.h"
#include "model/globals.h"

// The evaluation of a run: the scorecard panel, the evaluation file beside the run's log and the
// report picture of the trend.

namespace vasorel {

struct TMainForm::TEvaluationRun {
  TEvaluator Evaluator;
  std::vector<QDateTime> Starts;  // the moment of each event's first refresh
};

namespace {

// "<log name>-evaluacion.csv".
const QString EvaluationTag = QStringLiteral("evaluacion");

// Each refresh carries 4 control cycles.
double RefreshPeriod() { return 4.0 / CycleRate; }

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

void TMainForm::BuildEvaluationPanel() {
  FEvaluation = std::make_shared<TEvaluationRun>();
  EvaluationPanel = new TEvaluationPanel(this);
  // Over the diagram and the right of the variables: the graph and the setpoint slider stay in view.
  EvaluationPanel->move(ClientWidth - 7 - EvaluationPanel->width(), ClientHeight - 4 - EvaluationPanel->height());
  BindHandler(EvaluationPanel->CloseBt, &QToolButton::clicked, this, &TMainForm::EvaluationCloseClick);
  BindHandler(EvaluationPanel->CopyBt, &QPushButton::clicked, this, &TMainForm::EvaluationCopyClick);
  AddGrabSurface(EvaluationPanel, EvaluationPanel, false);
  AddGrabLabels({EvaluationPanel->Title, EvaluationPanel->NoteLabel});
}

void TMainForm::EvaluationShowClick() {
  TogglePanel(EvaluationPanel);
  // A hidden panel is not fed; it catches up when shown.
  if (!EvaluationPanel->isHidden()) EvaluationPanel->ShowEvents(EvaluationEvents(), EvaluationStarts());
}

void TMainForm::EvaluationCloseClick() { HidePanel(EvaluationPanel); }

void TMainForm::EvaluationCopyClick() { QGuiApplication::clipboard()->setText(EvaluationPanel->TableText()); }

const std::vector<TEvent>& TMainForm::EvaluationEvents() const { return FEvaluation->Evaluator.Events(); }

const std::vector<QDateTime>& TMainForm::EvaluationStarts() const { return FEvaluation->Starts; }

void TMainForm::StartEvaluationRun() {
  TEvaluationRun& run = *FEvaluation;
  run.Evaluator = TEvaluator(RefreshPeriod());
  run.Evaluator.StartRun();
  run.Starts.clear();
  EvaluationPanel->SetNote(QString());
  EvaluationPanel->ShowEvents({}, {});
}

void TMainForm::RefreshEvaluation(double output) {
  TEvaluationRun& run = *FEvaluation;
  if (!run.Evaluator.RunActive()) return;
  const TTrackBar& undriven = ActChargeRadio->isChecked() ? *DischargeTrack : *ChargeTrack;
  TEvalSample sample;
  sample.Setpoint = FLoop.SetpointTh->Request();
  sample.Level = FLoop.TankTh->PercLoad();
  sample.Output = output;
  sample.Loads = {DisturbChargeTrack->Amount(8), DisturbDischargeTrack->Amount(8), DisturbNoiseTrack->Amount(20),
                  undriven.Amount(2)};
  sample.Automatic = FLoop.Auto.load();
  try {
    run.Evaluator.Feed(sample, FLoop.Tuning());
  } catch (const std::invalid_argument&) {
    // Told on the panel, not in a box: a box every refresh would stop the console.
    EvaluationPanel->SetNote(
        QStringLiteral("Se descartó un refresco con un valor no numérico; las cifras siguen con los demás."));
    return;
  }
  const std::vector<TEvent>& events = run.Evaluator.Events();
  if (run.Starts.size() < events.size()) run.Starts.resize(events.size(), QDateTime::currentDateTime());
  if (!EvaluationPanel->isHidden()) EvaluationPanel->ShowEvents(events, run.Starts);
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
    EvaluationPanel->SetNote(waiting ? QStringLiteral("No se pudo escribir «%1»; se volverá a intentar.").arg(name)
                                     : QStringLiteral("Eventos guardados en «%1».").arg(name));
  }
  if (!EvaluationPanel->isHidden()) EvaluationPanel->ShowEvents(EvaluationEvents(), EvaluationStarts());
}

bool TMainForm::QueueEvaluationFile() {
  TEvaluationRun& run = *FEvaluation;
  if (!run.Evaluator.RunActive()) return false;
  run.Evaluator.EndRun();
  const std::vector<TEvent>& events = run.Evaluator.Events();
  if (events.empty() || Log->RunRecords() == 0 || Log->RunFile().isEmpty()) return false;
  const QChar field = u';';
  TSideFile file{TSampleLog::SideFileName(Log->RunFile(), EvaluationTag), EvaluationHeader().join(field), {}};
  for (std::size_t i = 0; i < events.size(); ++i) {
    file.Lines.append(EvaluationFields(events[i], i < run.Starts.size() ? run.Starts[i] : QDateTime()).join(field));
  }
  Log->QueueSideFile(std::move(file));
  return true;
}

QImage TMainForm::GraphReportPicture(const QDateTime& moment) const {
  if (Graph->SetpointList().empty()) {
    throw std::runtime_error(
        "No hay curvas que exportar: el gráfico se llena mientras corre una marcha y se borra al detenerla.");
  }
  TReportInputs inputs;
  inputs.Setpoint = Graph->SetpointList();
  inputs.Level = Graph->InputList();
  inputs.Output = Graph->OutputList();
  inputs.Traces = {SetPointCheck->isChecked(), InputCheck->isChecked(), OutputCheck->isChecked(),
                   ErrorCheck->isChecked()};
  inputs.Speed = Graph->GraphSpeed();
  inputs.RefreshPeriod = RefreshPeriod();
  inputs.Moment = moment;
  const TTank& tank = *FLoop.TankTh;
  inputs.Plant.Volume = tank.Volume();
  inputs.Plant.Diameter = 2 * tank.Radius();
  inputs.Plant.MaxFlow = tank.MaxFlow();
  inputs.Plant.GravityDischarge = tank.IsGravityDischarge();
  inputs.Tuning = FLoop.Tuning();
  inputs.Automatic = FLoop.Auto.load();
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
