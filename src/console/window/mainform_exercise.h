#pragma once

#include <QStringList>

#include <memory>
#include <optional>

#include "console/panels/exercisepanel.h"
#include "console/window/mainform.h"
#include "exercise/exercise.h"
#include "exercise/player.h"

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
  // Each refresh of the exercise's run; its last refresh stops the run.
  void Refresh(const TStepSnapshot& snapshot);
  // The run's stop, after the log's and the evaluation's: graded when it ran whole.
  void RunStopped() override;
  // Results files that could not be written wait in the log's queue: every write of the log
  // retries them, "Guardar resultados" too, and the panel says when they are written. `pressed`:
  // the student asked, so a failure is told again.
  void SaveResultsClick();
  void NoteResultsWrites(bool pressed);
  // A results file whose failure the student has been told already: not told again in a box.
  bool ResultsToldUnsaved(const QString& file) const { return FUnsaved.contains(file); }

 private:
  TMainForm& FForm;
  TLazyWindow<TExercisePanel> FPanel;
  std::optional<TExercise> FPlaying;  // the exercise running
  std::unique_ptr<TExerciseRun> FRun;
  bool FReachedEnd = false;  // its last refresh was shown
  QTimer* FWatch = nullptr;  // stops a run whose last refresh never came (a message lost)
  int FFinishedWatches = 0;  // watches that found the steps over
  QStringList FUnsaved;      // results files still waiting in the log's queue, oldest first
};

}  // namespace vasorel
