#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

#include "console/panels/toolwindow.h"
#include "exercise/exercise.h"
#include "exercise/grading.h"
#include "exercise/resultsfile.h"

class QLineEdit;
class QProgressBar;
class QScrollArea;
class QTableWidget;

namespace vasorel {

// One timed move as the panel lists it: "consigna 60 %, V3 15 %".
QString EventChangesText(const TExerciseEvent& event);

// The panel "Ejercicio": the exercise opened (its title, description, timed events and criteria),
// who does it (name and ID, asked before "Comenzar"), "Comenzar" and, while it runs, its progress
// and "Detener"; at the end each criterion with its figure, limit and verdict, the exercise's
// questions to answer with a number and "Responder", the whole verdict, and where its results file
// went or why it is not written yet, with "Guardar resultados" to write it. The window reads the
// file, plays the run, grades the answers, writes the results and feeds the panel. UI thread only.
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
  // Who does the exercise, as typed (blanks around it dropped); the window keeps it between runs.
  TStudent Student() const;
  void SetStudent(const QString& name, const QString& id);
  // After a whole run of an exercise with questions: their fields open for the answers.
  void AskQuestions();
  // The answers graded: each question's answer, the run's figure and its verdict, and the whole.
  void ShowAnswers(const std::vector<TQuestionGrade>& questions, bool passed);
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
  // "Responder": the answers as numbers, in the questions' order (empty: left blank).
  void answersGiven(const std::vector<std::optional<double>>& answers);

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
  QLineEdit* NameEdit;
  QLineEdit* IdEdit;
  TLabel* QuestionsCaption;
  QScrollArea* QuestionsArea;
  TSpeedButton* AnswerBt;
  struct TQuestionRow {
    TLabel* Text;
    QLineEdit* Answer;
    TLabel* Verdict;
  };
  std::vector<TQuestionRow> FQuestionRows;

  void ShowQuestions(const TExercise& exercise);
  void AnswerBtClick();

  QString FFile;
  bool FResultsUnsaved = false;
  double FDuration = 0;
};

}  // namespace vasorel
