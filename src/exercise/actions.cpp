/*
 * Carries each thing a student can do to the control loop through three forms: a TStudentAction in
 * memory, a name with a value text, and a call on TControlLoop. The factories build actions,
 * ApplyStudentAction turns one into its loop call, ActionName and ActionValueText write it out,
 * and ParseAction reads such a pair back, throwing EActionError with a Spanish message on text it
 * refuses. The Names table serves both directions, and the kind decides which field of the action
 * holds the payload, so all the switches have to agree on it. TActionReplay feeds a list of
 * stamped actions to the loop as its steps come.
 */
#include "exercise/actions.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "control/controlloop.h"
#include "exercise/fields.h"

namespace vasorel {

namespace {

struct TNamedKind {
  TActionKind Kind;
  std::string_view Name;
};

// One row per kind, read by kind in ActionName and by name in ParseAction, so kinds and names must
// both stay unique. The size is written out: a row more than 20 does not compile, but a row less
// leaves a zeroed entry with an empty name, which ParseAction would then match for an empty action
// name.
constexpr std::array<TNamedKind, 20> Names{{{TActionKind::Setpoint, "consigna"},
                                            {TActionKind::V1, "v1"},
                                            {TActionKind::V2, "v2"},
                                            {TActionKind::V3, "v3"},
                                            {TActionKind::V4, "v4"},
                                            {TActionKind::Noise, "ruido"},
                                            {TActionKind::Tuning, "sintonia"},
                                            {TActionKind::TuningBumpless, "sintonia_sin_salto"},
                                            {TActionKind::Automatic, "automatico"},
                                            {TActionKind::DrivenValve, "valvula"},
                                            {TActionKind::Options, "opciones"},
                                            {TActionKind::ResetPid, "reinicio_pid"},
                                            {TActionKind::Plant, "planta"},
                                            {TActionKind::DeadTime, "retardo_s"},
                                            {TActionKind::Mode, "modo"},
                                            {TActionKind::Structure, "estructura"},
                                            {TActionKind::FlowTuning, "sintonia_caudal"},
                                            {TActionKind::FlowTuningBumpless, "sintonia_caudal_sin_salto"},
                                            {TActionKind::FlowSetpoint, "consigna_caudal"},
                                            {TActionKind::Pressure, "presion"}}};

// The position is the number InMode stores in Value, so the order has to follow TControlMode:
// ParseAction stores the index it finds here and ApplyStudentAction casts it to the enum.
constexpr std::array<std::string_view, 3> ModeNames{"manual", "automatico", "externo"};

std::string Quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// Throws rather than returning a default, so a bad number never reaches an action. The message is
// built from the three arguments: "kp", "x" and "la sintonía" give "la sintonía: «kp» vale «x»,
// que no es un número."
double Number(std::string_view key, std::string_view text, std::string_view where) {
  const std::optional<double> value = ParseAnyReal(text);
  if (!value) {
    throw EActionError(std::string(where) + ": " + Quoted(key) + " vale " + Quoted(text) + ", que no es un número.");
  }
  return *value;
}

// The blank goes before every pair but the first, so a text built by repeated calls has neither a
// leading nor a trailing one.
void Append(std::string& text, std::string_view key, double value) {
  if (!text.empty()) text += ' ';
  text += key;
  text += '=';
  text += ExactText(value);
}

}  // namespace

// Only Kind and Value are set; the other payload fields keep their defaults, and the switches do
// not read them for a kind that carries a number.
TStudentAction TStudentAction::Of(TActionKind kind, double value) {
  TStudentAction action;
  action.Kind = kind;
  action.Value = value;
  return action;
}

// The valve's own number indexes Kinds, so TValveId must count V1 to V4 from 0 in this order, and
// valve must be one of those four.
TStudentAction TStudentAction::Valve(TValveId valve, double demand) {
  constexpr std::array<TActionKind, 4> Kinds{TActionKind::V1, TActionKind::V2, TActionKind::V3, TActionKind::V4};
  return Of(Kinds[static_cast<std::size_t>(valve)], demand);
}

// For kinds whose payload is Flag: Automatic, where true is written "1", and DrivenValve, where
// true is written "carga".
TStudentAction TStudentAction::Switch(TActionKind kind, bool on) {
  TStudentAction action;
  action.Kind = kind;
  action.Flag = on;
  return action;
}

TStudentAction TStudentAction::Apply(const TAppliedTuning& tuning, bool bumpless) {
  TStudentAction action;
  action.Kind = bumpless ? TActionKind::TuningBumpless : TActionKind::Tuning;
  action.Tuning = tuning;
  return action;
}

TStudentAction TStudentAction::WithOptions(const TPidOptions& options) {
  TStudentAction action;
  action.Kind = TActionKind::Options;
  action.Options = options;
  return action;
}

// The mode travels as a number in Value and is cast back when applied; a double holds such small
// integers exactly, so nothing is lost on the way.
TStudentAction TStudentAction::InMode(TControlMode mode) {
  return Of(TActionKind::Mode, static_cast<double>(static_cast<int>(mode)));
}

TStudentAction TStudentAction::InStructure(TCascadeMode mode) {
  return Of(TActionKind::Structure, static_cast<double>(static_cast<int>(mode)));
}

// Shares the Tuning field with Apply; only the kind tells ApplyStudentAction to call the loop's
// flow tuning methods instead of the main ones.
TStudentAction TStudentAction::ApplyFlow(const TAppliedTuning& tuning, bool bumpless) {
  TStudentAction action;
  action.Kind = bumpless ? TActionKind::FlowTuningBumpless : TActionKind::FlowTuning;
  action.Tuning = tuning;
  return action;
}

TStudentAction TStudentAction::WithPlant(const TPlantEntry& plant) {
  TStudentAction action;
  action.Kind = TActionKind::Plant;
  action.Plant = plant;
  return action;
}

// The result is the loop's own answer for Plant and Structure, the two calls whose result is
// passed on; every other kind gives true. There is no default case, so a kind added without one
// here would do nothing and still return true.
bool ApplyStudentAction(const TStudentAction& a, TControlLoop& loop) {
  switch (a.Kind) {
    case TActionKind::Setpoint:
      loop.SetSetpoint(a.Value);
      break;
    case TActionKind::V1:
      loop.SetDemand(TValveId::V1, a.Value);
      break;
    case TActionKind::V2:
      loop.SetDemand(TValveId::V2, a.Value);
      break;
    case TActionKind::V3:
      loop.SetDemand(TValveId::V3, a.Value);
      break;
    case TActionKind::V4:
      loop.SetDemand(TValveId::V4, a.Value);
      break;
    case TActionKind::Noise:
      loop.SetNoise(a.Value);
      break;
    case TActionKind::Tuning:
      loop.ApplyTuning(a.Tuning);
      break;
    case TActionKind::TuningBumpless:
      loop.ApplyTuningBumpless(a.Tuning);
      break;
    case TActionKind::Automatic:
      loop.SetAutomatic(a.Flag);
      break;
    case TActionKind::DrivenValve:
      loop.SetDrivenValve(a.Flag);
      break;
    case TActionKind::Options:
      loop.SetPidOptions(a.Options);
      break;
    case TActionKind::ResetPid:
      loop.ResetPid();
      break;
    case TActionKind::Plant:
      return loop.SetPlantEntry(a.Plant);
    case TActionKind::DeadTime:
      loop.SetTransportDelay(a.Value);
      break;
    case TActionKind::Mode:
      loop.SetMode(static_cast<TControlMode>(static_cast<int>(a.Value)));
      break;
    case TActionKind::Structure:
      return loop.SetCascadeMode(static_cast<TCascadeMode>(static_cast<int>(a.Value)));
    case TActionKind::FlowTuning:
      loop.ApplyFlowTuning(a.Tuning);
      break;
    case TActionKind::FlowTuningBumpless:
      loop.ApplyFlowTuningBumpless(a.Tuning);
      break;
    case TActionKind::FlowSetpoint:
      loop.SetFlowSetpoint(a.Value);
      break;
    case TActionKind::Pressure:
      loop.SetSupplyPressure(a.Value);
      break;
  }
  return true;
}

// Gives an empty view for a kind that has no row in Names. The view points at a string literal, so
// it stays valid after the call.
std::string_view ActionName(TActionKind kind) {
  for (const TNamedKind& named : Names) {
    if (named.Kind == kind) return named.Name;
  }
  return {};
}

// Writes the payload field that belongs to the kind, in the words ParseAction expects for it.
// ResetPid carries nothing and gives an empty text; kinds without a case of their own are plain
// numbers in Value.
std::string ActionValueText(const TStudentAction& a) {
  switch (a.Kind) {
    case TActionKind::Tuning:
    case TActionKind::TuningBumpless:
    case TActionKind::FlowTuning:
    case TActionKind::FlowTuningBumpless:
      return TuningText(a.Tuning);
    case TActionKind::Automatic:
      return a.Flag ? "1" : "0";
    case TActionKind::DrivenValve:
      return a.Flag ? "carga" : "descarga";
    case TActionKind::Options:
      return PidOptionsText(a.Options);
    case TActionKind::ResetPid:
      return {};
    case TActionKind::Plant:
      return PlantText(a.Plant);
    case TActionKind::Mode:
      // The remainder keeps the index inside the table: 2 gives "externo", and a 3 would wrap
      // round to "manual".
      return std::string(ModeNames[static_cast<std::size_t>(a.Value) % ModeNames.size()]);
    case TActionKind::Structure:
      return std::string(CascadeModeName(static_cast<TCascadeMode>(static_cast<int>(a.Value))));
    default:
      return ExactText(a.Value);
  }
}

// The name must match a row of Names exactly, case included, and it picks the kind, which in turn
// picks how value is read. Anything refused throws, so a caller gets a complete action or none.
TStudentAction ParseAction(std::string_view name, std::string_view value) {
  const auto named = std::find_if(Names.begin(), Names.end(), [name](const TNamedKind& n) { return n.Name == name; });
  if (named == Names.end()) throw EActionError("la acción " + Quoted(name) + " no existe.");
  TStudentAction action;
  action.Kind = named->Kind;
  const std::string where = "la acción " + Quoted(name);
  switch (action.Kind) {
    case TActionKind::Tuning:
    case TActionKind::TuningBumpless:
    case TActionKind::FlowTuning:
    case TActionKind::FlowTuningBumpless:
      action.Tuning = ParseTuningText(value);
      break;
    case TActionKind::Automatic:
      // Only the two exact words are let through, because the comparison below would otherwise
      // turn every other text into false.
      if (value != "1" && value != "0") throw EActionError(where + " vale " + Quoted(value) + "; debe ser 1 o 0.");
      action.Flag = value == "1";
      break;
    case TActionKind::DrivenValve:
      if (value != "carga" && value != "descarga") {
        throw EActionError(where + " vale " + Quoted(value) + "; debe ser carga o descarga.");
      }
      action.Flag = value == "carga";
      break;
    case TActionKind::Options:
      action.Options = ParsePidOptions(value);
      break;
    // The value text is not looked at, since this kind has no payload.
    case TActionKind::ResetPid:
      break;
    case TActionKind::Plant:
      action.Plant = ParsePlantText(value);
      break;
    case TActionKind::Mode: {
      const auto mode = std::find(ModeNames.begin(), ModeNames.end(), value);
      if (mode == ModeNames.end()) {
        throw EActionError(where + " vale " + Quoted(value) + "; debe ser manual, automatico o externo.");
      }
      // The distance from the start of the table is the mode's number: "automatico" gives 1.
      action.Value = static_cast<double>(mode - ModeNames.begin());
      break;
    }
    case TActionKind::Structure: {
      const std::optional<TCascadeMode> mode = CascadeModeFromName(value);
      if (!mode) throw EActionError(where + " vale " + Quoted(value) + "; debe ser simple, cascada o interno.");
      action.Value = static_cast<double>(static_cast<int>(*mode));
      break;
    }
    default:
      // Number adds the quoted name itself, so it gets the bare phrase and not where, which would
      // name the action twice.
      action.Value = Number(name, value, "la acción");
      break;
  }
  return action;
}

// Starts from the defaults of TPidOptions and changes only what the text names. Commas count as
// blanks, so "aw=cond,dm" and "aw=cond dm" read the same; this is also why numbers need a decimal
// point.
TPidOptions ParsePidOptions(std::string_view text) {
  std::string words(text);
  std::replace(words.begin(), words.end(), ',', ' ');
  TPidOptions options;
  std::vector<std::string> seen;
  for (const auto& [key, value] : KeyWords(words)) {
    // The option as one word again, for the message about an option that does not exist; without a
    // value it is just the key.
    const std::string word = value.empty() ? key : key + "=" + value;
    // A repeated key is refused even when both values agree, so no option silently overrides an
    // earlier one.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      throw EActionError("la opción " + Quoted(key) + " se da dos veces.");
    }
    seen.push_back(key);
    // True for a bare word such as "dm". With an empty value word is the key itself, so the second
    // test also demands that the key hold no '='. "dm=1" has a value, is no flag, and ends in the
    // last branch as unknown.
    const bool flag = value.empty() && word.find('=') == std::string::npos;
    if (key == "aw" && value == "limite") {
      options.AntiWindup = TAntiWindup::Clamp;
    } else if (key == "aw" && value == "cond") {
      options.AntiWindup = TAntiWindup::Conditional;
    } else if (key == "aw" && value == "retro") {
      options.AntiWindup = TAntiWindup::BackCalculation;
    } else if (key == "aw") {
      // Must stay after the three branches with valid values: it catches whatever else was given
      // for aw and can then name the choices.
      throw EActionError("la opción «aw» vale " + Quoted(value) + "; debe ser limite, cond o retro.");
    } else if (key == "N" || key == "b") {
      const std::optional<double> number = value.find(',') == std::string::npos ? ParseAnyReal(value) : std::nullopt;
      if (!number) {
        throw EActionError("la opción " + Quoted(key) + " vale " + Quoted(value) +
                           ", que no es un número (con punto decimal: b=0.5).");
      }
      (key == "N" ? options.FilterN : options.SetpointWeight) = *number;
    } else if (flag && key == "dm") {
      options.DerivativeOnMeasurement = true;
    } else if (flag && key == "ss") {
      options.BumplessApply = true;
    } else if (flag && key == "ff") {
      options.Feedforward = true;
    } else {
      throw EActionError("la opción " + Quoted(word) +
                         " no existe; las opciones son aw=limite|cond|retro, N=número (0 sin filtro), dm, "
                         "b=número, ss y ff (con punto decimal: b=0.5).");
    }
  }
  // The limits are checked once on the finished set, after all words are read, so the order of the
  // options does not matter. An empty message means they are accepted.
  if (const std::string error = PidOptionsError(options); !error.empty()) throw EActionError(error);
  return options;
}

// Derives the integral and derivative gains from Kp and the two times, and keeps the times beside
// them, so the result fills all five fields that TuningText writes.
TAppliedTuning AutoTuning(const TTuning& t) { return {t.Kp, DerivedKi(t.Kp, t.TI), DerivedKd(t.Kp, t.TD), t.TI, t.TD}; }

// Writes all five values, zeros included, because ParseTuningText refuses a text with fewer.
std::string TuningText(const TAppliedTuning& t) {
  std::string text;
  Append(text, "kp", t.Kp);
  Append(text, "ki", t.Ki);
  Append(text, "kd", t.Kd);
  Append(text, "ti", t.TI);
  Append(text, "td", t.TD);
  return text;
}

// Takes the pairs in any order and counts the accepted ones; "kp=2 ki=0 kd=0" stops at 3 and
// throws.
TAppliedTuning ParseTuningText(std::string_view text) {
  TAppliedTuning tuning;
  int found = 0;
  for (const auto& [key, value] : KeyWords(text)) {
    const double number = Number(key, value, "la sintonía");
    if (key == "kp") {
      tuning.Kp = number;
    } else if (key == "ki") {
      tuning.Ki = number;
    } else if (key == "kd") {
      // The times are stored as unsigned 32-bit integers, so range and wholeness are tested before
      // the cast, which is undefined for a value that does not fit. ti=1500 passes; ti=1500.5
      // differs from its truncation 1500 and falls to the error below, as does a negative time.
      tuning.Kd = number;
    } else if ((key == "ti" || key == "td") && number >= 0 && number <= MaxTuningTime && number == std::trunc(number)) {
      (key == "ti" ? tuning.TI : tuning.TD) = static_cast<std::uint32_t>(number);
    } else {
      throw EActionError("la sintonía " + Quoted(text) + " tiene " + Quoted(key + "=" + value) +
                         ", que no es kp, ki, kd ni un ti o td en ms enteros.");
    }
    ++found;
  }
  if (found != 5) throw EActionError("la sintonía " + Quoted(text) + " no da kp, ki, kd, ti y td.");
  return tuning;
}

// The three sizes and the discharge are always written, as ParsePlantText requires them; a valve's
// travel is written only when it is set, so an absent key reads back as unset.
std::string PlantText(const TPlantEntry& p) {
  std::string text;
  Append(text, "volumen_m3", p.Volume);
  Append(text, "diametro_m", p.Diameter);
  Append(text, "caudal_max_m3s", p.MaxFlow);
  // The blank is part of the literal because this pair is a word and does not go through Append;
  // text is never empty at this point.
  text += p.GravityDischarge ? " descarga=gravedad" : " descarga=constante";
  if (p.V1Speed) Append(text, "carrera_v1_s", *p.V1Speed);
  if (p.V2Speed) Append(text, "carrera_v2_s", *p.V2Speed);
  if (p.V34Speed) Append(text, "carrera_v34_s", *p.V34Speed);
  return text;
}

TPlantEntry ParsePlantText(std::string_view text) {
  TPlantEntry plant;
  // Counts the required keys only: the three sizes and descarga.
  int shape = 0;
  for (const auto& [key, value] : KeyWords(text)) {
    // Handled before the call to Number, which would throw on a word such as "gravedad".
    if (key == "descarga" && (value == "gravedad" || value == "constante")) {
      plant.GravityDischarge = value == "gravedad";
      ++shape;
      continue;
    }
    const double number = Number(key, value, "la planta");
    if (key == "volumen_m3") {
      plant.Volume = number;
      ++shape;
    } else if (key == "diametro_m") {
      plant.Diameter = number;
      ++shape;
    } else if (key == "caudal_max_m3s") {
      plant.MaxFlow = number;
      ++shape;
    } else if (key == "carrera_v1_s") {
      // The travel keys do not add to shape: they are optional, and leaving one out is no error.
      plant.V1Speed = number;
    } else if (key == "carrera_v2_s") {
      plant.V2Speed = number;
    } else if (key == "carrera_v34_s") {
      plant.V34Speed = number;
    } else {
      throw EActionError("la planta " + Quoted(text) + " tiene la clave " + Quoted(key) + ", que no existe.");
    }
  }
  if (shape != 4) {
    throw EActionError("la planta " + Quoted(text) + " no da volumen_m3, diametro_m, caudal_max_m3s y descarga.");
  }
  // Having every key is not enough; the three sizes must also make a plant CheckPlant accepts. The
  // fault is asked for again inside only to put its reason in the message.
  if (CheckPlant(plant.Volume, plant.Diameter, plant.MaxFlow) != TPlantFault::None) {
    throw EActionError("la planta " + Quoted(text) + " no es una planta válida: " +
                       std::string(PlantFaultMessage(CheckPlant(plant.Volume, plant.Diameter, plant.MaxFlow))));
  }
  return plant;
}

// Filled by position, so this list has to follow the member order of TPlantEntry; several
// neighbours are plain numbers, and a swap between them would still compile.
TPlantEntry EntryOf(const TPlant& p) {
  return {p.Volume, p.Diameter, p.MaxFlow, p.GravityDischarge, p.V1Speed, p.V2Speed, p.V34Speed};
}

// Step looks only at the next action in line, so the list must be in step order. The stable sort
// keeps actions with the same step in the order they were given, which matters when one builds on
// another, such as a tuning followed by the switch to automatic.
TActionReplay::TActionReplay(std::vector<TStampedAction> actions, TControlLoop& loop)
    : FLoop(loop), FActions(std::move(actions)) {
  std::stable_sort(FActions.begin(), FActions.end(),
                   [](const TStampedAction& a, const TStampedAction& b) { return a.Step < b.Step; });
}

// Applies everything due up to this frame, so steps that were skipped are caught up. With actions
// at 0, 5, 5 and 9, a first frame at step 5 applies three and leaves FNext at 3. FNext only moves
// forward: each action is applied once, and a frame with an earlier step applies nothing again. A
// false from ApplyStudentAction does not stop the ones after it.
void TActionReplay::Step(TStepFrame& frame) {
  while (FNext < FActions.size() && FActions[FNext].Step <= frame.Step) {
    ApplyStudentAction(FActions[FNext].Action, FLoop);
    ++FNext;
  }
}

}  // namespace vasorel
