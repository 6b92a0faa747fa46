/*
 * Keeps the Spanish texts of the fault kinds, checks a fault before a run takes it, and turns the
 * faults active at a given time into a changed reading, a leak or a flow cap. The texts come from
 * one table, searched by kind or by name. TFaultSet keeps its faults packed in the first FCount
 * slots, and each query walks those slots and asks ActiveAt. Reading also changes state, since it
 * stores frozen readings and advances the noise generator, while the leak and cap queries leave
 * the set as it is.
 */
#include "model/faults.h"

#include <algorithm>
#include <cmath>

#include "model/valve.h"

namespace vasorel {

namespace {

// Lookups go by Kind or Name, so the row order shows only in the list UnknownFaultKindMessage
// writes.
struct TFaultKindNames {
  TFaultKind Kind;
  std::string_view Name;
  std::string_view Label;
  std::string_view Unit;
};

// A new kind needs a row here and a higher FaultKindCount. A row left out would be filled with
// zeros and so read as a Bias with an empty name.
constexpr std::array<TFaultKindNames, FaultKindCount> FaultKindNames{{
    {TFaultKind::Bias, "sesgo", "Sesgo del transmisor", "puntos"},
    {TFaultKind::Drift, "deriva", "Deriva del transmisor", "puntos/min"},
    {TFaultKind::Frozen, "congelada", "Lectura congelada", ""},
    {TFaultKind::Noise, "ruido", "Ráfaga de ruido", "puntos"},
    {TFaultKind::Failure, "fallo_transmisor", "Fallo del transmisor", "%"},
    {TFaultKind::Leak, "fuga", "Fuga del tanque", "% de Qmáx"},
    {TFaultKind::OutletBlock, "bloqueo_salida", "Bloqueo de la salida", "%"},
}};

// Null for a value outside the enumeration, which the three text functions turn into an empty view
// and FaultError into a refusal.
const TFaultKindNames* NamesOf(TFaultKind kind) {
  for (const auto& names : FaultKindNames) {
    if (names.Kind == kind) return &names;
  }
  return nullptr;
}

// Both comparisons are false for NaN, so FaultError refuses a NaN value with the range message.
bool Within(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

std::string_view FaultKindName(TFaultKind kind) {
  const auto* names = NamesOf(kind);
  return names ? names->Name : std::string_view{};
}

std::string_view FaultKindLabel(TFaultKind kind) {
  const auto* names = NamesOf(kind);
  return names ? names->Label : std::string_view{};
}

std::string_view FaultValueUnit(TFaultKind kind) {
  const auto* names = NamesOf(kind);
  return names ? names->Unit : std::string_view{};
}

bool FaultTakesValue(TFaultKind kind) { return kind != TFaultKind::Frozen; }

// The match is exact, so case and accents count.
std::optional<TFaultKind> FaultKindFromName(std::string_view name) {
  for (const auto& names : FaultKindNames) {
    if (names.Name == name) return names.Kind;
  }
  return std::nullopt;
}

std::string UnknownFaultKindMessage(std::string_view name) {
  std::string message = "Tipo de falla desconocido: «";
  message += name;
  message += "». Los tipos son:";
  for (std::size_t i = 0; i < FaultKindNames.size(); ++i) {
    message += i == 0 ? " " : ", ";
    message += FaultKindNames[i].Name;
  }
  message += ".";
  return message;
}

std::string FaultError(const TFault& fault) {
  if (!NamesOf(fault.Kind)) return "Tipo de falla desconocido.";
  if (!(std::isfinite(fault.Start) && fault.Start >= 0)) {
    return "El inicio de la falla debe ser un tiempo de 0 s o más.";
  }
  // Written as a negation so that NaN is refused too; infinity passes, because UntilTheEnd is a
  // valid duration.
  if (!(fault.Duration > 0)) return "La duración de la falla debe ser mayor que 0 s.";
  const double value = fault.Value;
  switch (fault.Kind) {
    case TFaultKind::Bias:
      if (!Within(value, -MaxBias, MaxBias)) return "El sesgo debe estar entre -100 y 100 puntos.";
      break;
    case TFaultKind::Drift:
      if (!Within(value, -MaxDrift, MaxDrift)) return "La deriva debe estar entre -100 y 100 puntos por minuto.";
      break;
    case TFaultKind::Frozen:
      break;
    case TFaultKind::Noise:
      if (!Within(value, 0, MaxNoiseBurst)) {
        return "La amplitud de la ráfaga de ruido debe estar entre 0 y 100 puntos de pico a pico.";
      }
      break;
    case TFaultKind::Failure:
      if (!Within(value, MinFailedReading, MaxFailedReading)) {
        return "La lectura del transmisor en fallo debe estar entre -25 y 125 %.";
      }
      break;
    case TFaultKind::Leak:
      if (!Within(value, 0, 100)) return "La fuga debe estar entre 0 y 100 % del caudal máximo.";
      break;
    case TFaultKind::OutletBlock:
      if (!Within(value, 0, 100)) return "La apertura que deja el bloqueo de la salida debe estar entre 0 y 100 %.";
      break;
  }
  return {};
}

// The fault is stored unchecked. Its slot starts with nothing held, so a frozen fault takes its
// reading in its first active cycle.
bool TFaultSet::Add(const TFault& fault) {
  if (FCount == Capacity) return false;
  FSlots[FCount++] = TSlot{fault};
  return true;
}

bool TFaultSet::End(std::size_t index, double time) {
  if (index >= FCount) return false;
  TFault& fault = FSlots[index].Fault;
  // A fault whose start is exactly `time` is removed as well, since its record would have a
  // duration of zero.
  if (!(time > fault.Start)) return Remove(index);
  // Start 10 s and duration 30 s, ended at 25 s, leaves a duration of 15 s. Ended at 50 s, it
  // keeps its 30 s, because it was already over at 40 s.
  if (time < fault.End()) fault.Duration = time - fault.Start;
  return true;
}

bool TFaultSet::Remove(std::size_t index) {
  if (index >= FCount) return false;
  // Whole slots move down, so a frozen fault keeps the reading it holds. The faults after `index`
  // get an index one lower.
  std::move(FSlots.begin() + static_cast<std::ptrdiff_t>(index) + 1,
            FSlots.begin() + static_cast<std::ptrdiff_t>(FCount), FSlots.begin() + static_cast<std::ptrdiff_t>(index));
  --FCount;
  FSlots[FCount] = TSlot{};
  return true;
}

void TFaultSet::Clear() {
  FSlots = {};
  FCount = 0;
}

// The faults and their windows stay, including a duration that End has shortened.
void TFaultSet::Restart(std::uint64_t seed) {
  for (std::size_t i = 0; i < FCount; ++i) {
    FSlots[i].Held = false;
    FSlots[i].HeldReading = 0;
  }
  FNoiseState = seed;
}

double TFaultSet::Uniform() {
  // splitmix64: small, fast and good enough for a noise that only has to look random
  std::uint64_t z = (FNoiseState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Keeps 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53 and
  // rounding cannot reach 1.
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// Works in three stages, each able to override the one before: sums, frozen readings, failures.
// With 50 measured, a bias of 5 and a drift of 6 points/min that began 30 s ago, the sum is 50 + 5
// + 3 = 58.
double TFaultSet::Reading(double time, double measured) {
  double reading = measured;
  double noise = 0;
  for (std::size_t i = 0; i < FCount; ++i) {
    const TFault& fault = FSlots[i].Fault;
    if (!fault.ActiveAt(time)) continue;
    switch (fault.Kind) {
      case TFaultKind::Bias:
        reading += fault.Value;
        break;
      case TFaultKind::Drift:
        reading += fault.Value * (time - fault.Start) / 60;
        break;
      case TFaultKind::Noise:
        noise += fault.Value;
        break;
      default:
        break;
    }
  }
  // Bursts add their amplitudes and share one draw: 4 and 6 points give ±5. Without an active
  // burst nothing is drawn, so the generator's sequence does not advance.
  if (noise > 0) reading += (Uniform() - 0.5) * noise;

  // The earliest frozen reading still active holds; one that starts now takes what is read now.
  const TSlot* holding = nullptr;
  for (std::size_t i = 0; i < FCount; ++i) {
    const TSlot& slot = FSlots[i];
    if (slot.Fault.Kind != TFaultKind::Frozen || !slot.Held || !slot.Fault.ActiveAt(time)) continue;
    if (!holding || slot.Fault.Start < holding->Fault.Start) holding = &slot;
  }
  if (holding) reading = holding->HeldReading;
  // Runs after the holder is applied, so a freeze that begins during another one stores the held
  // value. If the first holds 40, the second goes on holding 40 once the first ends.
  for (std::size_t i = 0; i < FCount; ++i) {
    TSlot& slot = FSlots[i];
    if (slot.Fault.Kind != TFaultKind::Frozen || slot.Held || !slot.Fault.ActiveAt(time)) continue;
    slot.Held = true;
    slot.HeldReading = reading;
  }

  const TFault* failure = nullptr;
  for (std::size_t i = 0; i < FCount; ++i) {
    const TFault& fault = FSlots[i].Fault;
    if (fault.Kind != TFaultKind::Failure || !fault.ActiveAt(time)) continue;
    // With equal starts the later slot wins, whereas the frozen readings above keep the earlier
    // slot.
    if (!failure || fault.Start >= failure->Start) failure = &fault;
  }
  if (failure) reading = failure->Value;
  return reading;
}

// Leaks of 10 and 20 % at a level of 25 % give 30 × sqrt(0.25) = 15 %.
double TFaultSet::LeakPercent(double time, double level) const {
  double atFull = 0;
  for (std::size_t i = 0; i < FCount; ++i) {
    const TFault& fault = FSlots[i].Fault;
    if (fault.Kind == TFaultKind::Leak && fault.ActiveAt(time)) atFull += fault.Value;
  }
  if (atFull == 0) return 0;
  // NaN is tested first because clamp would let it through; the clamp keeps a negative level out
  // of the square root.
  const double fraction = std::isnan(level) ? 0 : std::clamp(level, 0.0, 100.0) / 100;
  return atFull * std::sqrt(fraction);
}

double TFaultSet::OutletCap(double time) const {
  // Infinity is the neutral start for the minimum: blockages of 60 and 30 % give 30.
  double cap = NoFlowCap;
  for (std::size_t i = 0; i < FCount; ++i) {
    const TFault& fault = FSlots[i].Fault;
    if (fault.Kind == TFaultKind::OutletBlock && fault.ActiveAt(time)) cap = std::min(cap, fault.Value);
  }
  return cap;
}

bool TFaultSet::AnyActive(TFaultKind kind, double time) const {
  for (std::size_t i = 0; i < FCount; ++i) {
    const TFault& fault = FSlots[i].Fault;
    if (fault.Kind == kind && fault.ActiveAt(time)) return true;
  }
  return false;
}

}  // namespace vasorel
