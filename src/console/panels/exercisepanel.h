#pragma once

#include <QObject>
#include <QString>

#include "console/panels/toolwindow.h"
#include "exercise/exercise.h"
#include "exercise/grading.h"

class QProgressBar;
class QTableWidget;

namespace vasorel {

// One timed move as the panel lists it: "consigna 60 %, V3 15 %".
QString EventChangesText(const TExerciseEvent& event);

// The panel "Ejercicio": the exercise opened (its title, description, timed events and criteria),
// "Comenzar" and, while it runs, its progress and "Detener"; at the end each criterion with its
// figure, limit and verdict, and the whole verdict, and where its results file went or why it is
// not written yet, with "Guardar resultados" to write it. The window reads the file, plays the
// run, writes the results and feeds the panel. UI thread only.
class TExercisePanel : public TToolWindow {
  Q_OBJECT

 public:
  explicit TExercisePanel(QWidget* console);
  // Its size when shown first (the console places itself before building it).
  static QSize FirstSize();

  // The exercise read from `file`, its grade cleared.
  void ShowExercise(const TExercise& exercise, const QString& file);
  // The file of the exercise shown; empty before the first.
  const QString& File() const { return FFile; }
  // "Comenzar" turns into "Detener" while the exercise runs; "Abrir…" waits for its end.
  void ShowRunning(bool running);
  // The run's simulated time, s.
  void ShowProgress(double seconds);
  // The end of a whole run: each criterion's figure and verdict, and the whole.
  void ShowGrade(const TExerciseGrade& grade);
  // The end of a run stopped before its time: no grade.
  void ShowUngraded();
  // The results file written: «Resultado guardado en «name».», "Guardar resultados" disabled.
  void ShowResultsSaved(const QString& name);
  // Results not written yet (the files' names, the reason): they wait in memory and "Guardar
  // resultados" writes them. `again`: a new attempt failed too. The note stays through the next
  // exercise until they are written.
  void ShowResultsUnsaved(const QString& names, const QString& reason, bool again);
  bool ResultsUnsaved() const { return FResultsUnsaved; }

 signals:
  void openClicked();
  void startClicked();
  void saveResultsClicked();

 private:
  TSpeedButton* OpenBt;
  TLabel* FileLabel;
  TLabel* TitleLabel;
  TLabel* DescriptionLabel;
  QTableWidget* EventTable;
  QTableWidget* CriterionTable;
  QProgressBar* Progress;
  TLabel* VerdictLabel;
  TLabel* NoteLabel;
  TSpeedButton* StartBt;
  TSpeedButton* SaveResultsBt;

  QString FFile;
  bool FResultsUnsaved = false;
  double FDuration = 0;
};

}  // namespace vasorel
