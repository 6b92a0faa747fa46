/*
 * Turns a graded run into lines of ';'-separated fields and reads such a text back, and also
 * decides whether a question's answer is near enough to its figure. The text is a series of blocks
 * parted by empty lines: criteria first, then the run's record, the questions and the actions,
 * each under its header. The parser recognises blocks by those same headers, field counts and
 * keys, so writer and parser must change together. It sorts lines into blocks first and interprets
 * the record afterwards, when the counts stated there can be compared with the lines found.
 * Refusals leave as EResultsError, whose kind tells a foreign text from an incomplete or a
 * malformed one.
 */
#include "exercise/resultsfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "exercise/fields.h"

namespace vasorel {

namespace {

// A figure as the results file shows it, read back: what the verdicts compare.
double AsWritten(double value) {
  if (!std::isfinite(value)) return value;
  // 2.34567 is written "2.346" and comes back as 2.346; should the text not parse, the unrounded
  // value stands.
  return ParseAnyReal(FormatReal3(value, '.')).value_or(value);
}

// Replaces every point in the text, so give it a lone number.
std::string Marked(std::string text, char mark) {
  std::replace(text.begin(), text.end(), '.', mark);
  return text;
}

std::string Optional3(const std::optional<double>& value, char mark) {
  return value ? FormatReal3(*value, mark) : std::string();
}

std::string Quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

[[noreturn]] void Incomplete(const std::string& why) {
  throw EResultsError(EResultsError::TKind::Incomplete, "el archivo de resultados está incompleto: " + why + ".");
}

[[noreturn]] void Malformed(int line, const std::string& why) {
  throw EResultsError(EResultsError::TKind::Malformed,
                      "la línea " + std::to_string(line) + " del archivo de resultados no se puede leer: " + why + ".");
}

// Digits from end to end: a sign, a space or a decimal part ("12.5" stops at the point) is
// refused, and so is a number too large for 64 bits.
std::uint64_t WholeNumber(const std::string& text, const char* key) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    Incomplete("«" + std::string(key) + "» vale " + Quoted(text) + ", que no es un número entero");
  }
  return value;
}

}  // namespace

// Steps of 10 ms or less, 0 included, give the cycle of timer 1; from 11 on the value itself is
// passed.
TCycle CycleOfStep(std::uint32_t cycleMs) { return CycleForTimer(cycleMs <= 10 ? 1 : cycleMs); }

// A missing or non-finite figure or answer fails, and so does a question with neither tolerance.
bool AnswerWithin(const TQuestionGrade& q) {
  if (!q.Value || !std::isfinite(*q.Value) || !q.Answer || !std::isfinite(*q.Answer)) return false;
  const double figure = AsWritten(*q.Value);
  const double gap = std::fabs(*q.Answer - figure);
  // Room for binary rounding at the very edge: a figure of 2.346 answered 2.4 with tolerance 0.054
  // must pass even if the subtraction lands a hair above 0.054. It grows with the larger number
  // and never falls below 1e-9.
  const double slack = 1e-9 * std::max({1.0, std::fabs(figure), std::fabs(*q.Answer)});
  // The absolute tolerance wins when both are given.
  if (q.Tolerance) return gap <= *q.Tolerance + slack;
  // The percentage is of the written figure, not of the answer: 5 % of 20 accepts 19 to 21. A
  // figure of 0 leaves just the slack.
  if (q.TolerancePct) return gap <= *q.TolerancePct / 100 * std::fabs(figure) + slack;
  return false;
}

// The decimal mark reaches the criteria, the faults and the questions' numbers; the run's record
// and the actions are written without it.
std::vector<std::string> ResultsFileLines(const TResults& r, char mark) {
  std::vector<std::string> lines = ResultLines(r.Grade, mark);
  const TRunRecord& run = r.Run;
  lines.emplace_back();
  lines.emplace_back(RunBlockHeader);
  const auto key = [&lines](std::string_view name, const std::string& value) {
    lines.push_back(CsvLine({std::string(name), value}));
  };
  key("formato", std::to_string(ResultsFormat));
  key("programa", "Vasorel - Tanque");
  key("ejercicio", run.ExerciseFile);
  key("titulo", run.Title);
  key("ejercicio_sha256", run.ExerciseDigest);
  key("nombre", run.Student.Name);
  key("identificador", run.Student.Id);
  key("fecha", run.Date);
  key("semilla", std::to_string(run.Seed));
  key("ciclo_ms", std::to_string(run.CycleMs));
  key("sintonia", TuningText(run.Tuning));
  key("opciones", PidOptionsText(run.Options));
  key("sintonia_caudal", TuningText(run.FlowTuning));
  key("planta", PlantText(EntryOf(run.Plant)));
  key("retardo_s", ExactText(run.DeadTime));
  key("pasos", std::to_string(r.EndStep));
  key("huella_marcha", r.RunDigest);
  key("refrescos_perdidos", std::to_string(r.LostRefreshes));
  // These two counts let the parser notice a list that lost whole lines.
  key("preguntas", std::to_string(r.Questions.size()));
  key("acciones", std::to_string(r.Actions.size()));
  key("calificacion", std::string(VerdictText(r.Passed)));
  if (!r.Questions.empty()) {
    lines.emplace_back();
    lines.emplace_back(QuestionsHeader);
    for (const TQuestionGrade& q : r.Questions) {
      // Nine fields, as the parser demands. An unanswered question keeps its line, with the answer
      // empty and "sin responder" in place of a verdict.
      lines.push_back(CsvLine({std::to_string(q.Number), q.Text, std::to_string(q.Event), q.Figure,
                               Optional3(q.Value, mark), q.Answer ? Marked(ExactText(*q.Answer), mark) : std::string(),
                               q.TolerancePct ? Marked(ExactText(*q.TolerancePct), mark) : std::string(),
                               q.Tolerance ? Marked(ExactText(*q.Tolerance), mark) : std::string(),
                               q.Answer ? std::string(VerdictText(q.Passed)) : "sin responder"}));
    }
  }
  // Written even when there are no actions, because the parser requires this header; the
  // questions' block may be absent.
  lines.emplace_back();
  lines.emplace_back(ActionsHeader);
  for (const TStampedAction& a : r.Actions) {
    lines.push_back(
        CsvLine({std::to_string(a.Step), std::string(ActionName(a.Action.Kind)), ActionValueText(a.Action)}));
  }
  return lines;
}

// Empty parts add no dash: parts "a" and "12" give "ejercicio-a-12", and "12" alone gives
// "ejercicio-12".
std::string ResultsFileTag(const TStudent& student) {
  std::string tag(ResultsTag);
  for (const std::string& part : {SafeFileNamePart(student.Name), SafeFileNamePart(student.Id)}) {
    if (!part.empty()) tag += "-" + part;
  }
  return tag;
}

// The first of repeated keys wins. Null means absent, which differs from present with an empty
// value; the pointer is into Keys and lasts while Keys is unchanged.
const std::string* TResultsText::Key(std::string_view key) const {
  for (const auto& [name, value] : Keys) {
    if (name == key) return &value;
  }
  return nullptr;
}

TResultsText ParseResultsText(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> lines;
  // A final line break opens no extra line: "a\nb\n" gives two. Either line ending is accepted.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  // A file written before the flow loop had no «lazo» column: its criteria are all the level's.
  const bool withLoop = !lines.empty() && lines.front() == ResultsHeader;
  const std::size_t criterionFields = withLoop ? 8 : 7;
  // Tested before the cut-off check below, so an unrelated text is called foreign rather than
  // incomplete.
  if (lines.empty() || (!withLoop && lines.front() != ResultsHeaderWithoutLoop)) {
    throw EResultsError(EResultsError::TKind::Foreign,
                        "no es un archivo de resultados de un ejercicio (su primera línea no es «" +
                            std::string(ResultsHeader) + "»).");
  }
  // A last line cut in mid-field could still have the right number of fields, so the missing line
  // break is what gives it away.
  if (!text.ends_with('\n')) Incomplete("su última línea está cortada");

  TResultsText file;
  enum class TBlock { Criteria, Run, Questions, Actions, Other, Between };
  TBlock block = TBlock::Criteria;
  bool seenRun = false, seenQuestions = false, seenActions = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    const std::string_view line = lines[i];
    if (line.empty()) {
      block = TBlock::Between;
      continue;
    }
    // A header counts as one only right after an empty line; elsewhere the same text is read as
    // data of the current block.
    if (block == TBlock::Between) {
      const auto once = [&](bool& seen) {
        if (seen) Malformed(number, "el bloque «" + std::string(line) + "» aparece dos veces");
        seen = true;
      };
      if (line == RunBlockHeader) {
        once(seenRun);
        block = TBlock::Run;
      } else if (line == QuestionsHeader) {
        once(seenQuestions);
        block = TBlock::Questions;
      } else if (line == ActionsHeader) {
        once(seenActions);
        block = TBlock::Actions;
      } else if (line == ResultsHeader || line == ResultsHeaderWithoutLoop) {
        Malformed(number, "el archivo guarda más de una marcha");
      } else {
        // The faults' block ends up here: its lines are still split, so an unclosed quote is
        // refused, but their fields are dropped.
        block = TBlock::Other;  // a block of another part of the program
      }
      continue;
    }
    const std::optional<std::vector<std::string>> fields = SplitCsvLine(line);
    if (!fields) Malformed(number, "tiene unas comillas sin cerrar");
    switch (block) {
      case TBlock::Criteria:
        if (fields->size() != criterionFields) {
          Malformed(number, "una línea de criterio tiene " + std::to_string(criterionFields) + " campos");
        }
        file.Criteria.push_back(*fields);
        // Brings old lines to eight fields. Field 1 is "evento": empty means a figure of the whole
        // run, which has no loop.
        if (!withLoop) file.Criteria.back().push_back(file.Criteria.back()[1].empty() ? "" : "nivel");
        break;
      case TBlock::Run:
        if (fields->size() != 2) Malformed(number, "una línea de «clave;valor» tiene 2 campos");
        file.Keys.emplace_back((*fields)[0], (*fields)[1]);
        break;
      case TBlock::Questions:
        if (fields->size() != 9) Malformed(number, "una línea de pregunta tiene 9 campos");
        file.Questions.push_back(*fields);
        break;
      case TBlock::Actions: {
        if (fields->size() != 3) Malformed(number, "una línea de acción tiene 3 campos");
        TStampedAction action;
        std::uint64_t step = 0;
        const std::string& stepText = (*fields)[0];
        const auto [end, error] = std::from_chars(stepText.data(), stepText.data() + stepText.size(), step);
        // Step 0 is refused because a run's first step is 1.
        if (stepText.empty() || error != std::errc() || end != stepText.data() + stepText.size() || step == 0) {
          Malformed(number, "el paso " + Quoted(stepText) + " no es un número entero positivo");
        }
        // Equal steps are accepted, as several actions can precede one step: 5, 5, 7 passes and 5,
        // 7, 6 does not.
        if (!file.Actions.empty() && step < file.Actions.back().Step) {
          Malformed(number, "las acciones no van en orden de paso");
        }
        action.Step = step;
        try {
          action.Action = ParseAction((*fields)[1], (*fields)[2]);
        } catch (const EActionError& error) {
          Malformed(number, error.what());
        }
        file.Actions.push_back(action);
        break;
      }
      default:
        break;
    }
  }

  if (!seenRun) Incomplete("no tiene el registro de la marcha («clave;valor»)");
  // Asks for the key's presence, not for content: an empty name or identifier gets through.
  const auto need = [&file](const char* key) -> const std::string& {
    const std::string* value = file.Key(key);
    if (value == nullptr) Incomplete("falta la clave «" + std::string(key) + "»");
    return *value;
  };
  // Checked before the other keys, so a different format is reported as such and not as a missing
  // key. The comparison is of text.
  if (need("formato") != std::to_string(ResultsFormat)) {
    throw EResultsError(EResultsError::TKind::Malformed, "el archivo de resultados tiene el formato " +
                                                             Quoted(need("formato")) +
                                                             ", que esta versión del programa no conoce.");
  }
  TRunRecord& run = file.Run;
  run.ExerciseFile = need("ejercicio");
  run.Title = need("titulo");
  run.ExerciseDigest = need("ejercicio_sha256");
  run.Student = {need("nombre"), need("identificador")};
  run.Date = need("fecha");
  run.Seed = WholeNumber(need("semilla"), "semilla");
  run.CycleMs = static_cast<std::uint32_t>(WholeNumber(need("ciclo_ms"), "ciclo_ms"));
  try {
    run.Tuning = ParseTuningText(need("sintonia"));
    run.Options = ParsePidOptions(need("opciones"));
    // Optional, unlike its neighbours: without it the flow tuning keeps the record's default.
    if (const std::string* flow = file.Key("sintonia_caudal")) run.FlowTuning = ParseTuningText(*flow);
    const TPlantEntry plant = ParsePlantText(need("planta"));
    if (!plant.Complete()) Incomplete("la planta no da sus tres tiempos de carrera");
    run.Plant = plant.Plant();
  } catch (const EActionError& error) {
    throw EResultsError(EResultsError::TKind::Malformed, std::string("el registro de la marcha: ") + error.what());
  }
  const std::optional<double> delay = ParseAnyReal(need("retardo_s"));
  if (!delay || *delay < 0) Incomplete("«retardo_s» no es un número");
  run.DeadTime = *delay;
  file.EndStep = WholeNumber(need("pasos"), "pasos");
  file.RunDigest = need("huella_marcha");
  file.LostRefreshes = WholeNumber(need("refrescos_perdidos"), "refrescos_perdidos");
  // Kept as text; the verdict is not worked out again from the criteria here.
  file.Grade = need("calificacion");
  // With no questions' block the list is empty, which agrees with a stated 0.
  if (WholeNumber(need("preguntas"), "preguntas") != file.Questions.size()) {
    Incomplete("dice «preguntas» " + need("preguntas") + " y tiene " + std::to_string(file.Questions.size()));
  }
  if (WholeNumber(need("acciones"), "acciones") != file.Actions.size()) {
    Incomplete("dice «acciones» " + need("acciones") + " y tiene " + std::to_string(file.Actions.size()));
  }
  // Catches a text that ends before this block when the stated count is 0, which the comparison
  // above lets through.
  if (!seenActions) Incomplete("no tiene el bloque de acciones («paso;accion;valor»)");
  return file;
}

}  // namespace vasorel
