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
#include "console/window/mainform_lab.h"
#include "exercise/actions.h"
#include "exercise/exercise.h"
#include "exercise/grading.h"
#include "exercise/player.h"
#include "exercise/session.h"
#include "exercise/sha256.h"

// Exercises a teacher writes: the panel, the console set to the exercise, its run played from the
// control step, the student's commands recorded with their steps, and the grade and the answers
// with the results file beside the run's log.

namespace vasorel {

struct TMainForm::TExerciseState {
  std::optional<TExercise> Exercise;  // the one running
  std::unique_ptr<TExerciseRun> Run;
  // The run's record, its actions, grade and answers: from «Comenzar» until the next exercise.
  std::unique_ptr<TExerciseSession> Session;
  QString ResultsFile;      // where the session's results go; empty when the run wrote no log
  bool ReachedEnd = false;  // its last refresh was shown
  QTimer* Watch = nullptr;  // stops a run whose last refresh never came (a message lost)
  int FinishedWatches = 0;  // watches that found the steps over
  QStringList Unsaved;      // results files still waiting in the log's queue, oldest first
};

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

void TMainForm::CreateExercise() {
  FExercise = std::make_shared<TExerciseState>();
  FExercise->Watch = new QTimer(this);
  FExercise->Watch->setInterval(250);
  connect(FExercise->Watch, &QTimer::timeout, this, [this] {
    TExerciseState& state = *FExercise;
    if (!state.Run || !state.Run->Finished() || !FLoop->Running()) return;
    // The last refresh's message may still wait in the queue: it gets one more watch to arrive.
    if (++state.FinishedWatches < 2) return;
    state.ReachedEnd = true;
    RunHandler([this] { StartBtClick(); });
  });
  FExercisePanel.SetBuild(
      [this] {
        TExercisePanel* panel = AdoptToolWindow(new TExercisePanel(this));
        BindHandler(panel, &TExercisePanel::openClicked, this, &TMainForm::ExerciseOpenClick);
        BindHandler(panel, &TExercisePanel::startClicked, this, &TMainForm::ExerciseStartClick);
        BindHandler(panel, &TExercisePanel::saveResultsClicked, this, &TMainForm::ExerciseSaveResultsClick);
        connect(panel, &TExercisePanel::answersGiven, this, [this](const std::vector<std::optional<double>>& answers) {
          RunHandler([this, &answers] { ExerciseAnswersGiven(answers); });
        });
        const TSavedStudent student = SavedStudent();
        panel->SetStudent(student.Name, student.Id);
        return panel;
      },
      TExercisePanel::FirstSize());
}

bool TMainForm::OpenExerciseFile(const QString& file) {
  try {
    const TExercise exercise = ReadExerciseFile(LocalPath(file));
    FExercisePanel->ShowExercise(exercise, file);
    // The last run's questions go with its exercise.
    if (!FExercise->Run) FExercise->Session.reset();
  } catch (const EExerciseError& error) {
    ShowErrorBox(ExerciseErrorText(file, error));
    return false;
  }
  if (FExercisePanel->isHidden()) FExercisePanel->Toggle();
  return true;
}

void TMainForm::ExerciseOpenClick() {
  if (FExercise->Run) return;
  const QString folder = ExerciseFolder();
  const QString file =
      OpenExerciseDialog ? OpenExerciseDialog(folder)
                         : QFileDialog::getOpenFileName(FExercisePanel.get(), QStringLiteral("Abrir ejercicio"), folder,
                                                        QStringLiteral("Ejercicios (*.toml);;Todos los archivos (*)"));
  if (!file.isEmpty()) OpenExerciseFile(file);
}

void TMainForm::ExerciseStartClick() {
  TExerciseState& state = *FExercise;
  // "Detener": the run ends early, ungraded.
  if (state.Run) {
    if (FLoop->Running()) StartBtClick();
    return;
  }
  if (FExercisePanel->File().isEmpty()) throw RefusedInput("Abra primero un ejercicio con «Abrir…».");
  if (FLoop->Running()) {
    throw RefusedInput("Detenga primero la marcha en curso: el ejercicio empieza una marcha propia.");
  }
  // Read again: the file the teacher fixed since it was opened is the one played, and its digest
  // names it in the results.
  TExercise exercise;
  std::string text;
  try {
    text = ReadExerciseText(LocalPath(FExercisePanel->File()));
    exercise = ParseExercise(text);
  } catch (const EExerciseError& error) {
    ShowErrorBox(ExerciseErrorText(FExercisePanel->File(), error));
    return;
  }
  const TStudent student = FExercisePanel->Student();
  if (exercise.Identification && (student.Name.empty() || student.Id.empty())) {
    throw RefusedInput("Escriba su nombre y su identificador en el panel «Ejercicio»: este ejercicio los pide.");
  }
  // Without a tuning of its own, the exercise plays the one the student sees typed: a field that does
  // not parse refuses the start, before anything changes.
  const std::optional<TAppliedTuning> typed =
      exercise.Tuning ? std::nullopt : std::optional<TAppliedTuning>(FTuningPanel->TypedTuning());
  FExercisePanel->ShowExercise(exercise, FExercisePanel->File());

  // The console's panels take the exercise's values as the student would have set them; the plant
  // reaches the loop once, exact, and its panel shows it with every digit.
  if (exercise.Plant) FPlantPanel->ShowPlant(*exercise.Plant);
  if (typed) FTuningPanel->ApplyTuning(*typed);
  if (exercise.DeadTime) FLabPanel->ShowDelay(FLabLink->SetTransportDelay(*exercise.DeadTime));
  const TExerciseStart& start = exercise.Start;
  FVariablesPanel->SetChargeDriven(start.ChargeDriven);
  FVariablesPanel->SetAutoDown(start.Automatic);
  FVariablesPanel->ShowAutomatic(start.Automatic);
  FVariablesPanel->ShowDemands(start.Setpoint, start.Openings[0], start.Openings[1], start.Automatic);
  FDisturbPanel->ShowDemands(start.Noise, start.Openings[2], start.Openings[3]);
  if (exercise.Tuning) FTuningPanel->UseTuning(*exercise.Tuning);
  if (exercise.Speed) SetSpeed(*exercise.Speed);
  // Then the loop, with the exact values and the level, the controller at rest and the noise seeded.
  PrepareExerciseRun(exercise, *FLoop);
  if (exercise.Plant) {
    const TPlantConstants constants = FLoop->PlantConstants();
    FPlantPanel->ShowConstants(constants.MaxHeight, constants.MaxPipeArea);
  }
  // What the first step will run with, beyond the file: a replay starts from the same.
  TRunRecord record;
  record.ExerciseFile = QFileInfo(FExercisePanel->File()).fileName().toStdString();
  record.ExerciseDigest = Sha256Hex(text);
  record.Title = exercise.Title;
  record.Student = student;
  record.Seed = exercise.Seed;
  record.CycleMs = FLoop->Cycle().Interval;
  record.Tuning = FLoop->AppliedTuning();
  record.Options = FLoop->PidOptions();
  record.Plant = FLoop->Plant();
  record.DeadTime = FLoop->TransportDelay();
  SaveStudent({QString::fromStdString(student.Name), QString::fromStdString(student.Id)});
  state.Session = std::make_unique<TExerciseSession>(exercise, record);
  state.ResultsFile.clear();
  state.Exercise = std::move(exercise);
  state.Run = std::make_unique<TExerciseRun>(*state.Exercise, *FLoop);
  state.ReachedEnd = false;
  state.FinishedWatches = 0;
  state.Run->Attach();

  FVariablesPanel->LockForExercise(true);
  FDisturbPanel->LockForExercise(true);
  FPlantPanel->LockForExercise(true);
  FLabPanel->LockForExercise(true);
  if (state.Exercise->Tuning) FTuningPanel->LockForExercise(true);
  const bool setsDelay =
      state.Exercise->DeadTime || std::any_of(state.Exercise->Events.begin(), state.Exercise->Events.end(),
                                              [](const TExerciseEvent& event) { return event.DeadTime.has_value(); });
  if (setsDelay) FLabPanel->LockDelay(true);
  FGraphPanel->HoldSaving(true);
  FExercisePanel->ShowRunning(true);
  state.Watch->start();
  // The loop numbers the run's steps from 1: the refreshes, where the player's events and end are
  // seen, fall on its multiples of StepsPerRefresh.
  FFpsDivider = 0;
  StartBtClick();
  state.Session->SetDate(FRunStart.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString());
}

bool TMainForm::GiveCommand(const TStudentAction& action) {
  bool applied = false;
  std::uint64_t step = 0;
  {
    const TControlLoop::TCommandHold hold = FLoop->HoldSteps();
    applied = ApplyStudentAction(action, *FLoop);
    step = hold.Step();
  }
  TExerciseState* state = FExercise.get();
  if (state != nullptr && state->Run && state->Session && FLoop->Running()) state->Session->Record(step, action);
  return applied;
}

void TMainForm::RecordExerciseRefresh(const TStepSnapshot& snapshot) {
  TExerciseState& state = *FExercise;
  if (state.Run && state.Session && FLoop->Running()) state.Session->AddRefresh(snapshot);
}

void TMainForm::RefreshExercise(const TStepSnapshot& snapshot) {
  TExerciseState& state = *FExercise;
  if (!state.Run || !FLoop->Running()) return;
  // The locked controls show what the exercise asks of the process.
  const TTank::TState& tank = snapshot.Tank;
  FVariablesPanel->ShowDemands(snapshot.SpRequest, tank.Demands[0], tank.Demands[1], snapshot.Automatic);
  FDisturbPanel->ShowDemands(tank.Noise, tank.Demands[2], tank.Demands[3]);
  if (FVariablesPanel->AutoDown() != snapshot.Automatic) {
    FVariablesPanel->SetAutoDown(snapshot.Automatic);
    FVariablesPanel->SetAutoLamp(snapshot.Automatic);
  }
  if (TLabPanel* lab = FLabPanel.Built()) lab->ShowDelay(FLoop->TransportDelay());
  FExercisePanel->ShowProgress(static_cast<double>(snapshot.Step) / snapshot.Cycle.Rate);
  if (state.Run->IsLastStep(snapshot.Step)) {
    state.ReachedEnd = true;
    // A stop that is taking the run's last messages ends the run itself.
    if (!FStopping) StartBtClick();
  }
}

void TMainForm::EndExerciseRun() {
  TExerciseState& state = *FExercise;
  if (!state.Run) return;
  // The timer is stopped: the part may go.
  state.Run->Detach();
  state.Watch->stop();
  const bool whole = state.ReachedEnd;
  FVariablesPanel->LockForExercise(false);
  FDisturbPanel->LockForExercise(false);
  FPlantPanel->LockForExercise(false);
  FLabPanel->LockForExercise(false);
  FTuningPanel->LockForExercise(false);
  if (TLabPanel* lab = FLabPanel.Built()) lab->LockDelay(false);
  FGraphPanel->HoldSaving(false);
  FExercisePanel->ShowRunning(false);
  if (!whole) {
    FExercisePanel->ShowUngraded();
    state.Session.reset();
  } else {
    TExerciseSession& session = *state.Session;
    session.Finish(EvaluationEvents(), state.Run->Samples());
    FExercisePanel->ShowGrade(session.Results().Grade);
    if (session.HasQuestions()) FExercisePanel->AskQuestions();
    if (Log->RunRecords() > 0 && !Log->RunFile().isEmpty()) {
      const QString file = TSampleLog::SideFileName(Log->RunFile(), Utf8(session.FileTag()));
      state.ResultsFile = file;
      Log->QueueSideFile(ResultsSideFile(session, file, false));
      // A failure here is the student's first word of it: told in the usual box once, and in the panel.
      NoteLogWrite(Log->SaveStrLog());
      if (Log->IsSideFilePending(file)) state.Unsaved.append(file);
      if (state.Unsaved.isEmpty()) {
        FExercisePanel->ShowResultsSaved(QFileInfo(file).fileName());
      } else {
        ShowUnsaved(state.Unsaved, *Log, *FExercisePanel, false);
      }
    }
  }
  state.Run.reset();
  state.Exercise.reset();
}

void TMainForm::ExerciseAnswersGiven(const std::vector<std::optional<double>>& answers) {
  TExerciseState& state = *FExercise;
  if (!state.Session || !state.Session->Finished() || state.Session->Answered()) return;
  TExerciseSession& session = *state.Session;
  session.Answer(answers);
  FExercisePanel->ShowAnswers(session.Results().Questions, session.Results().Passed);
  if (state.ResultsFile.isEmpty()) return;
  // The results file again, whole, with the answers and the grade they give.
  Log->QueueSideFile(ResultsSideFile(session, state.ResultsFile, true));
  NoteLogWrite(Log->SaveStrLog());
  if (Log->IsSideFilePending(state.ResultsFile) && !state.Unsaved.contains(state.ResultsFile)) {
    state.Unsaved.append(state.ResultsFile);
  }
  if (state.Unsaved.isEmpty()) {
    FExercisePanel->ShowResultsSaved(QFileInfo(state.ResultsFile).fileName());
  } else {
    ShowUnsaved(state.Unsaved, *Log, *FExercisePanel, false);
  }
  ReportLogFailure();
}

void TMainForm::ExerciseSaveResultsClick() {
  if (FExercise->Unsaved.isEmpty()) return;
  // Everything still queued goes with them: the space that returned is for the log too.
  Log->SaveStrLog();
  if (QString note = Log->TakeFolderNote(); !note.isEmpty()) FLogFolderNote = note;
  NoteResultsWrites(true);
  ReportLogFailure();
}

void TMainForm::NoteResultsWrites(bool pressed) {
  TExerciseState& state = *FExercise;
  if (state.Unsaved.isEmpty()) return;
  QString written;
  for (auto file = state.Unsaved.begin(); file != state.Unsaved.end();) {
    if (Log->IsSideFilePending(*file)) {
      ++file;
    } else {
      written = *file;
      file = state.Unsaved.erase(file);
    }
  }
  if (state.Unsaved.isEmpty()) {
    FExercisePanel->ShowResultsSaved(QFileInfo(written).fileName());
  } else if (pressed || !written.isEmpty()) {
    ShowUnsaved(state.Unsaved, *Log, *FExercisePanel, pressed);
  }
}

bool TMainForm::ResultsToldUnsaved(const QString& file) const { return FExercise && FExercise->Unsaved.contains(file); }

}  // namespace vasorel
