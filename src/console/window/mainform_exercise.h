#pragma once

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "console/panels/exercisepanel.h"
#include "console/window/mainform.h"
#include "exercise/exercise.h"
#include "exercise/player.h"
#include "exercise/session.h"

class QTimer;

namespace vasorel {

// Exercises a teacher writes: the panel «Ejercicio» (F5), the console set to the exercise, its run
// played from the control step, and the grade with its results file beside the run's log.
class TMainForm::TExerciseRoom : public TRefreshView {
 public:
  explicit TExerciseRoom(TMainForm& form);
  ~TExerciseRoom();

  bool OpenFile(const QString& file);
  void OpenClick();
  void StartClick();
  // Each refresh of the exercise's run, after the console took it whole; its last refresh stops the run.
  void Refresh(const TStepSnapshot& snapshot);
  // Every refresh the evaluation took goes to the run's record.
  void RecordRefresh(const TStepSnapshot& snapshot) override;
  // A command of the student's that landed before `step`, recorded while the exercise runs.
  void RecordAction(std::uint64_t step, const TStudentAction& action);
  // The answers to the exercise's questions, after its run: the results file again, whole.
  void AnswersGiven(const std::vector<std::optional<double>>& answers);
  // The run's stop, after the log's and the evaluation's: graded when it ran whole.
  void RunStopped() override;
  // Results files that could not be written wait in the log's queue: every write of the log
  // retries them, "Guardar resultados" too, and the panel says when they are written. `pressed`:
  // the student asked, so a failure is told again.
  void SaveResultsClick();
  void NoteResultsWrites(bool pressed);
  // A results file whose failure the student has been told already: not told again in a box.
  bool ResultsToldUnsaved(const QString& file) const { return FUnsaved.contains(file); }
  const std::optional<TExercise>& Playing() const { return FPlaying; }  // the exercise running

 private:
  TMainForm& FForm;
  TLazyWindow<TExercisePanel> FPanel;
  std::optional<TExercise> FPlaying;  // the exercise running
  std::unique_ptr<TExerciseRun> FRun;
  // The run's record, its actions, grade and answers: from «Comenzar» until the next exercise.
  std::unique_ptr<TExerciseSession> FSession;
  QString FResultsFile;      // where the session's results go; empty when the run wrote no log
  bool FReachedEnd = false;  // its last refresh was shown
  QTimer* FWatch = nullptr;  // stops a run whose last refresh never came (a message lost)
  int FFinishedWatches = 0;  // watches that found the steps over
  QStringList FUnsaved;      // results files still waiting in the log's queue, oldest first
};

}  // namespace vasorel
