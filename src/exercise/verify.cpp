#include "exercise/verify.h"

#include <algorithm>

#include "exercise/fields.h"
#include "exercise/play.h"
#include "exercise/session.h"
#include "exercise/sha256.h"

namespace vasorel {

namespace {

std::string Quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// A number field with either mark, as the comparison reads it.
std::string Plain(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

std::string Shown(const std::string& text) { return text.empty() ? "vacío" : Quoted(text); }

}  // namespace

TVerification VerifyResults(const TResultsText& file, std::string_view exerciseBytes) {
  TVerification result;
  const std::string digest = Sha256Hex(exerciseBytes);
  if (digest != file.Run.ExerciseDigest) {
    result.Reason = "el ejercicio no es el que se hizo: su huella SHA-256 es " + digest +
                    " y la del archivo de resultados " + file.Run.ExerciseDigest +
                    " (es otro ejercicio, o el mismo cambiado después).";
    return result;
  }
  TExercise exercise;
  try {
    exercise = ParseExercise(exerciseBytes);
  } catch (const EExerciseError& error) {
    result.Reason = std::string("el ejercicio no se puede leer: ") + error.what();
    return result;
  }
  if (file.LostRefreshes > 0) {
    result.Reason = "la ventana perdió " + std::to_string(file.LostRefreshes) +
                    (file.LostRefreshes == 1 ? " refresco" : " refrescos") +
                    " de la marcha (el ordenador se detuvo unos segundos), así que sus cifras no son las de una "
                    "repetición.";
    return result;
  }
  const auto external = std::find_if(file.Actions.begin(), file.Actions.end(), [](const TStampedAction& a) {
    return a.Action.Kind == TActionKind::Mode && a.Action.Value == static_cast<double>(TControlMode::External);
  });
  if (external != file.Actions.end()) {
    result.Reason = "en el paso " + std::to_string(external->Step) +
                    " la marcha pasó a «Control externo»: lo que hizo un controlador de fuera del programa no se "
                    "puede repetir.";
    return result;
  }
  if (file.Questions.size() != exercise.Questions.size()) {
    result.Reason = "el archivo de resultados tiene " + std::to_string(file.Questions.size()) +
                    " preguntas y el ejercicio " + std::to_string(exercise.Questions.size()) + ".";
    return result;
  }

  TPlayStart start;
  start.Plant = file.Run.Plant;
  start.DeadTime = file.Run.DeadTime;
  start.Tuning = file.Run.Tuning;
  start.FlowTuning = file.Run.FlowTuning;
  start.Options = file.Run.Options;
  start.Cycle = CycleOfStep(file.Run.CycleMs);
  TExerciseSession session(exercise, file.Run);
  try {
    TExercisePlay play(exercise, start, file.Actions);
    play.Run([&session](const TStepSnapshot& snapshot) { session.AddRefresh(snapshot); });
    for (const TStampedAction& action : file.Actions) session.Record(action.Step, action.Action);
    session.Finish(play.Evaluation().Events(), play.Samples());
  } catch (const std::exception& error) {
    result.Reason = std::string("la marcha no se puede repetir: ") + error.what();
    return result;
  }
  if (session.HasQuestions()) {
    std::vector<std::optional<double>> answers;
    for (const std::vector<std::string>& row : file.Questions) answers.push_back(ParseAnyReal(row[5]));
    session.Answer(answers);
  }
  result.Replayed = session.Results();

  std::vector<std::string>& differences = result.Differences;
  const auto differ = [&differences](const std::string& what, const std::string& written, const std::string& replayed) {
    differences.push_back(what + ": el archivo dice " + Shown(written) + " y la repetición da " + Shown(replayed) +
                          ".");
  };
  if (session.Results().Actions.size() != file.Actions.size()) {
    differences.push_back("hay acciones después del último paso de la marcha, que no pueden haber ocurrido en ella.");
  }
  if (file.RunDigest != result.Replayed.RunDigest) {
    differences.push_back(
        "la marcha repetida no pasa por los mismos valores de consigna, nivel y salida que la del archivo (su "
        "«huella_marcha» es otra): la sintonía, las opciones o las acciones no son las de esa marcha.");
  }
  if (file.EndStep != result.Replayed.EndStep) {
    differ("el último paso («pasos»)", std::to_string(file.EndStep), std::to_string(result.Replayed.EndStep));
  }
  // The criteria table, line by line, as ResultLines writes it.
  std::vector<std::vector<std::string>> replayed;
  for (const TCriterionGrade& criterion : result.Replayed.Grade.Criteria) {
    for (const auto& row : ResultRows(criterion, '.')) replayed.emplace_back(row.begin(), row.end());
  }
  const std::size_t rows = std::max(replayed.size(), file.Criteria.size());
  constexpr std::array<const char*, 8> Columns{"criterio",  "evento", "cifra",     "valor",
                                               "condicion", "limite", "resultado", "lazo"};
  for (std::size_t i = 0; i < rows; ++i) {
    if (i >= file.Criteria.size() || i >= replayed.size()) {
      differences.push_back("el archivo tiene " + std::to_string(file.Criteria.size()) +
                            " líneas de criterios y la repetición da " + std::to_string(replayed.size()) + ".");
      break;
    }
    const std::vector<std::string>& written = file.Criteria[i];
    const std::vector<std::string>& again = replayed[i];
    for (std::size_t k = 0; k < Columns.size(); ++k) {
      const bool number = k == 3 || k == 5;
      if ((number ? Plain(written[k]) : written[k]) == again[k]) continue;
      const std::string where = again[1].empty() ? " de la marcha" : " del evento " + again[1];
      differ("el criterio " + again[0] + " (" + again[2] + where + ", «" + Columns[k] + "»)", written[k],
             number ? Plain(again[k]) : again[k]);
    }
  }
  for (std::size_t i = 0; i < file.Questions.size(); ++i) {
    const std::vector<std::string>& written = file.Questions[i];
    const TQuestionGrade& again = result.Replayed.Questions[i];
    const std::string value = again.Value ? FormatReal3(*again.Value, '.') : std::string();
    const std::string name = "la pregunta " + std::to_string(again.Number) + " (" + again.Figure + " del evento " +
                             std::to_string(again.Event) + ")";
    if (Plain(written[4]) != value) differ(name + ", su cifra", written[4], value);
    const std::string verdict = again.Answer ? std::string(VerdictText(again.Passed)) : "sin responder";
    if (written[8] != verdict) differ(name + ", su resultado", written[8], verdict);
  }
  const std::string grade(VerdictText(result.Replayed.Passed));
  if (file.Grade != grade) differ("la calificación", file.Grade, grade);
  result.Status = differences.empty() ? TVerification::TStatus::Identical : TVerification::TStatus::Differs;
  return result;
}

}  // namespace vasorel
