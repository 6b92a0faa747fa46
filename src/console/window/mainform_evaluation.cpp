/*
 * Follows a run from start to stop, measures its events and turns them into a scorecard, a CSV
 * file and a picture. RunStarted begins a fresh TRunEvaluation, RecordRefresh feeds it one
 * snapshot at a time, and RunStopped ends it, queues the file and tries to write it. FStarts runs
 * parallel to the evaluation's events by index, so the two have to be reset together. The events
 * stay readable after the stop, until the next start replaces them. The picture exports take their
 * curves from the trend graph and add just the newest event.
 */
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
#include "exercise/fields.h"
#include "exercise/runevaluation.h"

// The evaluation of a run: the scorecard panel, the evaluation file beside the run's log and the
// report picture of the trend.

namespace vasorel {

namespace {

// "<log name>-evaluacion.csv".
const QString EvaluationTag = QStringLiteral("evaluacion");

QString ReportFolder(const TSampleLog& log) {
  // The log's own folder comes first, so the picture lands beside the run's log. If it cannot be
  // written, the documents folder is used, and the home folder when the system names none.
  if (TSampleLog::IsWritableFolder(log.LogDir)) return log.LogDir;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return documents.isEmpty() ? QDir::homePath() : documents;
}

// "<run start>-grafico.png" in the log folder, named as the run's log is.
QString SuggestedReportFile(const TSampleLog& log) {
  const QString folder = ReportFolder(log);
  const QString runFile =
      log.RunFile().isEmpty() ? TSampleLog::LogFileName(folder, QDateTime::currentDateTime()) : log.RunFile();
  // Only the last suffix is dropped: a log called "a.b.csv" gives "a.b-grafico.png". The log's
  // folder is not taken from RunFile but from ReportFolder, which may have fallen back to another
  // place.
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
  FRun = TRunEvaluation(FForm.FLoop->Cycle());
  FRun.Start(FForm.FLoop->SettingsChanges());
  // Starts left from the previous run would be paired by index with the new run's events, and the
  // loop in RecordRefresh would take them as already recorded.
  FStarts.clear();
  if (TEvaluationPanel* panel = FPanel.Built()) {
    panel->SetNote(QString());
    panel->ShowEvents({}, {});
  }
}

void TMainForm::TEvaluationRoom::RecordRefresh(const TStepSnapshot& snapshot) {
  if (!FRun.Active()) return;
  if (FRun.Feed(snapshot) == TRunEvaluation::TFed::Refused) {
    // Told on the panel, not in a box: a box every refresh would stop the console.
    FPanel->SetNote(
        QStringLiteral("Se descartó un refresco con un valor no numérico; las cifras siguen con los demás."));
    return;
  }
  const std::vector<std::uint64_t>& steps = FRun.StartSteps();
  // Catches up with the starts FRun has found since the last call, which may be none or several.
  // The moment comes from the step number, not from when the refresh arrived, so a late refresh
  // does not shift it. Step 25 at a Rate of 10 gives 2.5 in the second field.
  while (FStarts.size() < steps.size()) {
    const std::uint64_t step = steps[FStarts.size()];
    FStarts.push_back({FForm.FRunStart.addMSecs(StepMilliseconds(step, snapshot.Cycle)),
                       static_cast<double>(step) / snapshot.Cycle.Rate});
  }
}

void TMainForm::TEvaluationRoom::ShowRefresh(const TStepSnapshot&, const TLoopReading&) { ShowEvents(); }

void TMainForm::TEvaluationRoom::ShowEvents() {
  TEvaluationPanel* panel = FPanel.Built();
  // A hidden panel is skipped to save work at each refresh; the tool's show callback calls this
  // method again and brings it up to date.
  if (panel && !panel->isHidden()) panel->ShowEvents(Events(), Starts());
}

void TMainForm::TEvaluationRoom::RunStopped() {
  // The log has had its own stop write; the evaluation file follows it and is told the same way.
  TSampleLog& log = *FForm.Log;
  if (QueueFile()) {
    // The write has to be tried before the pending list is read: a file still in that list is one
    // that could not be written.
    FForm.FLogRoom->NoteLogWrite(log.SaveStrLog());
    // Must be built exactly as in QueueFile, since the search below finds the file by its name.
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
  if (!FRun.Active()) return false;
  // The evaluation ends even when nothing is queued afterwards, and the events are read only after
  // that.
  FRun.End();
  const std::vector<TEvent>& events = FRun.Events();
  TSampleLog& log = *FForm.Log;
  // The file takes its name from the run's log, so without a log name or records there is nothing
  // to put it beside.
  if (events.empty() || log.RunRecords() == 0 || log.RunFile().isEmpty()) return false;
  // Fields, not lines, go in quotes where they need it: a spreadsheet reads every column.
  TSideFile file{TSampleLog::SideFileName(log.RunFile(), EvaluationTag), EvaluationHeader().join(u';'), {}, false};
  for (std::size_t i = 0; i < events.size(); ++i) {
    std::vector<std::string> fields;
    // An event without a recorded start gets an empty TEventStart, which keeps the index inside
    // FStarts and still writes the row.
    for (const QString& field : EvaluationFields(events[i], i < FStarts.size() ? FStarts[i] : TEventStart{})) {
      fields.push_back(field.toStdString());
    }
    file.Lines.append(QString::fromStdString(CsvLine(fields)));
  }
  log.QueueSideFile(std::move(file));
  return true;
}

QImage TMainForm::GraphReportPicture(const QDateTime& moment) const {
  // The setpoint curve stands for all of them: if it is empty, both the export and the copy are
  // refused with this message.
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
  // Calling back() on an empty vector is undefined, so before the first event Newest keeps its
  // default.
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
  // The suffix is what follows the last dot, in any case: "marcha.PNG" stays as it is, while
  // "marcha.v2" becomes "marcha.v2.png".
  if (QFileInfo(file).suffix().compare(QStringLiteral("png"), Qt::CaseInsensitive) != 0) file += QStringLiteral(".png");
  const QString error = SaveReportPicture(picture, file);
  if (!error.isEmpty()) ShowErrorBox(error);
}

void TMainForm::CopyGraphClick() {
  QGuiApplication::clipboard()->setImage(GraphReportPicture(QDateTime::currentDateTime()));
}

}  // namespace vasorel
