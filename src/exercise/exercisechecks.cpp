/*
 * Refuses exercise files whose parts contradict each other, and reads their criteria and questions
 * into the exercise. CheckEventsAgainstState replays the events over a copy of the start, throws
 * on an action the state of that moment does not allow, and returns for each event and loop the
 * reason the evaluation would not measure it. ReadCriteria and ReadQuestions both run that replay
 * before reading their own tables, then look up the event they name in its result. Start, Cascade,
 * Duration and Events must therefore be filled in beforehand.
 */
#include "exercise/exercisechecks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "analysis/evaluation.h"
#include "control/controlloop.h"
#include "exercise/grading.h"
#include "exercise/tomlsection.h"

namespace vasorel::tomlread {

namespace {

std::string ModeText(TCascadeMode mode) { return "modo = \"" + std::string(CascadeModeName(mode)) + "\""; }

// What the operator's console shows as the state while the events are played, to check each
// event against the state it finds.
struct TPlayedState {
  double Setpoint;
  // Index 0 is V1 and 1 is V2, the two a controller may drive; the other two positions always
  // count as loads.
  std::array<double, 4> Openings;
  double Noise;
  bool Automatic;
  double Pressure;
  TCascadeMode Mode;
  double FlowSetpoint;  // the operator's, when it counts
};

// The flow controller follows the operator's setpoint in internal mode, and in cascade while the
// level controller is in manual (its output then is that setpoint).
bool FollowsFlowSetpoint(TCascadeMode mode, bool automatic) {
  return mode == TCascadeMode::Internal || (mode == TCascadeMode::Cascade && !automatic);
}

// Why the flow controller does not follow a consigna_caudal in this state.
std::string UnfollowedFlowSetpoint(TCascadeMode mode) {
  std::string where = ModeText(mode);
  // Cascade gets here with the level in automatic, since in manual FollowsFlowSetpoint is true and
  // no caller asks for a reason.
  if (mode == TCascadeMode::Cascade) where += " con el nivel en automático (el controlador de nivel la fija)";
  return "con " + where +
         " el controlador de caudal no la sigue: solo la sigue con modo = \"interno\", o en \"cascada\" con el nivel "
         "en manual";
}

// A criterion on a figure of the whole run, over desde_s to hasta_s.
void ReadRunCriterion(const TSection& s, const std::string& name, const TExercise& exercise, TCriterion& criterion) {
  if (s.Has("evento")) {
    throw EExerciseError(s.LineOfKey("evento"), name + " califica \"" + criterion.Figure +
                                                    "\", una cifra de toda la marcha, que no es de un evento: "
                                                    "quite «evento» y dé, si quiere, desde_s y hasta_s.");
  }
  // A missing desde_s means the start of the run, while a missing hasta_s stays empty and
  // StretchOf takes it as the end.
  criterion.From = s.Number("desde_s", 0, exercise.Duration).value_or(0);
  criterion.To = s.Number("hasta_s", 0, exercise.Duration, true);
  // Strict, so a stretch of no length is refused too: hasta_s = 0 fails against the default From
  // of 0.
  if (criterion.To && *criterion.To <= criterion.From) {
    throw EExerciseError(s.LineOfKey("hasta_s"), name + " mide de desde_s = " + NumberText(criterion.From) +
                                                     " hasta hasta_s = " + NumberText(*criterion.To) +
                                                     ": hasta_s debe ir después de desde_s.");
  }
}

// The line of `key` in the section `section` of the file, or the section's own when it lacks it.
int LineOfKeyIn(const toml::table& root, std::string_view section, std::string_view key) {
  const toml::table* table = root.get_as<toml::table>(section);
  if (table == nullptr) return 0;
  const toml::node* node = table->get(key);
  return node != nullptr ? LineOf(*node) : LineOf(*table);
}

}  // namespace

void CheckCascadeStart(const toml::table& root, const TExercise& exercise) {
  const TExerciseStart& start = exercise.Start;
  const TCascadeMode mode = exercise.Cascade.Mode;
  if (mode != TCascadeMode::Simple && !start.ChargeDriven) {
    throw EExerciseError(LineOfKeyIn(root, "cascada", "modo"),
                         "[cascada] tiene " + ModeText(mode) +
                             ", pero en [inicio] el controlador mueve V2 (valvula = \"descarga\"): la cascada mueve "
                             "V1; ponga valvula = \"carga\" o modo = \"simple\".");
  }
  // Judged with the start's own mode and automatic, before any event: a cascade started in
  // automatic is refused here even if its first event passes to manual.
  if (start.FlowSetpoint && !FollowsFlowSetpoint(mode, start.Automatic)) {
    throw EExerciseError(LineOfKeyIn(root, "inicio", "consigna_caudal"),
                         "«consigna_caudal» en [inicio] no cuenta: " + UnfollowedFlowSetpoint(mode) + ".");
  }
}

namespace {

// Whether each event opens an event of its own in the evaluation of each loop (level, flow), and why
// not when it does not.
std::vector<std::array<std::string, 2>> CheckEventsAgainstState(const TExercise& exercise) {
  // One entry per event, in the order of Events, with [0] for the level and [1] for the flow; an
  // empty text means the event is measured.
  std::vector<std::array<std::string, 2>> unmeasured;
  const TExerciseStart& start = exercise.Start;
  // Filled by position, so the values must keep the order of the struct's fields; two doubles
  // swapped would still compile. A start without consigna_caudal holds 0, and a first event that
  // gives 0 then counts as no change.
  TPlayedState state{start.Setpoint,
                     start.Openings,
                     start.Noise,
                     start.Automatic,
                     start.Pressure,
                     exercise.Cascade.Mode,
                     start.FlowSetpoint.value_or(0)};
  const std::size_t driven = start.ChargeDriven ? 0 : 1;
  // One window before zero, so that a first event at 0 s is not taken as merged with an earlier
  // one: 0 - (-MergeWindow) equals the window and is not below it.
  double previousTime = -MergeWindow;
  int number = 0;
  for (const TExerciseEvent& event : exercise.Events) {
    ++number;
    const std::string name = "el evento " + std::to_string(number);
    const bool wasLevel = state.Automatic && state.Mode != TCascadeMode::Internal;
    const bool wasFlow = state.Mode != TCascadeMode::Simple;
    // Automatic and mode are applied first and the refusals below test the result, so one event
    // may pass to manual and move the driven valve at once. Applied after them, such an event
    // would be refused.
    if (event.Automatic) state.Automatic = *event.Automatic;
    if (event.Mode) {
      if (*event.Mode != TCascadeMode::Simple && driven != 0) {
        throw EExerciseError(event.Line, name + " pasa a " + ModeText(*event.Mode) +
                                             ", pero el controlador mueve V2: la cascada mueve V1; ponga valvula = "
                                             "\"carga\" en [inicio].");
      }
      state.Mode = *event.Mode;
    }
    if (state.Automatic && event.Openings[driven]) {
      throw EExerciseError(event.Line, name + " mueve " + (driven == 0 ? "V1" : "V2") +
                                           ", que en automático mueve el controlador; pase antes a manual con "
                                           "automatico = false.");
    }
    // Needed besides the previous test: in cascade with the level in manual that one lets V1
    // through, yet the flow controller still moves it.
    if (state.Mode != TCascadeMode::Simple && event.Openings[0]) {
      throw EExerciseError(event.Line, name + " mueve V1, que con " + ModeText(state.Mode) +
                                           " mueve el controlador de caudal; pase antes a modo = \"simple\".");
    }
    if (event.FlowSetpoint && !FollowsFlowSetpoint(state.Mode, state.Automatic)) {
      throw EExerciseError(event.Line,
                           "«consigna_caudal» en " + name + " no cuenta: " + UnfollowedFlowSetpoint(state.Mode) + ".");
    }
    const bool level = state.Automatic && state.Mode != TCascadeMode::Internal;
    const bool flow = state.Mode != TCascadeMode::Simple;
    const bool tracking = state.Mode == TCascadeMode::Cascade && state.Automatic;
    // A loop that starts to be controlled opens an event by itself, even if no value changes.
    bool levelSeen = level && !wasLevel;
    bool flowSeen = flow && !wasFlow;
    // Records the new value in `held` and marks `seen` when it differs. With a setpoint held at
    // 50, an event giving 50 marks nothing; one giving 55 marks it and leaves 55 for the next
    // event to compare with.
    const auto change = [](bool& seen, double& held, const std::optional<double>& next) {
      if (next && *next != held) seen = true;
      if (next) held = *next;
    };
    change(levelSeen, state.Setpoint, event.Setpoint);
    for (std::size_t v = 0; v < 4; ++v) {
      // A flag of its own for each valve, so that the driven one still updates the state for later
      // events without counting as a load.
      bool moved = false;
      change(moved, state.Openings[v], event.Openings[v]);
      if (v != driven) levelSeen = levelSeen || moved;
    }
    change(levelSeen, state.Noise, event.Noise);
    // Pressure disturbs both loops. It is compared once into its own flag because `change`
    // overwrites the held value, and a second call for the flow would find no difference.
    bool pressure = false;
    change(pressure, state.Pressure, event.Pressure);
    levelSeen = levelSeen || pressure;
    flowSeen = flowSeen || pressure;
    bool flowSetpoint = false;
    change(flowSetpoint, state.FlowSetpoint, event.FlowSetpoint);
    // In cascade with the level in automatic the flow's setpoint is the level controller's.
    flowSeen = flowSeen || (flowSetpoint && !tracking);

    // The first reason that holds is the one told, so the order matters: in manual the level is
    // unmeasured whatever the event changed, and the merge window is looked at last.
    std::array<std::string, 2> why;
    if (!state.Automatic) {
      why[0] = "ocurre en manual, y la evaluación solo mide en automático";
    } else if (state.Mode == TCascadeMode::Internal) {
      why[0] = "ocurre con modo = \"interno\", donde el nivel no se controla";
    } else if (!levelSeen) {
      why[0] =
          "no cambia la consigna ni una carga (v3, v4, ruido, presion o la válvula que no mueve el controlador), así "
          "que la evaluación no abre un evento";
    } else if (event.Time - previousTime < MergeWindow) {
      why[0] = "llega menos de 1 s después del anterior, y la evaluación los une en uno";
    }
    if (!flow) {
      why[1] = "ocurre con modo = \"simple\", sin controlador de caudal";
    } else if (!flowSeen) {
      why[1] =
          "no cambia la presión ni la consigna de caudal, ni pone en marcha el controlador de caudal, así que la "
          "evaluación no abre un evento del caudal";
    } else if (event.Time - previousTime < MergeWindow) {
      why[1] = "llega menos de 1 s después del anterior, y la evaluación los une en uno";
    }
    unmeasured.push_back(why);
    // Moves on with events that open nothing as well, so the distance is to the previous event,
    // not to the last one measured. With the 1 s the messages name, events at 10, 10.6 and 11.2 s
    // leave the last two unmeasured, although the third comes 1.2 s after the first.
    previousTime = event.Time;
  }
  return unmeasured;
}

// The event and figure a criterion or a question names, checked against the file's events.
void CheckNamed(const TExercise& exercise, int event, const std::string& figure, int line, const std::string& name) {
  const int events = static_cast<int>(exercise.Events.size());
  if (event > events) {
    throw EExerciseError(line, name + " nombra el evento " + std::to_string(event) + ", pero el archivo tiene " +
                                   std::to_string(events) + (events == 1 ? " evento." : " eventos."));
  }
  if (!IsFigureName(figure)) {
    std::string names;
    for (std::string_view known : FigureNames) names += (names.empty() ? "" : ", ") + std::string(known);
    throw EExerciseError(line,
                         name + " nombra la cifra \"" + figure + "\", que no existe; las cifras son: " + names + ".");
  }
}

// Whether the evaluation measures the event at all.
void CheckMeasured(const std::vector<std::array<std::string, 2>>& unmeasured, int event, TLoopId loop, int line,
                   const std::string& name) {
  const std::size_t index = loop == TLoopId::Flow ? 1 : 0;
  // Events count from 1 and entries from 0. The number must already be known to lie within the
  // events, as both callers check first; otherwise this reads outside the vector.
  const std::string& why = unmeasured[static_cast<std::size_t>(event - 1)][index];
  if (!why.empty()) {
    throw EExerciseError(line, name + " no se puede calificar" +
                                   (index == 1 ? std::string(" en el lazo de caudal") : std::string()) +
                                   ": el evento " + std::to_string(event) + " " + why + ".");
  }
}

}  // namespace

// Turns each "criterio" table into a TCriterion, of one event or of the whole run according to the
// figure it names. It stops at the first refusal, with the earlier criteria already appended to
// the exercise.
void ReadCriteria(const toml::table& root, TExercise& exercise) {
  // Runs even when there are no criteria, so events that contradict the state are refused in any
  // case.
  const std::vector<std::array<std::string, 2>> unmeasured = CheckEventsAgainstState(exercise);
  int number = 0;
  for (const toml::table* table : TablesOf(root, "criterio")) {
    ++number;
    const TSection s(*table, "en el criterio " + std::to_string(number),
                     {"evento", "cifra", "max", "min", "desde_s", "hasta_s", "lazo"});
    TCriterion criterion;
    criterion.Line = s.Line();
    const std::string name = "el criterio " + std::to_string(number);
    // Read before it is required, because the figure decides whether evento is needed. A missing
    // cifra makes ofTheRun false and falls to the Require below.
    const std::optional<std::string> figure = s.Text("cifra");
    const bool ofTheRun = figure && IsRunFigureName(*figure);
    if (ofTheRun) {
      criterion.Figure = *figure;
      ReadRunCriterion(s, name, exercise, criterion);
    } else {
      s.Require("evento");
      s.Require("cifra");
      criterion.Event = static_cast<int>(*s.Integer("evento", 1, std::numeric_limits<int>::max()));
      criterion.Figure = *figure;
      if (s.Has("desde_s") || s.Has("hasta_s")) {
        throw EExerciseError(s.LineOfKey(s.Has("desde_s") ? "desde_s" : "hasta_s"),
                             name + " mide un evento: desde_s y hasta_s son de las cifras de toda la marcha (" +
                                 Listed(RunFigureNames) + ").");
      }
    }
    // Choice gives a position in this list, and the test against 0 below relies on Level being
    // first. Without lazo the criterion keeps its default loop.
    if (const auto loop = s.Choice("lazo", {LoopName(TLoopId::Level), LoopName(TLoopId::Flow)})) {
      if (ofTheRun) {
        throw EExerciseError(s.LineOfKey("lazo"), name + " califica \"" + criterion.Figure +
                                                      "\", una cifra de toda la marcha del nivel: quite «lazo».");
      }
      criterion.Loop = *loop == 0 ? TLoopId::Level : TLoopId::Flow;
    }
    constexpr double Big = 1e12;
    criterion.Max = s.Number("max", -Big, Big);
    criterion.Min = s.Number("min", -Big, Big);
    const int events = static_cast<int>(exercise.Events.size());
    if (!ofTheRun && criterion.Event > events) {
      throw EExerciseError(criterion.Line, name + " nombra el evento " + std::to_string(criterion.Event) +
                                               ", pero el archivo tiene " + std::to_string(events) +
                                               (events == 1 ? " evento." : " eventos."));
    }
    if (!ofTheRun && !IsFigureName(criterion.Figure)) {
      throw EExerciseError(criterion.Line, name + " nombra la cifra \"" + criterion.Figure +
                                               "\", que no existe; las cifras son: " + Listed(FigureNames) +
                                               "; y de toda la marcha: " + Listed(RunFigureNames) + ".");
    }
    if (!criterion.Max && !criterion.Min) {
      throw EExerciseError(criterion.Line, name + " no tiene límite: dé max, min o los dos.");
    }
    if (criterion.Max && criterion.Min && *criterion.Min > *criterion.Max) {
      throw EExerciseError(criterion.Line, name + " tiene min (" + NumberText(*criterion.Min) + ") mayor que max (" +
                                               NumberText(*criterion.Max) + "): ningún valor lo cumpliría.");
    }
    if (!ofTheRun) CheckMeasured(unmeasured, criterion.Event, criterion.Loop, criterion.Line, name);
    exercise.Criteria.push_back(criterion);
  }
}

// Questions name an event and a figure as criteria do, and a tolerance instead of limits.
void ReadQuestions(const toml::table& root, TExercise& exercise) {
  // Replays the same events again: ReadCriteria keeps its result to itself, and this way neither
  // reader depends on the other having run.
  const std::vector<std::array<std::string, 2>> unmeasured = CheckEventsAgainstState(exercise);
  int number = 0;
  for (const toml::table* table : TablesOf(root, "pregunta")) {
    ++number;
    const TSection s(*table, "en la pregunta " + std::to_string(number),
                     {"texto", "evento", "cifra", "tolerancia_pct", "tolerancia", "lazo"});
    TQuestion question;
    question.Line = s.Line();
    s.Require("texto");
    s.Require("evento");
    s.Require("cifra");
    question.Text = *s.Text("texto");
    const std::string name = "la pregunta " + std::to_string(number);
    if (question.Text.find_first_not_of(" \t\r\n") == std::string::npos) {
      throw EExerciseError(question.Line, name + " no tiene texto («texto» está vacío).");
    }
    question.Event = static_cast<int>(*s.Integer("evento", 1, std::numeric_limits<int>::max()));
    question.Figure = *s.Text("cifra");
    CheckNamed(exercise, question.Event, question.Figure, question.Line, name);
    constexpr double Big = 1e12;
    question.TolerancePct = s.Number("tolerancia_pct", 0, 1000);
    question.Tolerance = s.Number("tolerancia", 0, Big);
    // Equal means both or neither, and exactly one must be given; a tolerance of 0 counts as
    // given. Inside this branch, Tolerance being set can then only mean both.
    if (question.TolerancePct.has_value() == question.Tolerance.has_value()) {
      throw EExerciseError(question.Line,
                           name + (question.Tolerance ? " da tolerancia_pct y tolerancia" : " no da tolerancia") +
                               ": dé una de las dos, tolerancia_pct (en % de la cifra de la marcha) o "
                               "tolerancia (en las unidades de la cifra).");
    }
    if (const auto loop = s.Choice("lazo", {LoopName(TLoopId::Level), LoopName(TLoopId::Flow)})) {
      question.Loop = *loop == 1 ? TLoopId::Flow : TLoopId::Level;
    }
    CheckMeasured(unmeasured, question.Event, question.Loop, question.Line, name);
    exercise.Questions.push_back(std::move(question));
  }
}

}  // namespace vasorel::tomlread
