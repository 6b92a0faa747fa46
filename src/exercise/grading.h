#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/evaluation.h"
#include "exercise/exercise.h"

namespace vasorel {

// The figures a criterion may name: the evaluation file's column names of an event's figures.
inline constexpr std::array<std::string_view, 10> FigureNames{
    "subida_s",   "sobreoscilacion_pct", "establecimiento_s", "IAE",       "ISE", "ITAE",
    "error_pico", "error_final",         "recorrido_salida",  "saturada_s"};

bool IsFigureName(std::string_view name);
// The named figure of an event; empty when the evaluation left it undefined (or the name is unknown).
std::optional<double> FigureValue(const TEventFigures& figures, std::string_view name);

// The evaluation's event opened by a move made at control step `step` of the run: the one that
// starts at the refresh that first shows it (refreshes at every StepsPerRefresh-th step, the run's
// first refresh being the evaluation's refresh 0). Null when there is none.
const TEvent* EvaluationEventAt(const std::vector<TEvent>& events, std::uint64_t step);

struct TCriterionGrade {
  int Number = 0;  // 1 for the file's first [[criterio]]
  int Event = 0;
  std::string Figure;
  std::optional<double> Value;  // empty: the event or its figure is undefined, which fails
  std::optional<double> Max;
  std::optional<double> Min;
  bool Passed = false;
};

struct TExerciseGrade {
  std::vector<TCriterionGrade> Criteria;
  bool Passed = false;  // every criterion passed
};

// Grades a finished run: each criterion against its event's figure. A value is compared as the
// results file shows it, rounded to three decimals (halves away from zero), so the verdict and the
// written figure always agree; a limit itself is met (<= max, >= min).
// `cycleRate` is the run's, which placed the events on their steps.
TExerciseGrade GradeExercise(const TExercise& exercise, const std::vector<TEvent>& events, std::uint8_t cycleRate);

// The results file beside a run's log, "<log>-ejercicio.csv": this header, then one line per bound
// of each criterion (a criterion with "min" and "max" gives two lines), so that "limite" is a plain
// number a spreadsheet computes with and "condicion" says which bound it is.
inline constexpr std::string_view ResultsTag = "ejercicio";
inline constexpr std::string_view ResultsHeader = "criterio;evento;cifra;valor;condicion;limite;resultado";

// A real as the log writes it: pattern "0.0##" (at least one decimal, at most three, halves away
// from zero) with the given decimal mark.
std::string FormatReal3(double value, char decimalMark);
// "<= 10", ">= 2", or both as ">= 2 y <= 10", with the given decimal mark (the panel's text).
std::string LimitText(const TCriterionGrade& grade, char decimalMark);
// "superado" or "no superado".
std::string_view VerdictText(bool passed);
// The lines of the results file for one criterion, each as its fields (join them with ';'): "min"
// first, then "max"; each line's verdict is its own bound's, and the criterion passes when all its
// lines do. A criterion without a bound gives one line with both fields empty.
std::vector<std::array<std::string, 7>> ResultRows(const TCriterionGrade& grade, char decimalMark);
// The whole file's lines, header first, fields joined with ';' (UTF-8; the log converts them as it
// converts its own records).
std::vector<std::string> ResultLines(const TExerciseGrade& grade, char decimalMark);
// The whole as the panel says it: "Ejercicio superado" or "Ejercicio no superado".
std::string_view ExerciseVerdictText(bool passed);

}  // namespace vasorel
