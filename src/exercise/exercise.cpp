/*
 * Turns the TOML text of an exercise into a TExercise, or throws an EExerciseError with a Spanish
 * message and, where known, the line at fault. ParseExercise parses the text, wraps each table in
 * a TSection built with the keys it allows, and passes most of them to a Read helper that checks
 * ranges and fills in absent keys. The calls share one TExercise and depend on their order: the
 * duration is read before the events and faults that are held against it, and the events before
 * the criteria and questions that refer to them. ReadExerciseFile puts a size-limited file read in
 * front of the same path.
 */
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
#include "exercise/exercisechecks.h"
#include "exercise/grading.h"
#include "exercise/tomlerror.h"
#include "exercise/tomlsection.h"

namespace vasorel {

namespace {

using namespace tomlread;

// The index is the valve's place in Openings and Valves, so this order must match theirs. The same
// words are number keys in [inicio] and [[evento]] and the names of the valve tables under
// [planta].
constexpr std::string_view OpeningKeys[4] = {"v1", "v2", "v3", "v4"};

// Indices 0 and 1 are V1 and V2, with the full range; V3 and V4 stop at MaxDisturbOpening. An
// opening of 30 is thus within range for v2 but not for v3.
double OpeningMax(std::size_t valve) { return valve < 2 ? 100 : MaxDisturbOpening; }

// Starts from DefaultPlant, so a [planta] with a single key takes the rest from the default plant,
// not from the plant in use before. The dead time is not stored in the TPlant: it goes out through
// the reference and stays empty when the key is absent.
TPlant ReadPlant(const TSection& s, std::optional<double>& deadTime) {
  TPlant plant = DefaultPlant;
  constexpr double Big = 1e6;
  plant.Volume = s.Number("volumen_m3", 0, Big, true).value_or(plant.Volume);
  plant.Diameter = s.Number("diametro_m", 0, Big, true).value_or(plant.Diameter);
  plant.MaxFlow = s.Number("caudal_max_m3s", 0, Big).value_or(plant.MaxFlow);
  // Choice gives the index of the word in the list, so the comparison with 1 relies on "gravedad"
  // being second.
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
  // Compared after the defaults are in: friccion_j = 2 without friccion_s is held against 0 and
  // refused. Equal values pass.
  if (valve.StictionJ > valve.StictionS) {
    throw EExerciseError(s.LineOfKey("friccion_j"), "«friccion_j» " + s.Where() + " vale " +
                                                        NumberText(valve.StictionJ) + ", más que «friccion_s» (" +
                                                        NumberText(valve.StictionS) +
                                                        "): el salto J no puede ser mayor que la banda S.");
  }
  valve.Backlash = s.Number("holgura", 0, 100).value_or(0);
  // Choice's index is used to look up this array, so the names passed below must keep the array's
  // order.
  constexpr std::array<TCharacteristic, 3> Characteristics{TCharacteristic::Linear, TCharacteristic::EqualPercentage,
                                                           TCharacteristic::QuickOpening};
  if (const auto index =
          s.Choice("caracteristica", {CharacteristicName(Characteristics[0]), CharacteristicName(Characteristics[1]),
                                      CharacteristicName(Characteristics[2])})) {
    valve.Characteristic = Characteristics[*index];
  }
  // Must come after the characteristic is settled. Without «caracteristica» the key is held
  // against the default of TValveSettings. When the key is absent, the default rangeability stays.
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

// Absent keys get the same values as the defaults in TExerciseStart, so an empty [inicio] equals
// none. FlowSetpoint alone stays optional, which keeps "not given" apart from a flow setpoint of
// 0.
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

// ReadMode turns the index of the chosen word into a mode through this array, so both must keep
// one order.
constexpr std::array<TCascadeMode, 3> CascadeModes{TCascadeMode::Simple, TCascadeMode::Cascade, TCascadeMode::Internal};

// Empty when the table has no «modo». An event takes that as "leave the structure alone";
// [cascada] demands the key first and can then dereference the result.
std::optional<TCascadeMode> ReadMode(const TSection& s) {
  const auto index = s.Choice(
      "modo", {CascadeModeName(CascadeModes[0]), CascadeModeName(CascadeModes[1]), CascadeModeName(CascadeModes[2])});
  if (!index) return std::nullopt;
  return CascadeModes[*index];
}

// Only kp is required; an absent time becomes 0. The lower bound of 0 keeps negative times out
// before the cast to unsigned, where they would wrap to huge values.
TTuning ReadTuning(const TSection& s) {
  TTuning tuning;
  tuning.Kp = s.RequiredNumber("kp", 0, 1e6);
  tuning.TI = static_cast<std::uint32_t>(s.Integer("ti_ms", 0, MaxTuningTime).value_or(0));
  tuning.TD = static_cast<std::uint32_t>(s.Integer("td_ms", 0, MaxTuningTime).value_or(0));
  return tuning;
}

void ReadEvents(const toml::table& root, TExercise& exercise) {
  // Counts from 1, as TCriterion::Event and TQuestion::Event do, so the messages use the same
  // numbers a teacher writes in a criterion.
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
    // Looks at which keys are present, not at their values: an event that repeats the current
    // setpoint passes, while one with only t_s is refused. A new event key must be added here, to
    // the TSection's list and to the message.
    if (!s.Has("consigna") && !s.Has("v1") && !s.Has("v2") && !s.Has("v3") && !s.Has("v4") && !s.Has("ruido") &&
        !s.Has("retardo_s") && !s.Has("automatico") && !s.Has("presion") && !s.Has("consigna_caudal") &&
        !s.Has("modo")) {
      throw EExerciseError(event.Line, "el evento " + std::to_string(number) +
                                           " no cambia nada: dé al menos una de consigna, v1, v2, v3, v4, ruido, "
                                           "retardo_s, automatico, presion, consigna_caudal o modo.");
    }
    // Times must strictly increase: after an event at 60, another at 60 is refused and one at 60.5
    // passes. The empty test comes first because back() on an empty vector is undefined.
    if (!exercise.Events.empty() && event.Time <= exercise.Events.back().Time) {
      throw EExerciseError(event.Line, "el evento " + std::to_string(number) + " (t_s = " + NumberText(event.Time) +
                                           ") no va después del evento " + std::to_string(number - 1) +
                                           " (t_s = " + NumberText(exercise.Events.back().Time) +
                                           "): los eventos van en orden de tiempo.");
    }
    // An event exactly at the end is refused too: with duracion_s = 600, t_s = 600 fails and 599
    // passes.
    if (event.Time >= exercise.Duration) {
      throw EExerciseError(event.Line,
                           "el evento " + std::to_string(number) + " llega en t_s = " + NumberText(event.Time) +
                               ", cuando el ejercicio ya ha terminado (duracion_s = " + NumberText(exercise.Duration) +
                               ").");
    }
    exercise.Events.push_back(event);
  }
}

// ReadFaults maps the index of the chosen word back through this array and lists its entries one
// by one. A new kind therefore needs an entry here, another in that list, and a range in
// FaultValueRange.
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
    // These kinds are named rather than left to a default label, so a compiler that checks enum
    // switches can point out a kind added later. They leave the switch for the general 0 to 100.
    case TFaultKind::Frozen:
    case TFaultKind::Leak:
    case TFaultKind::OutletBlock:
      break;
  }
  return {0, 100};
}

// Unlike events, faults are kept in the file's order with no check on their times against each
// other, so they may be unsorted or overlap.
void ReadFaults(const toml::table& root, TExercise& exercise) {
  int number = 0;
  for (const toml::table* table : TablesOf(root, "falla")) {
    ++number;
    const std::string name = "la falla " + std::to_string(number);
    const TSection s(*table, "en " + name, {"t_s", "tipo", "valor", "duracion_s", "oculta"});
    // Checked before the new fault is stored, so the table after the last one that fits is
    // refused, at its own line, before its fields are read.
    if (exercise.Faults.size() == MaxExerciseFaults) {
      throw EExerciseError(s.Line(), name + " es una de más: un ejercicio lleva a lo sumo " +
                                         std::to_string(MaxExerciseFaults) + " fallas.");
    }
    TExerciseFault fault;
    fault.Line = s.Line();
    fault.Time = s.RequiredNumber("t_s", 0, MaxExerciseDuration);
    // Choice gives an empty optional for an absent key, so the key has to be required before the
    // result is dereferenced.
    s.Require("tipo");
    const std::size_t kind =
        *s.Choice("tipo", {FaultKindName(FaultKinds[0]), FaultKindName(FaultKinds[1]), FaultKindName(FaultKinds[2]),
                           FaultKindName(FaultKinds[3]), FaultKindName(FaultKinds[4]), FaultKindName(FaultKinds[5]),
                           FaultKindName(FaultKinds[6])});
    fault.Kind = FaultKinds[kind];
    // The kind must be known by now: it decides whether «valor» is required or forbidden, and
    // which range applies.
    if (FaultTakesValue(fault.Kind)) {
      const auto [low, high] = FaultValueRange(fault.Kind);
      fault.Value = s.RequiredNumber("valor", low, high);
    } else if (s.Has("valor")) {
      throw EExerciseError(s.LineOfKey("valor"), name + " es \"" + std::string(FaultKindName(fault.Kind)) +
                                                     "\", que no lleva «valor» (la lectura se queda en la que "
                                                     "tenía al empezar); quite «valor».");
    }
    // Only the fault's start is held against the exercise's duration. In a run of 600 s, a fault
    // at 500 with duracion_s = 300 is accepted although its window reaches 800.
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

}  // namespace

namespace {

// A message that stands alone starts with a capital (every message starts with an ASCII letter).
std::string Capitalized(std::string text) {
  // Only an ASCII small letter is changed; an empty text, or one starting with a multibyte
  // character such as «, is returned as it came.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

// With a line, what() reads "Línea 12: el evento…"; with 0 it is the message alone, capitalized.
// FReason keeps the message exactly as given, without line or capital.
EExerciseError::EExerciseError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "Línea " + std::to_string(line) + ": " + message : Capitalized(message)),
      FLine(line),
      FReason(message) {}

EExerciseFileError::EExerciseFileError(const std::string& message) : EExerciseError(0, message) {}

TExercise ParseExercise(std::string_view text) {
  // The view itself is replaced, so the parser and the syntax error message below work on the same
  // text.
  text = WithoutByteOrderMark(text);
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& error) {
    // The library's exception is translated here, so callers get syntax errors as EExerciseError,
    // like the faults found later.
    const int line = LineOf(error.source());
    throw EExerciseError(
        line, TomlFaultMessage({line, static_cast<int>(error.source().begin.column), error.description()}, text));
  }

  // Each table's keys are listed where its TSection is made, so a new key has to be added to that
  // list as well as read.
  const TSection top(root, "en el archivo",
                     {"titulo", "descripcion", "semilla", "duracion_s", "velocidad", "planta", "inicio", "sintonia",
                      "cascada", "evento", "falla", "criterio", "pregunta", "identificacion"},
                     0);
  TExercise exercise;
  top.Require("titulo");
  exercise.Title = *top.Text("titulo");
  // Also catches an empty string, since find_first_not_of then finds nothing either.
  if (exercise.Title.find_first_not_of(" \t") == std::string::npos) {
    throw EExerciseError(LineOf(*root.get("titulo")), "el título («titulo») está vacío.");
  }
  exercise.Description = top.Text("descripcion").value_or(std::string());
  // TOML integers are signed 64-bit, so the limit is the signed maximum although Seed is unsigned.
  exercise.Seed =
      static_cast<std::uint64_t>(top.Integer("semilla", 0, std::numeric_limits<std::int64_t>::max()).value_or(0));
  exercise.Duration = top.RequiredNumber("duracion_s", 0, MaxExerciseDuration, true);
  // The range alone is not enough: 3 lies between 1 and the top speed but is not one of the loop's
  // speeds, so the list is searched as well.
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
    // Each valve is a table nested in [planta]. One that is not given keeps the default
    // TValveSettings already in the array.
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
    // Any one of the three keys counts as giving a tuning, and ReadTuning then demands kp. A lone
    // ti_ms is therefore an error instead of being ignored; with none of them the optional stays
    // empty.
    if (s.Has("kp") || s.Has("ti_ms") || s.Has("td_ms")) exercise.Cascade.Tuning = ReadTuning(s);
  }
  exercise.Identification = top.Bool("identificacion").value_or(false);
  // Runs once [inicio] and [cascada] have been read into the exercise, and before the events are.
  CheckCascadeStart(root, exercise);
  ReadEvents(root, exercise);
  ReadFaults(root, exercise);
  ReadCriteria(root, exercise);
  ReadQuestions(root, exercise);
  return exercise;
}

std::string ReadExerciseText(const std::filesystem::path& file) {
  TTextFile read = ReadTextFile(file, MaxExerciseFileBytes);
  // Tested before Text so that an oversized file gets its own advice instead of the general
  // message built from Problem.
  if (read.TooBig) {
    throw EExerciseFileError(
        "no se puede leer " + Quoted(file.string()) + ": el archivo tiene más de " + SizeText(MaxExerciseFileBytes) +
        ", y un ejercicio es un texto de unas pocas líneas; elija el archivo .toml del ejercicio.");
  }
  if (!read.Text) throw EExerciseFileError("no se puede leer " + Quoted(file.string()) + ": " + read.Problem + ".");
  // Text belongs to a local struct, so without the explicit move the whole string would be copied.
  return std::move(*read.Text);
}

// Catching EExerciseError covers both stages; EExerciseFileError, derived from it, tells a failed
// read from faulty content.
TExercise ReadExerciseFile(const std::filesystem::path& file) { return ParseExercise(ReadExerciseText(file)); }

// For an executable in /usr/bin the second folder is /usr/share/vasorel/ejercicios. Whether either
// exists is not checked here. The folder should come without a trailing slash, since parent_path
// would then remove only the slash.
std::vector<std::filesystem::path> ExerciseFolders(const std::filesystem::path& executableDir) {
  return {executableDir / "ejercicios", executableDir.parent_path() / "share" / "vasorel" / "ejercicios"};
}

}  // namespace vasorel
