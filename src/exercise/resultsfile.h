#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/cycle.h"
#include "control/flowloop.h"
#include "control/pidlaw.h"
#include "control/tuningrules.h"
#include "exercise/actions.h"
#include "exercise/exercise.h"
#include "exercise/grading.h"
#include "model/plant.h"

namespace vasorel {

// Who did the exercise, as typed in the panel (UTF-8); either may be empty.
struct TStudent {
  std::string Name;
  std::string Id;
  bool operator==(const TStudent&) const = default;
};

// What a run of an exercise started from beyond the exercise's file: with the file itself, what a
// replay needs to run it again.
struct TRunRecord {
  std::string ExerciseFile;    // the file's name, without its folder
  std::string ExerciseDigest;  // SHA-256 of the file's bytes, 64 hexadecimal digits
  std::string Title;
  TStudent Student;
  std::string Date;  // the run's start in local time, "yyyy-mm-dd hh:mm:ss"
  std::uint64_t Seed = 0;
  std::uint32_t CycleMs = 10;                                 // the loop's step, ms
  TAppliedTuning Tuning;                                      // the tuning and the rest as the first step found them
  TAppliedTuning FlowTuning = AutoTuning(DefaultFlowTuning);  // the flow controller's
  TPidOptions Options;
  TPlant Plant;
  double DeadTime = 0;  // s
};

// The loop's cycle of a recorded step.
TCycle CycleOfStep(std::uint32_t cycleMs);

// A question as graded: the run's own figure, the student's answer, and whether it lies within the
// tolerance of the figure as the results file shows it (three decimals).
struct TQuestionGrade {
  int Number = 0;  // 1 for the file's first [[pregunta]]
  std::string Text;
  int Event = 0;
  std::string Figure;
  std::optional<double> Value;   // empty: the event or its figure is undefined, which fails
  std::optional<double> Answer;  // empty: not answered, which fails
  std::optional<double> TolerancePct;
  std::optional<double> Tolerance;
  bool Passed = false;
};

// Grades an answer against the run's figure: |answer - figure| within tolerancia (absolute) or
// tolerancia_pct % of |figure|, the figure taken as written with three decimals, a bound itself
// inside (an answer on it, as the student writes it in decimals, is not failed by the binary
// rounding of the difference).
bool AnswerWithin(const TQuestionGrade& question);

// Everything a results file says.
struct TResults {
  TExerciseGrade Grade;  // the criteria; Grade.Passed: every criterion passed
  std::vector<TQuestionGrade> Questions;
  bool Passed = false;  // the exercise: every criterion and every question passed
  TRunRecord Run;
  std::uint64_t EndStep = 0;  // the run's last step
  // SHA-256 of every refresh's log record (the setpoint, the level and the output in tenths): two
  // runs with the same digest went through the same values, whatever their figures.
  std::string RunDigest;
  // Refreshes the window never saw (it stalled for seconds and the step messages found no room):
  // its evaluation lacked them, so its figures are not a replay's.
  std::uint64_t LostRefreshes = 0;
  std::vector<TStampedAction> Actions;
};

// The results file's blocks after its criteria table, each after a blank line, each with its header.
inline constexpr std::string_view RunBlockHeader = "clave;valor";
inline constexpr std::string_view QuestionsHeader =
    "pregunta;texto;evento;cifra;valor;respuesta;tolerancia_pct;tolerancia;resultado";
inline constexpr std::string_view ActionsHeader = "paso;accion;valor";
// The results file's format, as its "formato" line gives it.
inline constexpr int ResultsFormat = 1;

// The whole results file: the criteria table (ResultLines), then the run's keys («clave;valor»:
// the exercise, its digest, the student, the date, the seed, the cycle, the tuning, the options,
// the flow controller's tuning (absent from files written before it: its default then), the plant, the dead time, the
// last step, the counts of questions and actions, the grade), the questions (when the exercise has any) and the
// student's actions with their steps. Figures and answers with `decimalMark`; what a replay reads (tuning, options,
// plant, actions) exact, with a point. Header first, fields joined with ';'.
std::vector<std::string> ResultsFileLines(const TResults& results, char decimalMark);

// The tag of the results file beside a run's log: "ejercicio", or with who did it,
// "ejercicio-<name>-<id>" in safe characters only.
std::string ResultsFileTag(const TStudent& student);

// Why a text is not a results file that can be read whole.
class EResultsError : public std::runtime_error {
 public:
  enum class TKind {
    Foreign,     // not a results file of the program at all
    Incomplete,  // one, cut short or from before the run's record was kept
    Malformed,   // one, with a line that cannot be read
  };
  EResultsError(TKind kind, const std::string& message) : std::runtime_error(message), FKind(kind) {}
  TKind Kind() const { return FKind; }

 private:
  TKind FKind;
};

// A results file read back: its lines' fields as written, and what a replay needs parsed.
struct TResultsText {
  std::vector<std::vector<std::string>> Criteria;  // the table's rows, without its header
  std::vector<std::pair<std::string, std::string>> Keys;
  std::vector<std::vector<std::string>> Questions;  // without the header
  TRunRecord Run;
  std::uint64_t EndStep = 0;
  std::string RunDigest;
  std::uint64_t LostRefreshes = 0;
  std::vector<TStampedAction> Actions;
  std::string Grade;  // "superado" or "no superado"

  const std::string* Key(std::string_view key) const;
};

// Reads a results file's text (UTF-8; line ends \n or \r\n). Throws EResultsError, in Spanish.
TResultsText ParseResultsText(std::string_view text);

}  // namespace vasorel
