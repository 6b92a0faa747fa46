#include "exercise/exercise.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "analysis/evaluation.h"
#include "analysis/textfile.h"
#include "control/controlloop.h"
#include "exercise/grading.h"
#include "exercise/tomlerror.h"

namespace vasorel {

namespace {

// A number as the file would write it: shortest form, decimal point.
std::string NumberText(double value) {
  char buffer[64];
  const auto format = std::fabs(value) < 1e15 ? std::chars_format::fixed : std::chars_format::general;
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  return std::string(buffer, written.ptr);
}

std::string Quoted(std::string_view name) { return "«" + std::string(name) + "»"; }

int LineOf(const toml::source_region& source) { return static_cast<int>(source.begin.line); }
int LineOf(const toml::node& node) { return LineOf(node.source()); }

std::string Join(std::initializer_list<std::string_view> names) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

std::string_view TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "un texto";
    case toml::node_type::integer:
    case toml::node_type::floating_point:
      return "un número";
    case toml::node_type::boolean:
      return "un valor lógico";
    case toml::node_type::table:
      return "una tabla";
    case toml::node_type::array:
      return "una lista";
    default:
      return "una fecha u hora";
  }
}

// One table of the file and how the messages name it ("[planta]", "el evento 2", ...).
class TSection {
 public:
  // The whole file's keys are tied to no line of their own: `line` 0 names none.
  TSection(const toml::table& table, std::string where, std::initializer_list<std::string_view> keys,
           std::optional<int> line = std::nullopt)
      : FTable(table), FWhere(std::move(where)), FLine(line.value_or(LineOf(table))) {
    for (auto&& [key, node] : table) {
      bool known = false;
      for (std::string_view allowed : keys) known = known || key.str() == allowed;
      if (!known) {
        throw EExerciseError(LineOf(key.source()), "la clave " + Quoted(key.str()) + " no existe " + FWhere +
                                                       "; las claves posibles son: " + Join(keys) + ".");
      }
    }
  }

  int Line() const { return FLine; }
  // The line of `key`, or the table's when the file does not give it.
  int LineOfKey(std::string_view key) const {
    const toml::node* node = FTable.get(key);
    return node != nullptr ? LineOf(*node) : FLine;
  }
  const std::string& Where() const { return FWhere; }
  bool Has(std::string_view key) const { return FTable.contains(key); }

  std::optional<double> Number(std::string_view key, double min, double max, bool aboveMin = false) const {
    const toml::node* node = FTable.get(key);
    if (node == nullptr) return std::nullopt;
    std::optional<double> value;
    if (const auto* integer = node->as_integer()) value = static_cast<double>(integer->get());
    if (const auto* real = node->as_floating_point()) value = real->get();
    if (!value) Wrong(*node, key, "un número");
    const bool inRange = std::isfinite(*value) && (aboveMin ? *value > min : *value >= min) && *value <= max;
    if (!inRange) {
      const std::string range = aboveMin ? "mayor que " + NumberText(min) + " y hasta " + NumberText(max)
                                         : "de " + NumberText(min) + " a " + NumberText(max);
      throw EExerciseError(LineOf(*node), Quoted(key) + " " + FWhere + " vale " + ValueText(*node) +
                                              ", fuera de su rango (" + range + ").");
    }
    return value;
  }

  double RequiredNumber(std::string_view key, double min, double max, bool aboveMin = false) const {
    Require(key);
    return *Number(key, min, max, aboveMin);
  }

  std::optional<std::int64_t> Integer(std::string_view key, std::int64_t min, std::int64_t max) const {
    const toml::node* node = FTable.get(key);
    if (node == nullptr) return std::nullopt;
    const auto* integer = node->as_integer();
    if (integer == nullptr) {
      if (const auto* real = node->as_floating_point()) NotWhole(*node, key, real->get());
      Wrong(*node, key, "un número entero");
    }
    const std::int64_t value = integer->get();
    if (value < min || value > max) {
      throw EExerciseError(LineOf(*node), Quoted(key) + " " + FWhere + " vale " + std::to_string(value) +
                                              ", fuera de su rango (de " + std::to_string(min) + " a " +
                                              std::to_string(max) + ").");
    }
    return value;
  }

  std::optional<std::string> Text(std::string_view key) const {
    const toml::node* node = FTable.get(key);
    if (node == nullptr) return std::nullopt;
    const auto* text = node->as_string();
    if (text == nullptr) Wrong(*node, key, "un texto entre comillas");
    return text->get();
  }

  // A text that must be one of `choices`; returns its index.
  std::optional<std::size_t> Choice(std::string_view key, std::initializer_list<std::string_view> choices) const {
    const std::optional<std::string> text = Text(key);
    if (!text) return std::nullopt;
    std::size_t index = 0;
    for (std::string_view choice : choices) {
      if (*text == choice) return index;
      ++index;
    }
    std::string options;
    for (std::string_view choice : choices) options += (options.empty() ? "\"" : " o \"") + std::string(choice) + "\"";
    throw EExerciseError(LineOf(*FTable.get(key)),
                         Quoted(key) + " " + FWhere + " vale \"" + *text + "\"; debe ser " + options + ".");
  }

  std::optional<bool> Bool(std::string_view key) const {
    const toml::node* node = FTable.get(key);
    if (node == nullptr) return std::nullopt;
    const auto* flag = node->as_boolean();
    if (flag == nullptr) Wrong(*node, key, "true o false");
    return flag->get();
  }

  void Require(std::string_view key) const {
    if (Has(key)) return;
    throw EExerciseError(Line(), "falta la clave obligatoria " + Quoted(key) + " " + FWhere + ".");
  }

 private:
  [[noreturn]] void Wrong(const toml::node& node, std::string_view key, std::string_view wanted) const {
    std::string fix;
    // A number typed between quotes: the quotes are the fault.
    if (const auto* text = node.as_string(); text != nullptr && wanted.starts_with("un número")) {
      const std::string& typed = text->get();
      double number = 0;
      const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), number);
      if (!typed.empty() && error == std::errc() && end == typed.data() + typed.size()) {
        fix = ": quite las comillas (" + std::string(key) + " = " + typed + ")";
      }
    }
    throw EExerciseError(LineOf(node), Quoted(key) + " " + FWhere + " debe ser " + std::string(wanted) + ", no " +
                                           std::string(TypeName(node)) + fix + ".");
  }

  // A number with decimals where a whole one goes: "20.0" is meant as 20.
  [[noreturn]] void NotWhole(const toml::node& node, std::string_view key, double value) const {
    const bool whole = std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15;
    const std::string start =
        Quoted(key) + " " + FWhere + " vale " + NumberText(value) + (whole ? ".0" : "") + ", con decimales; ";
    if (whole) {
      throw EExerciseError(LineOf(node),
                           start + "escriba " + NumberText(value) + ", un número entero, sin punto decimal.");
    }
    throw EExerciseError(LineOf(node), start + "debe ser un número entero, sin punto decimal.");
  }

  static std::string ValueText(const toml::node& node) {
    if (const auto* integer = node.as_integer()) return std::to_string(integer->get());
    return NumberText(node.as_floating_point()->get());
  }

  const toml::table& FTable;
  std::string FWhere;
  int FLine;
};

const toml::table& TableOf(const toml::node& node, std::string_view name, std::string_view how) {
  const auto* table = node.as_table();
  if (table == nullptr) {
    throw EExerciseError(LineOf(node), Quoted(name) + " debe ser una sección " + std::string(how) + ", no " +
                                           std::string(TypeName(node)) + ".");
  }
  return *table;
}

// The tables of an array of tables ([[evento]], [[criterio]]).
std::vector<const toml::table*> TablesOf(const toml::table& root, std::string_view name) {
  std::vector<const toml::table*> tables;
  const toml::node* node = root.get(name);
  if (node == nullptr) return tables;
  const std::string how = "[[" + std::string(name) + "]]";
  const auto* array = node->as_array();
  if (array == nullptr) {
    throw EExerciseError(LineOf(*node), Quoted(name) + " debe escribirse como secciones " + how + ", no como " +
                                            std::string(TypeName(*node)) + ".");
  }
  for (const toml::node& element : *array) tables.push_back(&TableOf(element, name, how));
  return tables;
}

constexpr std::string_view OpeningKeys[4] = {"v1", "v2", "v3", "v4"};

double OpeningMax(std::size_t valve) { return valve < 2 ? 100 : MaxDisturbOpening; }

TPlant ReadPlant(const TSection& s, std::optional<double>& deadTime) {
  TPlant plant = DefaultPlant;
  constexpr double Big = 1e6;
  plant.Volume = s.Number("volumen_m3", 0, Big, true).value_or(plant.Volume);
  plant.Diameter = s.Number("diametro_m", 0, Big, true).value_or(plant.Diameter);
  plant.MaxFlow = s.Number("caudal_max_m3s", 0, Big).value_or(plant.MaxFlow);
  if (const auto law = s.Choice("descarga", {"constante", "gravedad"})) plant.GravityDischarge = *law == 1;
  plant.V1Speed = s.Number("carrera_v1_s", 0, MaxStrokeTime).value_or(plant.V1Speed);
  plant.V2Speed = s.Number("carrera_v2_s", 0, MaxStrokeTime).value_or(plant.V2Speed);
  plant.V34Speed = s.Number("carrera_v34_s", 0, MaxStrokeTime).value_or(plant.V34Speed);
  deadTime = s.Number("retardo_s", 0, MaxTransportDelay);
  return plant;
}

TValveSettings ReadValve(const TSection& s) {
  TValveSettings valve;
  valve.StictionS = s.Number("friccion_s", 0, 100).value_or(0);
  valve.StictionJ = s.Number("friccion_j", 0, 100).value_or(0);
  if (valve.StictionJ > valve.StictionS) {
    throw EExerciseError(s.LineOfKey("friccion_j"), "«friccion_j» " + s.Where() + " vale " +
                                                        NumberText(valve.StictionJ) + ", más que «friccion_s» (" +
                                                        NumberText(valve.StictionS) +
                                                        "): el salto J no puede ser mayor que la banda S.");
  }
  valve.Backlash = s.Number("holgura", 0, 100).value_or(0);
  constexpr std::array<TCharacteristic, 3> Characteristics{TCharacteristic::Linear, TCharacteristic::EqualPercentage,
                                                           TCharacteristic::QuickOpening};
  if (const auto index =
          s.Choice("caracteristica", {CharacteristicName(Characteristics[0]), CharacteristicName(Characteristics[1]),
                                      CharacteristicName(Characteristics[2])})) {
    valve.Characteristic = Characteristics[*index];
  }
  if (const auto rangeability = s.Number("rangeabilidad", MinRangeability, MaxRangeability)) {
    if (valve.Characteristic != TCharacteristic::EqualPercentage) {
      throw EExerciseError(s.LineOfKey("rangeabilidad"),
                           "«rangeabilidad» " + s.Where() +
                               " solo cuenta con caracteristica = \"igual_porcentaje\"; quítela o cambie la "
                               "característica.");
    }
    valve.Rangeability = *rangeability;
  }
  return valve;
}

TExerciseStart ReadStart(const TSection& s) {
  TExerciseStart start;
  start.Level = s.Number("nivel", 0, 100).value_or(0);
  start.Setpoint = s.Number("consigna", 0, 100).value_or(0);
  for (std::size_t v = 0; v < 4; ++v) start.Openings[v] = s.Number(OpeningKeys[v], 0, OpeningMax(v)).value_or(0);
  start.Noise = s.Number("ruido", 0, MaxNoise).value_or(0);
  if (const auto valve = s.Choice("valvula", {"carga", "descarga"})) start.ChargeDriven = *valve == 0;
  start.Automatic = s.Bool("automatico").value_or(false);
  start.Pressure = s.Number("presion", 0, MaxSupplyPressure).value_or(NominalSupplyPressure);
  start.FlowSetpoint = s.Number("consigna_caudal", 0, 100);
  return start;
}

constexpr std::array<TCascadeMode, 3> CascadeModes{TCascadeMode::Simple, TCascadeMode::Cascade, TCascadeMode::Internal};

std::optional<TCascadeMode> ReadMode(const TSection& s) {
  const auto index = s.Choice(
      "modo", {CascadeModeName(CascadeModes[0]), CascadeModeName(CascadeModes[1]), CascadeModeName(CascadeModes[2])});
  if (!index) return std::nullopt;
  return CascadeModes[*index];
}

std::string ModeText(TCascadeMode mode) { return "modo = \"" + std::string(CascadeModeName(mode)) + "\""; }

TTuning ReadTuning(const TSection& s) {
  TTuning tuning;
  tuning.Kp = s.RequiredNumber("kp", 0, 1e6);
  tuning.TI = static_cast<std::uint32_t>(s.Integer("ti_ms", 0, MaxTuningTime).value_or(0));
  tuning.TD = static_cast<std::uint32_t>(s.Integer("td_ms", 0, MaxTuningTime).value_or(0));
  return tuning;
}

// What the operator's console shows as the state while the events are played, to check each
// event against the state it finds.
struct TPlayedState {
  double Setpoint;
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
  if (mode == TCascadeMode::Cascade) where += " con el nivel en automático (el controlador de nivel la fija)";
  return "con " + where +
         " el controlador de caudal no la sigue: solo la sigue con modo = \"interno\", o en \"cascada\" con el nivel "
         "en manual";
}

void ReadEvents(const toml::table& root, TExercise& exercise) {
  int number = 0;
  for (const toml::table* table : TablesOf(root, "evento")) {
    ++number;
    const TSection s(*table, "en el evento " + std::to_string(number),
                     {"t_s", "consigna", "v1", "v2", "v3", "v4", "ruido", "retardo_s", "automatico", "presion",
                      "consigna_caudal", "modo"});
    TExerciseEvent event;
    event.Line = s.Line();
    event.Time = s.RequiredNumber("t_s", 0, MaxExerciseDuration, true);
    event.Setpoint = s.Number("consigna", 0, 100);
    for (std::size_t v = 0; v < 4; ++v) event.Openings[v] = s.Number(OpeningKeys[v], 0, OpeningMax(v));
    event.Noise = s.Number("ruido", 0, MaxNoise);
    event.DeadTime = s.Number("retardo_s", 0, MaxTransportDelay);
    event.Automatic = s.Bool("automatico");
    event.Pressure = s.Number("presion", 0, MaxSupplyPressure);
    event.FlowSetpoint = s.Number("consigna_caudal", 0, 100);
    event.Mode = ReadMode(s);
    if (!s.Has("consigna") && !s.Has("v1") && !s.Has("v2") && !s.Has("v3") && !s.Has("v4") && !s.Has("ruido") &&
        !s.Has("retardo_s") && !s.Has("automatico") && !s.Has("presion") && !s.Has("consigna_caudal") &&
        !s.Has("modo")) {
      throw EExerciseError(event.Line, "el evento " + std::to_string(number) +
                                           " no cambia nada: dé al menos una de consigna, v1, v2, v3, v4, ruido, "
                                           "retardo_s, automatico, presion, consigna_caudal o modo.");
    }
    if (!exercise.Events.empty() && event.Time <= exercise.Events.back().Time) {
      throw EExerciseError(event.Line, "el evento " + std::to_string(number) + " (t_s = " + NumberText(event.Time) +
                                           ") no va después del evento " + std::to_string(number - 1) +
                                           " (t_s = " + NumberText(exercise.Events.back().Time) +
                                           "): los eventos van en orden de tiempo.");
    }
    if (event.Time >= exercise.Duration) {
      throw EExerciseError(event.Line,
                           "el evento " + std::to_string(number) + " llega en t_s = " + NumberText(event.Time) +
                               ", cuando el ejercicio ya ha terminado (duracion_s = " + NumberText(exercise.Duration) +
                               ").");
    }
    exercise.Events.push_back(event);
  }
}

constexpr std::array<TFaultKind, FaultKindCount> FaultKinds{
    TFaultKind::Bias,    TFaultKind::Drift, TFaultKind::Frozen,     TFaultKind::Noise,
    TFaultKind::Failure, TFaultKind::Leak,  TFaultKind::OutletBlock};

// The range of a fault's value, as FaultError checks it.
std::pair<double, double> FaultValueRange(TFaultKind kind) {
  switch (kind) {
    case TFaultKind::Bias:
      return {-MaxBias, MaxBias};
    case TFaultKind::Drift:
      return {-MaxDrift, MaxDrift};
    case TFaultKind::Noise:
      return {0, MaxNoiseBurst};
    case TFaultKind::Failure:
      return {MinFailedReading, MaxFailedReading};
    case TFaultKind::Frozen:
    case TFaultKind::Leak:
    case TFaultKind::OutletBlock:
      break;
  }
  return {0, 100};
}

void ReadFaults(const toml::table& root, TExercise& exercise) {
  int number = 0;
  for (const toml::table* table : TablesOf(root, "falla")) {
    ++number;
    const std::string name = "la falla " + std::to_string(number);
    const TSection s(*table, "en " + name, {"t_s", "tipo", "valor", "duracion_s", "oculta"});
    if (exercise.Faults.size() == MaxExerciseFaults) {
      throw EExerciseError(s.Line(), name + " es una de más: un ejercicio lleva a lo sumo " +
                                         std::to_string(MaxExerciseFaults) + " fallas.");
    }
    TExerciseFault fault;
    fault.Line = s.Line();
    fault.Time = s.RequiredNumber("t_s", 0, MaxExerciseDuration);
    s.Require("tipo");
    const std::size_t kind =
        *s.Choice("tipo", {FaultKindName(FaultKinds[0]), FaultKindName(FaultKinds[1]), FaultKindName(FaultKinds[2]),
                           FaultKindName(FaultKinds[3]), FaultKindName(FaultKinds[4]), FaultKindName(FaultKinds[5]),
                           FaultKindName(FaultKinds[6])});
    fault.Kind = FaultKinds[kind];
    if (FaultTakesValue(fault.Kind)) {
      const auto [low, high] = FaultValueRange(fault.Kind);
      fault.Value = s.RequiredNumber("valor", low, high);
    } else if (s.Has("valor")) {
      throw EExerciseError(s.LineOfKey("valor"), name + " es \"" + std::string(FaultKindName(fault.Kind)) +
                                                     "\", que no lleva «valor» (la lectura se queda en la que "
                                                     "tenía al empezar); quite «valor».");
    }
    fault.Duration = s.Number("duracion_s", 0, MaxExerciseDuration, true).value_or(UntilTheEnd);
    fault.Hidden = s.Bool("oculta").value_or(false);
    if (fault.Time >= exercise.Duration) {
      throw EExerciseError(fault.Line, name + " empieza en t_s = " + NumberText(fault.Time) +
                                           ", cuando el ejercicio ya ha terminado (duracion_s = " +
                                           NumberText(exercise.Duration) + ").");
    }
    exercise.Faults.push_back(fault);
  }
}

template <std::size_t N>
std::string Listed(const std::array<std::string_view, N>& names) {
  std::string text;
  for (std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

// A criterion on a figure of the whole run, over desde_s to hasta_s.
void ReadRunCriterion(const TSection& s, const std::string& name, const TExercise& exercise, TCriterion& criterion) {
  if (s.Has("evento")) {
    throw EExerciseError(s.LineOfKey("evento"), name + " califica \"" + criterion.Figure +
                                                    "\", una cifra de toda la marcha, que no es de un evento: "
                                                    "quite «evento» y dé, si quiere, desde_s y hasta_s.");
  }
  criterion.From = s.Number("desde_s", 0, exercise.Duration).value_or(0);
  criterion.To = s.Number("hasta_s", 0, exercise.Duration, true);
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

// The structure the run starts with against the rest of the start: a cascade drives V1, and the
// flow controller must follow a consigna_caudal it is given.
void CheckCascadeStart(const toml::table& root, const TExercise& exercise) {
  const TExerciseStart& start = exercise.Start;
  const TCascadeMode mode = exercise.Cascade.Mode;
  if (mode != TCascadeMode::Simple && !start.ChargeDriven) {
    throw EExerciseError(LineOfKeyIn(root, "cascada", "modo"),
                         "[cascada] tiene " + ModeText(mode) +
                             ", pero en [inicio] el controlador mueve V2 (valvula = \"descarga\"): la cascada mueve "
                             "V1; ponga valvula = \"carga\" o modo = \"simple\".");
  }
  if (start.FlowSetpoint && !FollowsFlowSetpoint(mode, start.Automatic)) {
    throw EExerciseError(LineOfKeyIn(root, "inicio", "consigna_caudal"),
                         "«consigna_caudal» en [inicio] no cuenta: " + UnfollowedFlowSetpoint(mode) + ".");
  }
}

// Whether each event opens an event of its own in the evaluation of each loop (level, flow), and why
// not when it does not.
std::vector<std::array<std::string, 2>> CheckEventsAgainstState(const TExercise& exercise) {
  std::vector<std::array<std::string, 2>> unmeasured;
  const TExerciseStart& start = exercise.Start;
  TPlayedState state{start.Setpoint,
                     start.Openings,
                     start.Noise,
                     start.Automatic,
                     start.Pressure,
                     exercise.Cascade.Mode,
                     start.FlowSetpoint.value_or(0)};
  const std::size_t driven = start.ChargeDriven ? 0 : 1;
  double previousTime = -MergeWindow;
  int number = 0;
  for (const TExerciseEvent& event : exercise.Events) {
    ++number;
    const std::string name = "el evento " + std::to_string(number);
    const bool wasLevel = state.Automatic && state.Mode != TCascadeMode::Internal;
    const bool wasFlow = state.Mode != TCascadeMode::Simple;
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
    bool levelSeen = level && !wasLevel;
    bool flowSeen = flow && !wasFlow;
    const auto change = [](bool& seen, double& held, const std::optional<double>& next) {
      if (next && *next != held) seen = true;
      if (next) held = *next;
    };
    change(levelSeen, state.Setpoint, event.Setpoint);
    for (std::size_t v = 0; v < 4; ++v) {
      bool moved = false;
      change(moved, state.Openings[v], event.Openings[v]);
      if (v != driven) levelSeen = levelSeen || moved;
    }
    change(levelSeen, state.Noise, event.Noise);
    bool pressure = false;
    change(pressure, state.Pressure, event.Pressure);
    levelSeen = levelSeen || pressure;
    flowSeen = flowSeen || pressure;
    bool flowSetpoint = false;
    change(flowSetpoint, state.FlowSetpoint, event.FlowSetpoint);
    // In cascade with the level in automatic the flow's setpoint is the level controller's.
    flowSeen = flowSeen || (flowSetpoint && !tracking);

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
  const std::string& why = unmeasured[static_cast<std::size_t>(event - 1)][index];
  if (!why.empty()) {
    throw EExerciseError(line, name + " no se puede calificar" +
                                   (index == 1 ? std::string(" en el lazo de caudal") : std::string()) +
                                   ": el evento " + std::to_string(event) + " " + why + ".");
  }
}

void ReadCriteria(const toml::table& root, TExercise& exercise) {
  const std::vector<std::array<std::string, 2>> unmeasured = CheckEventsAgainstState(exercise);
  int number = 0;
  for (const toml::table* table : TablesOf(root, "criterio")) {
    ++number;
    const TSection s(*table, "en el criterio " + std::to_string(number),
                     {"evento", "cifra", "max", "min", "desde_s", "hasta_s", "lazo"});
    TCriterion criterion;
    criterion.Line = s.Line();
    const std::string name = "el criterio " + std::to_string(number);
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

}  // namespace

namespace {

// A message that stands alone starts with a capital (every message starts with an ASCII letter).
std::string Capitalized(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

EExerciseError::EExerciseError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "Línea " + std::to_string(line) + ": " + message : Capitalized(message)),
      FLine(line),
      FReason(message) {}

EExerciseFileError::EExerciseFileError(const std::string& message) : EExerciseError(0, message) {}

TExercise ParseExercise(std::string_view text) {
  text = WithoutByteOrderMark(text);
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& error) {
    const int line = LineOf(error.source());
    throw EExerciseError(
        line, TomlFaultMessage({line, static_cast<int>(error.source().begin.column), error.description()}, text));
  }

  const TSection top(root, "en el archivo",
                     {"titulo", "descripcion", "semilla", "duracion_s", "velocidad", "planta", "inicio", "sintonia",
                      "cascada", "evento", "falla", "criterio", "pregunta", "identificacion"},
                     0);
  TExercise exercise;
  top.Require("titulo");
  exercise.Title = *top.Text("titulo");
  if (exercise.Title.find_first_not_of(" \t") == std::string::npos) {
    throw EExerciseError(LineOf(*root.get("titulo")), "el título («titulo») está vacío.");
  }
  exercise.Description = top.Text("descripcion").value_or(std::string());
  exercise.Seed =
      static_cast<std::uint64_t>(top.Integer("semilla", 0, std::numeric_limits<std::int64_t>::max()).value_or(0));
  exercise.Duration = top.RequiredNumber("duracion_s", 0, MaxExerciseDuration, true);
  if (const std::optional<std::int64_t> speed = top.Integer("velocidad", 1, TControlLoop::Speeds.back())) {
    const auto& speeds = TControlLoop::Speeds;
    if (std::find(speeds.begin(), speeds.end(), *speed) == speeds.end()) {
      throw EExerciseError(LineOf(*root.get("velocidad")),
                           "«velocidad» en el archivo vale " + std::to_string(*speed) + "; debe ser 1, 2, 5, 10 o 20.");
    }
    exercise.Speed = static_cast<int>(*speed);
  }

  if (const toml::node* node = root.get("planta")) {
    const toml::table& plant = TableOf(*node, "planta", "[planta]");
    const TSection s(plant, "en [planta]",
                     {"volumen_m3", "diametro_m", "caudal_max_m3s", "descarga", "carrera_v1_s", "carrera_v2_s",
                      "carrera_v34_s", "retardo_s", "v1", "v2", "v3", "v4"});
    exercise.Plant = ReadPlant(s, exercise.DeadTime);
    for (std::size_t v = 0; v < 4; ++v) {
      const toml::node* valve = plant.get(OpeningKeys[v]);
      if (valve == nullptr) continue;
      const std::string section = "[planta." + std::string(OpeningKeys[v]) + "]";
      const TSection vs(TableOf(*valve, "planta." + std::string(OpeningKeys[v]), section), "en " + section,
                        {"friccion_s", "friccion_j", "holgura", "caracteristica", "rangeabilidad"});
      exercise.Valves[v] = ReadValve(vs);
    }
  }
  if (const toml::node* node = root.get("inicio")) {
    const TSection s(
        TableOf(*node, "inicio", "[inicio]"), "en [inicio]",
        {"nivel", "consigna", "v1", "v2", "v3", "v4", "ruido", "valvula", "automatico", "presion", "consigna_caudal"});
    exercise.Start = ReadStart(s);
  }
  if (const toml::node* node = root.get("sintonia")) {
    const TSection s(TableOf(*node, "sintonia", "[sintonia]"), "en [sintonia]", {"kp", "ti_ms", "td_ms"});
    exercise.Tuning = ReadTuning(s);
  }
  if (const toml::node* node = root.get("cascada")) {
    const TSection s(TableOf(*node, "cascada", "[cascada]"), "en [cascada]", {"modo", "kp", "ti_ms", "td_ms"});
    s.Require("modo");
    exercise.Cascade.Mode = *ReadMode(s);
    exercise.Cascade.Line = s.Line();
    if (s.Has("kp") || s.Has("ti_ms") || s.Has("td_ms")) exercise.Cascade.Tuning = ReadTuning(s);
  }
  exercise.Identification = top.Bool("identificacion").value_or(false);
  CheckCascadeStart(root, exercise);
  ReadEvents(root, exercise);
  ReadFaults(root, exercise);
  ReadCriteria(root, exercise);
  ReadQuestions(root, exercise);
  return exercise;
}

std::string ReadExerciseText(const std::filesystem::path& file) {
  TTextFile read = ReadTextFile(file, MaxExerciseFileBytes);
  if (read.TooBig) {
    throw EExerciseFileError(
        "no se puede leer " + Quoted(file.string()) + ": el archivo tiene más de " + SizeText(MaxExerciseFileBytes) +
        ", y un ejercicio es un texto de unas pocas líneas; elija el archivo .toml del ejercicio.");
  }
  if (!read.Text) throw EExerciseFileError("no se puede leer " + Quoted(file.string()) + ": " + read.Problem + ".");
  return std::move(*read.Text);
}

TExercise ReadExerciseFile(const std::filesystem::path& file) { return ParseExercise(ReadExerciseText(file)); }

std::vector<std::filesystem::path> ExerciseFolders(const std::filesystem::path& executableDir) {
  return {executableDir / "ejercicios", executableDir.parent_path() / "share" / "vasorel" / "ejercicios"};
}

}  // namespace vasorel
