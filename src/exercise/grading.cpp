#include "exercise/grading.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "control/stepmessage.h"
#include "exercise/player.h"
#include "model/fixedtext.h"

namespace vasorel {

namespace {

constexpr int ResultDecimals = 3;

// The value as the results file shows it, read back.
double AsWritten(double value) {
  if (!std::isfinite(value)) return value;
  const std::string text = FormatReal3(value, '.');
  double written = 0;
  std::from_chars(text.data(), text.data() + text.size(), written);
  return written;
}

}  // namespace

bool IsRunFigureName(std::string_view name) {
  return std::find(RunFigureNames.begin(), RunFigureNames.end(), name) != RunFigureNames.end();
}

std::optional<double> RunFigureValue(const TCycleFigures& f, std::string_view name) {
  if (name == "amplitud_nivel") return f.LevelAmplitude;
  if (name == "periodo_nivel_s") return f.LevelPeriod;
  if (name == "amplitud_salida") return f.OutputAmplitude;
  if (name == "friccion_s_aparente") return f.Valve.ApparentS;
  if (name == "friccion_j_aparente") return f.Valve.ApparentJ;
  if (f.Valve.Samples == 0) return std::nullopt;
  if (name == "recorrido_vastago") return f.Valve.Travel;
  if (name == "inversiones_vastago") return f.Valve.StemReversals;
  return std::nullopt;
}

std::span<const TCycleSample> StretchOf(const TCriterion& criterion, std::span<const TCycleSample> run,
                                        std::uint8_t cycleRate) {
  const auto timeOf = [cycleRate](const TCycleSample& sample) { return static_cast<double>(sample.Step) / cycleRate; };
  const auto first = std::find_if(run.begin(), run.end(),
                                  [&](const TCycleSample& sample) { return timeOf(sample) >= criterion.From; });
  auto last = run.end();
  if (criterion.To) {
    last = std::find_if(first, run.end(), [&](const TCycleSample& sample) { return timeOf(sample) > *criterion.To; });
  }
  return run.subspan(static_cast<std::size_t>(first - run.begin()), static_cast<std::size_t>(last - first));
}

bool IsFigureName(std::string_view name) {
  return std::find(FigureNames.begin(), FigureNames.end(), name) != FigureNames.end();
}

std::optional<double> FigureValue(const TEventFigures& f, std::string_view name) {
  if (name == "subida_s") return f.RiseTime;
  if (name == "sobreoscilacion_pct") return f.Overshoot;
  if (name == "establecimiento_s") return f.SettlingTime;
  if (name == "IAE") return f.Iae;
  if (name == "ISE") return f.Ise;
  if (name == "ITAE") return f.Itae;
  if (name == "error_pico") return f.PeakError;
  if (name == "error_final") return f.FinalError;
  if (name == "recorrido_salida") return f.OutputTravel;
  if (name == "saturada_s") return f.SaturatedTime;
  return std::nullopt;
}

const TEvent* EvaluationEventAt(const std::vector<TEvent>& events, std::uint64_t step, TLoopId loop) {
  if (step == 0) return nullptr;
  const auto refresh = static_cast<int>((step + StepsPerRefresh - 1) / StepsPerRefresh) - 1;
  for (const TEvent& event : events) {
    if (event.StartRefresh == refresh && event.Loop == loop) return &event;
  }
  return nullptr;
}

TExerciseGrade GradeExercise(const TExercise& exercise, const std::vector<TEvent>& events, std::uint8_t cycleRate,
                             std::span<const TCycleSample> run) {
  const TExercisePlayer player(exercise, cycleRate);
  TExerciseGrade grade;
  grade.Passed = true;
  grade.Faults = exercise.Faults;
  int number = 0;
  for (const TCriterion& criterion : exercise.Criteria) {
    TCriterionGrade result;
    result.Number = ++number;
    result.Event = criterion.Event;
    result.Figure = criterion.Figure;
    result.Max = criterion.Max;
    result.Min = criterion.Min;
    result.Loop = criterion.Loop;
    if (criterion.OfTheRun()) {
      const double refresh = static_cast<double>(StepsPerRefresh) / cycleRate;
      result.Value = RunFigureValue(CycleFigures(StretchOf(criterion, run, cycleRate), refresh), criterion.Figure);
    } else {
      const bool known = criterion.Event >= 1 && criterion.Event <= static_cast<int>(exercise.Events.size());
      const TEvent* event =
          known ? EvaluationEventAt(events, player.EventStep(static_cast<std::size_t>(criterion.Event - 1)),
                                    criterion.Loop)
                : nullptr;
      if (event != nullptr) result.Value = FigureValue(event->Figures, criterion.Figure);
    }
    if (result.Value && std::isfinite(*result.Value)) {
      const double shown = AsWritten(*result.Value);
      result.Passed = (!criterion.Max || shown <= *criterion.Max) && (!criterion.Min || shown >= *criterion.Min);
    }
    grade.Passed = grade.Passed && result.Passed;
    grade.Criteria.push_back(std::move(result));
  }
  return grade;
}

std::string FormatReal3(double value, char decimalMark) { return FixedText(value, ResultDecimals, decimalMark); }

std::string LimitText(const TCriterionGrade& grade, char decimalMark) {
  std::string text;
  if (grade.Min) text = ">= " + FormatReal3(*grade.Min, decimalMark);
  if (grade.Max) text += (text.empty() ? "<= " : " y <= ") + FormatReal3(*grade.Max, decimalMark);
  return text;
}

std::string_view VerdictText(bool passed) { return passed ? "superado" : "no superado"; }

std::vector<std::array<std::string, 8>> ResultRows(const TCriterionGrade& grade, char decimalMark) {
  const std::string value = grade.Value ? FormatReal3(*grade.Value, decimalMark) : std::string();
  const bool defined = grade.Value && std::isfinite(*grade.Value);
  const double shown = defined ? AsWritten(*grade.Value) : 0;
  auto row = [&](std::string condition, const std::optional<double>& limit, bool met) {
    return std::array<std::string, 8>{std::to_string(grade.Number),
                                      grade.Event == 0 ? std::string() : std::to_string(grade.Event),
                                      grade.Figure,
                                      value,
                                      std::move(condition),
                                      limit ? FormatReal3(*limit, decimalMark) : std::string(),
                                      std::string(VerdictText(met)),
                                      grade.Event == 0 ? std::string() : std::string(LoopName(grade.Loop))};
  };
  std::vector<std::array<std::string, 8>> rows;
  if (grade.Min) rows.push_back(row("min", grade.Min, defined && shown >= *grade.Min));
  if (grade.Max) rows.push_back(row("max", grade.Max, defined && shown <= *grade.Max));
  if (rows.empty()) rows.push_back(row("", std::nullopt, grade.Passed));
  return rows;
}

std::vector<std::string> FaultLines(const std::vector<TExerciseFault>& faults, char decimalMark) {
  std::vector<std::string> lines;
  if (faults.empty()) return lines;
  lines.emplace_back();
  lines.emplace_back(FaultsHeader);
  int number = 0;
  for (const TExerciseFault& fault : faults) {
    const std::array<std::string, 7> fields{
        std::to_string(++number),
        std::string(FaultKindName(fault.Kind)),
        FaultTakesValue(fault.Kind) ? FormatReal3(fault.Value, decimalMark) : std::string(),
        std::string(FaultValueUnit(fault.Kind)),
        FormatReal3(fault.Time, decimalMark),
        std::isfinite(fault.Duration) ? FormatReal3(fault.Time + fault.Duration, decimalMark) : std::string(),
        fault.Hidden ? "sí" : "no"};
    std::string line;
    for (const std::string& field : fields) line.append(line.empty() && &field == &fields[0] ? "" : ";").append(field);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> ResultLines(const TExerciseGrade& grade, char decimalMark) {
  std::vector<std::string> lines{std::string(ResultsHeader)};
  for (const TCriterionGrade& criterion : grade.Criteria) {
    for (const auto& fields : ResultRows(criterion, decimalMark)) {
      std::string line;
      for (std::size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : ";") + fields[i];
      lines.push_back(std::move(line));
    }
  }
  for (std::string& line : FaultLines(grade.Faults, decimalMark)) lines.push_back(std::move(line));
  return lines;
}

std::string CriterionScopeText(const TCriterion& criterion, char decimalMark) {
  if (!criterion.OfTheRun()) {
    std::string text = std::to_string(criterion.Event);
    if (criterion.Loop == TLoopId::Flow) text += " (" + std::string(LoopName(criterion.Loop)) + ")";
    return text;
  }
  // Whole seconds without decimals, short enough for the panel's column.
  const auto seconds = [decimalMark](double value) {
    std::string text = FormatReal3(value, decimalMark);
    if (text.size() > 2 && text[text.size() - 2] == decimalMark && text.back() == '0') text.resize(text.size() - 2);
    return text;
  };
  std::string text = seconds(criterion.From);
  return text.append("–").append(criterion.To ? seconds(*criterion.To) : std::string("fin"));
}

std::string_view ExerciseVerdictText(bool passed) { return passed ? "Ejercicio superado" : "Ejercicio no superado"; }

}  // namespace vasorel
