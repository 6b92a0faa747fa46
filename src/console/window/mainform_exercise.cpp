#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "console/panels/disturbpanel.h"
#include "console/panels/exercisepanel.h"
#include "console/panels/graphpanel.h"
#include "console/panels/labpanel.h"
#include "console/panels/plantpanel.h"
#include "console/panels/tuningpanel.h"
#include "console/panels/variablespanel.h"
#include "console/support.h"
#include "console/widgets/application.h"
#include "console/widgets/settings.h"
#include "console/window/mainform.h"
#include "console/window/mainform_exercise.h"
#include "console/window/mainform_lab.h"
#include "console/window/mainform_log.h"
#include "exercise/actions.h"
#include "exercise/grading.h"
#include "exercise/sha256.h"

// Exercises a teacher writes: the panel, the console set to the exercise, its run played from the
// control step, and the grade with its results file beside the run's log.

namespace vasorel {

namespace {

std::filesystem::path LocalPath(const QString& file) {
  return std::filesystem::path(QFile::encodeName(file).toStdString());
}

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

char LocaleDecimalMark() { return QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.'; }

// Where "Abrir…" starts: the exercises that ship, beside the program or in the package's data.
QString ExerciseFolder() {
  const QString programDir = QCoreApplication::applicationDirPath();
  for (const std::filesystem::path& folder : ExerciseFolders(LocalPath(programDir))) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return QFile::decodeName(folder.native().c_str());
  }
  return QDir::homePath();
}

// A file that could not be read names itself and what it is; one read but wrong is not an exercise.
QString ExerciseErrorText(const QString& file, const EExerciseError& error) {
  if (dynamic_cast<const EExerciseFileError*>(&error) != nullptr) return QString::fromUtf8(error.what());
  return QStringLiteral("El archivo «%1» no es un ejercicio válido:\n%2")
      .arg(QDir::toNativeSeparators(file), QString::fromUtf8(error.what()));
}

}  // namespace

namespace {

// The panel's word on the results files still waiting: their names and why the last write failed.
void ShowUnsaved(const QStringList& unsaved, const TSampleLog& log, TExercisePanel& panel, bool again) {
  QStringList names;
  for (const QString& file : unsaved) names.append(QFileInfo(file).fileName());
  QString reason;
  for (const TSideFile& side : log.PendingSideFiles()) {
    if (side.File == unsaved.front()) reason = side.Error;
  }
  panel.ShowResultsUnsaved(names.join(QStringLiteral("», «")), reason, again);
}

// The session's results file as one side file: its header and lines, whole.
TSideFile ResultsSideFile(const TExerciseSession& session, const QString& file, bool replace) {
  const std::vector<std::string> lines = session.FileLines(LocaleDecimalMark());
  TSideFile side{file, Utf8(lines.front()), {}, false};
  for (std::size_t i = 1; i < lines.size(); ++i) side.Lines.append(Utf8(lines[i]));
  side.Replace = replace;
  return side;
}

}  // namespace

TMainForm::TExerciseRoom::TExerciseRoom(TMainForm& form) : FForm(form), FWatch(new QTimer(&form)) {
  FWatch->setInterval(250);
  QObject::connect(FWatch, &QTimer::timeout, &form, [this] {
    if (!FRun || !FRun->Finished() || !FForm.FLoop->Running()) return;
    // The last refresh's message may still wait in the queue: it gets one more watch to arrive.
    if (++FFinishedWatches < 2) return;
    FReachedEnd = true;
    RunHandler([this] { FForm.StartBtClick(); });
  });
  FPanel.SetBuild(
      [&form, this] {
        auto* panel = new TExercisePanel(&form);
        BindHandler(panel, &TExercisePanel::openClicked, &form, [this] { OpenClick(); });
        BindHandler(panel, &TExercisePanel::startClicked, &form, [this] { StartClick(); });
        BindHandler(panel, &TExercisePanel::saveResultsClicked, &form, [this] { SaveResultsClick(); });
        QObject::connect(panel, &TExercisePanel::answersGiven, &form,
                         [this](const std::vector<std::optional<double>>& answers) {
                           RunHandler([this, &answers] { AnswersGiven(answers); });
                         });
        const TSavedStudent student = SavedStudent();
        panel->SetStudent(student.Name, student.Id);
        return panel;
      },
      TExercisePanel::FirstSize());
  form.ExerciseAction = form.AddTool(FPanel, QStringLiteral("Ejercicio"), QKeySequence(Qt::Key_F5));
  form.AddView(*this);
}

TMainForm::TExerciseRoom::~TExerciseRoom() = default;

bool TMainForm::OpenExerciseFile(const QString& file) { return FExercise->OpenFile(file); }

void TMainForm::ExerciseOpenClick() { FExercise->OpenClick(); }

void TMainForm::ExerciseStartClick() { FExercise->StartClick(); }

bool TMainForm::TExerciseRoom::OpenFile(const QString& file) {
  try {
    const TExercise exercise = ReadExerciseFile(LocalPath(file));
    FPanel->ShowExercise(exercise, file);
    // The last run's questions go with its exercise.
    if (!FRun) FSession.reset();
  } catch (const EExerciseError& error) {
    ShowErrorBox(ExerciseErrorText(file, error));
    return false;
  }
  if (FPanel->isHidden()) FPanel->Toggle();
  return true;
}

void TMainForm::TExerciseRoom::OpenClick() {
  if (FRun) return;
  const QString folder = ExerciseFolder();
  const QString file = FForm.OpenExerciseDialog ? FForm.OpenExerciseDialog(folder)
                                                : QFileDialog::getOpenFileName(
                                                      FPanel.get(), QStringLiteral("Abrir ejercicio"), folder,
                                                      QStringLiteral("Ejercicios (*.toml);;Todos los archivos (*)"));
  if (!file.isEmpty()) OpenFile(file);
}

void TMainForm::TExerciseRoom::StartClick() {
  // "Detener": the run ends early, ungraded.
  if (FRun) {
    if (FForm.FLoop->Running()) FForm.StartBtClick();
    return;
  }
  if (FPanel->File().isEmpty()) throw RefusedInput("Abra primero un ejercicio con «Abrir…».");
  if (FForm.FLoop->Running()) {
    throw RefusedInput("Detenga primero la marcha en curso: el ejercicio empieza una marcha propia.");
  }
  // Read again: the file the teacher fixed since it was opened is the one played, and its digest
  // names it in the results.
  TExercise exercise;
  std::string text;
  try {
    text = ReadExerciseText(LocalPath(FPanel->File()));
    exercise = ParseExercise(text);
  } catch (const EExerciseError& error) {
    ShowErrorBox(ExerciseErrorText(FPanel->File(), error));
    return;
  }
  const TStudent student = FPanel->Student();
  if (exercise.Identification && (student.Name.empty() || student.Id.empty())) {
    throw RefusedInput("Escriba su nombre y su identificador en el panel «Ejercicio»: este ejercicio los pide.");
  }
  // Without a tuning of its own, the exercise plays the one the student sees typed: a field that does
  // not parse refuses the start, before anything changes.
  const std::optional<TAppliedTuning> typed =
      exercise.Tuning ? std::nullopt : std::optional<TAppliedTuning>(FForm.FTuningPanel->TypedTuning());
  FPanel->ShowExercise(exercise, FPanel->File());

  // The console's panels take the exercise's values as the student would have set them; the plant
  // reaches the loop once, exact, and its panel shows it with every digit.
  if (exercise.Plant) FForm.FPlantPanel->ShowPlant(*exercise.Plant);
  if (typed) FForm.FTuningPanel->ApplyTuning(*typed);
  if (exercise.DeadTime) FForm.FLabPanel->ShowDelay(FForm.FLabLink->SetTransportDelay(*exercise.DeadTime));
  const TExerciseStart& start = exercise.Start;
  FForm.FVariablesPanel->SetChargeDriven(start.ChargeDriven);
  FForm.FVariablesPanel->SetAutoDown(start.Automatic);
  FForm.FVariablesPanel->ShowAutomatic(start.Automatic);
  FForm.FVariablesPanel->ShowDemands(start.Setpoint, start.Openings[0], start.Openings[1], start.Automatic);
  FForm.FDisturbPanel->ShowDemands(start.Noise, start.Openings[2], start.Openings[3]);
  if (exercise.Tuning) FForm.FTuningPanel->UseTuning(*exercise.Tuning);
  if (exercise.Speed) FForm.SetSpeed(*exercise.Speed);
  // Then the loop, with the exact values and the level, the controller at rest and the noise seeded.
  PrepareExerciseRun(exercise, *FForm.FLoop);
  if (exercise.Plant) {
    const TPlantConstants constants = FForm.FLoop->PlantConstants();
    FForm.FPlantPanel->ShowConstants(constants.MaxHeight, constants.MaxPipeArea);
  }
  // What the first step will run with, beyond the file: a replay starts from the same.
  TRunRecord record;
  record.ExerciseFile = QFileInfo(FPanel->File()).fileName().toStdString();
  record.ExerciseDigest = Sha256Hex(text);
  record.Title = exercise.Title;
  record.Student = student;
  record.Seed = exercise.Seed;
  record.CycleMs = FForm.FLoop->Cycle().Interval;
  record.Tuning = FForm.FLoop->AppliedTuning();
  record.FlowTuning = FForm.FLoop->FlowTuning();
  record.Options = FForm.FLoop->PidOptions();
  record.Plant = FForm.FLoop->Plant();
  record.DeadTime = FForm.FLoop->TransportDelay();
  SaveStudent({QString::fromStdString(student.Name), QString::fromStdString(student.Id)});
  FSession = std::make_unique<TExerciseSession>(exercise, record);
  FResultsFile.clear();
  FPlaying = std::move(exercise);
  FRun = std::make_unique<TExerciseRun>(*FPlaying, *FForm.FLoop);
  FReachedEnd = false;
  FFinishedWatches = 0;
  FRun->Attach();

  FForm.FVariablesPanel->LockForExercise(true);
  FForm.FDisturbPanel->LockForExercise(true);
  FForm.FPlantPanel->LockForExercise(true);
  FForm.FLabPanel->LockForExercise(true);
  if (FPlaying->Tuning) FForm.FTuningPanel->LockForExercise(true);
  const bool setsDelay =
      FPlaying->DeadTime || std::any_of(FPlaying->Events.begin(), FPlaying->Events.end(),
                                        [](const TExerciseEvent& event) { return event.DeadTime.has_value(); });
  if (setsDelay) FForm.FLabPanel->LockDelay(true);
  FForm.FGraphPanel->HoldSaving(true);
  FPanel->ShowRunning(true);
  FWatch->start();
  // The loop numbers the run's steps from 1: the refreshes, where the player's events and end are
  // seen, fall on its multiples of StepsPerRefresh.
  FForm.FFpsDivider = 0;
  FForm.StartBtClick();
  FSession->SetDate(FForm.FRunStart.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString());
}

const TExercise* TMainForm::PlayingExercise() const {
  return FVariablesPanel->LockedForExercise() && FExercise->Playing() ? &*FExercise->Playing() : nullptr;
}

bool TMainForm::GiveCommand(const TStudentAction& action) {
  bool applied = false;
  std::uint64_t step = 0;
  {
    const TControlLoop::TCommandHold hold = FLoop->HoldSteps();
    applied = ApplyStudentAction(action, *FLoop);
    step = hold.Step();
  }
  if (FExercise) FExercise->RecordAction(step, action);
  for (TRefreshView* view : FViews) view->CommandGiven(FLoop->Running());
  return applied;
}

void TMainForm::TExerciseRoom::RecordAction(std::uint64_t step, const TStudentAction& action) {
  if (FRun && FSession && FForm.FLoop->Running()) FSession->Record(step, action);
}

void TMainForm::TExerciseRoom::RecordRefresh(const TStepSnapshot& snapshot) {
  if (FRun && FSession && FForm.FLoop->Running()) FSession->AddRefresh(snapshot);
}

void TMainForm::TExerciseRoom::Refresh(const TStepSnapshot& snapshot) {
  if (!FRun || !FForm.FLoop->Running()) return;
  // The locked controls show what the exercise asks of the process.
  const TTank::TState& tank = snapshot.Tank;
  FForm.FVariablesPanel->ShowDemands(snapshot.SpRequest, tank.Demands[0], tank.Demands[1], snapshot.Automatic);
  FForm.FDisturbPanel->ShowDemands(tank.Noise, tank.Demands[2], tank.Demands[3]);
  if (FForm.FVariablesPanel->AutoDown() != snapshot.Automatic) {
    FForm.FVariablesPanel->SetAutoDown(snapshot.Automatic);
    FForm.FVariablesPanel->SetAutoLamp(snapshot.Automatic);
  }
  if (TLabPanel* lab = FForm.FLabPanel.Built()) lab->ShowDelay(FForm.FLoop->TransportDelay());
  FPanel->ShowProgress(static_cast<double>(snapshot.Step) / snapshot.Cycle.Rate);
  if (FRun->IsLastStep(snapshot.Step)) {
    FReachedEnd = true;
    // A stop that is taking the run's last messages ends the run itself.
    if (!FForm.FStopping) FForm.StartBtClick();
  }
}

void TMainForm::TExerciseRoom::RunStopped() {
  if (!FRun) return;
  // The timer is stopped: the part may go.
  FRun->Detach();
  FWatch->stop();
  const bool whole = FReachedEnd;
  FForm.FVariablesPanel->LockForExercise(false);
  FForm.FDisturbPanel->LockForExercise(false);
  FForm.FPlantPanel->LockForExercise(false);
  FForm.FLabPanel->LockForExercise(false);
  FForm.FTuningPanel->LockForExercise(false);
  if (TLabPanel* lab = FForm.FLabPanel.Built()) lab->LockDelay(false);
  FForm.FGraphPanel->HoldSaving(false);
  FPanel->ShowRunning(false);
  if (!whole) {
    FPanel->ShowUngraded();
    FSession.reset();
  } else {
    TExerciseSession& session = *FSession;
    session.Finish(FForm.EvaluationEvents(), FRun->Samples());
    FPanel->ShowGrade(session.Results().Grade);
    if (session.HasQuestions()) FPanel->AskQuestions();
    if (FForm.Log->RunRecords() > 0 && !FForm.Log->RunFile().isEmpty()) {
      const QString file = TSampleLog::SideFileName(FForm.Log->RunFile(), Utf8(session.FileTag()));
      FResultsFile = file;
      FForm.Log->QueueSideFile(ResultsSideFile(session, file, false));
      // A failure here is the student's first word of it: told in the usual box once, and in the panel.
      FForm.FLogRoom->NoteLogWrite(FForm.Log->SaveStrLog());
      if (FForm.Log->IsSideFilePending(file)) FUnsaved.append(file);
      if (FUnsaved.isEmpty()) {
        FPanel->ShowResultsSaved(QFileInfo(file).fileName());
      } else {
        ShowUnsaved(FUnsaved, *FForm.Log, *FPanel, false);
      }
    }
  }
  FRun.reset();
  FPlaying.reset();
}

void TMainForm::TExerciseRoom::AnswersGiven(const std::vector<std::optional<double>>& answers) {
  if (!FSession || !FSession->Finished() || FSession->Answered()) return;
  TExerciseSession& session = *FSession;
  TSampleLog& log = *FForm.Log;
  session.Answer(answers);
  FPanel->ShowAnswers(session.Results().Questions, session.Results().Passed);
  if (FResultsFile.isEmpty()) return;
  // The results file again, whole, with the answers and the grade they give.
  log.QueueSideFile(ResultsSideFile(session, FResultsFile, true));
  FForm.FLogRoom->NoteLogWrite(log.SaveStrLog());
  if (log.IsSideFilePending(FResultsFile) && !FUnsaved.contains(FResultsFile)) FUnsaved.append(FResultsFile);
  if (FUnsaved.isEmpty()) {
    FPanel->ShowResultsSaved(QFileInfo(FResultsFile).fileName());
  } else {
    ShowUnsaved(FUnsaved, log, *FPanel, false);
  }
  FForm.FLogRoom->ReportLogFailure();
}

void TMainForm::TExerciseRoom::SaveResultsClick() {
  if (FUnsaved.isEmpty()) return;
  // Everything still queued goes with them: the space that returned is for the log too.
  FForm.Log->SaveStrLog();
  FForm.FLogRoom->NoteFolder();
  NoteResultsWrites(true);
  FForm.FLogRoom->ReportLogFailure();
}

void TMainForm::TExerciseRoom::NoteResultsWrites(bool pressed) {
  if (FUnsaved.isEmpty()) return;
  QString written;
  for (auto file = FUnsaved.begin(); file != FUnsaved.end();) {
    if (FForm.Log->IsSideFilePending(*file)) {
      ++file;
    } else {
      written = *file;
      file = FUnsaved.erase(file);
    }
  }
  if (FUnsaved.isEmpty()) {
    FPanel->ShowResultsSaved(QFileInfo(written).fileName());
  } else if (pressed || !written.isEmpty()) {
    ShowUnsaved(FUnsaved, *FForm.Log, *FPanel, pressed);
  }
}

}  // namespace vasorel
