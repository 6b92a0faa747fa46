#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/cyclefigures.h"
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

// The figures of a whole stretch of the run a criterion may name without an event (TCycleFigures
// says how each is figured):
//   amplitud_nivel       half the level's peak to peak, %
//   periodo_nivel_s      the level's mean period, s (undefined without two whole cycles)
//   amplitud_salida      half the driven valve's demand's peak to peak, %
//   friccion_s_aparente  the X-Y plot's apparent S of the driven valve, % (undefined below two stick-slips)
//   friccion_j_aparente  its apparent J, %
//   recorrido_vastago    the stem's travel, %
//   inversiones_vastago  the stem's reversals
inline constexpr std::array<std::string_view, 7> RunFigureNames{
    "amplitud_nivel",      "periodo_nivel_s",   "amplitud_salida",    "friccion_s_aparente",
    "friccion_j_aparente", "recorrido_vastago", "inversiones_vastago"};

bool IsRunFigureName(std::string_view name);
std::optional<double> RunFigureValue(const TCycleFigures& figures, std::string_view name);
// The samples of a run that fall in a criterion's stretch [From, To] s (To absent: the run's end),
// in a loop of `cycleRate` steps a second.
std::span<const TCycleSample> StretchOf(const TCriterion& criterion, std::span<const TCycleSample> run,
                                        std::uint8_t cycleRate);

// The evaluation's event of `loop` opened by a move made at control step `step` of the run: the one
// that starts at the refresh that first shows it (refreshes at every StepsPerRefresh-th step, the
// run's first refresh being the evaluation's refresh 0). Null when there is none.
const TEvent* EvaluationEventAt(const std::vector<TEvent>& events, std::uint64_t step, TLoopId loop = TLoopId::Level);

struct TCriterionGrade {
  int Number = 0;  // 1 for the file's first [[criterio]]
  int Event = 0;   // 0: a figure of the whole run
  std::string Figure;
  std::optional<double> Value;  // empty: the event or its figure is undefined, which fails
  std::optional<double> Max;
  std::optional<double> Min;
  bool Passed = false;
  TLoopId Loop = TLoopId::Level;
};

struct TExerciseGrade {
  std::vector<TCriterionGrade> Criteria;
  bool Passed = false;                 // every criterion passed
  std::vector<TExerciseFault> Faults;  // the run's faults, hidden ones too: named once it ends
};

// Grades a finished run: each criterion against its event's figure, or against its figure of the
// run's samples in its stretch (`run`: every refresh of the run, as TExerciseRun recorded them). A
// value is compared as the results file shows it, rounded to three decimals (halves away from
// zero), so the verdict and the written figure always agree; a limit itself is met (<= max, >= min).
// `cycleRate` is the run's, which placed the events on their steps.
TExerciseGrade GradeExercise(const TExercise& exercise, const std::vector<TEvent>& events, std::uint8_t cycleRate,
                             std::span<const TCycleSample> run = {});

// The results file beside a run's log, "<log>-ejercicio.csv": this header, then one line per bound
// of each criterion (a criterion with "min" and "max" gives two lines), so that "limite" is a plain
// number a spreadsheet computes with and "condicion" says which bound it is; "lazo" (last, so a
// reader of the earlier columns reads them as before) names the loop of the event's figure,
// "nivel" or "caudal", and is empty for a figure of the whole run.
inline constexpr std::string_view ResultsTag = "ejercicio";
inline constexpr std::string_view ResultsHeader = "criterio;evento;cifra;valor;condicion;limite;resultado;lazo";
inline constexpr std::string_view ResultsHeaderWithoutLoop = "criterio;evento;cifra;valor;condicion;limite;resultado";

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
std::vector<std::array<std::string, 8>> ResultRows(const TCriterionGrade& grade, char decimalMark);
// After the criteria, when the run had faults, a block of its own: an empty line, then this header
// and one line per fault in the file's order: its number, tipo, valor (empty for "congelada"), the
// value's unit, inicio_s, fin_s (empty: to the end) and oculta ("sí" or "no").
inline constexpr std::string_view FaultsHeader = "falla;tipo;valor;unidad;inicio_s;fin_s;oculta";
std::vector<std::string> FaultLines(const std::vector<TExerciseFault>& faults, char decimalMark);
// The whole file's lines, header first, fields joined with ';', then the faults' block (UTF-8; the
// log converts them as it converts its own records). A run-wide criterion leaves "evento" empty.
std::vector<std::string> ResultLines(const TExerciseGrade& grade, char decimalMark);
// Where a criterion measures, as the panel's "Evento" column says it: its event's number ("3", or
// "3 (caudal)" on the flow loop), or its stretch in s ("200–400", "200–fin"), UTF-8 with the given
// decimal mark.
std::string CriterionScopeText(const TCriterion& criterion, char decimalMark);
// The whole as the panel says it: "Ejercicio superado" or "Ejercicio no superado".
std::string_view ExerciseVerdictText(bool passed);

}  // namespace vasorel
