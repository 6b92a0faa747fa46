/*
 * Turns a valve's demand into a stem position and a flow fraction, one cycle at a time, and holds
 * the names and limits of its settings. TValve::Update passes the demand through ramp, backlash
 * and stiction in that order, then maps the stem to flow. Each part remembers its last output
 * between cycles, so the result depends on the path taken, and Reset has to put them all at the
 * same opening. The characteristic table serves the lookups in both directions, the error text and
 * the settings check.
 */
#include "model/valve.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/globals.h"

namespace vasorel {

double StrokeStepFor(double seconds, double cycleRate) {
  // Also keeps a zero time from dividing by zero; a step of 100 crosses the whole span. Otherwise
  // 10 s at 20 cycles per second gives 100 / 200 = 0.5 % per cycle.
  if (seconds <= Epsilon) return 100;
  return 100 / (seconds * cycleRate);
}

double TStrokeRamp::Update(double demand) {
  double opening = FOpening;
  if (FKind == TRampKind::DeadBand) {
    // Each step is cut off at the demand, so the ramp cannot overshoot and hunt around it. A NaN
    // demand fails every comparison and leaves the opening as it was.
    if (opening < demand - Epsilon) {
      opening += FStep;
      if (opening > demand) opening = demand;
    } else if (opening > demand + Epsilon) {
      opening -= FStep;
      if (opening < demand) opening = demand;
    }
  } else if (demand > opening) {
    opening += FStep;
    if (opening > demand) opening = demand;
  } else if (demand < opening) {
    opening -= FStep;
    if (opening < demand) opening = demand;
  }
  FOpening = opening;
  return opening;
}

double TBacklash::Update(double input) {
  // Without play the input passes untouched (x - 0 / 2 could turn -0 into +0).
  if (FWidth == 0) {
    // A non-finite input is returned but not stored, so a width set later starts from a finite
    // output.
    if (std::isfinite(input)) FOutput = input;
    return input;
  }
  if (!std::isfinite(input)) return FOutput;
  const double half = FWidth / 2;
  // With width 4 and output 50, input 51 moves nothing and 53 pulls the output to 51. Going back,
  // the input must fall below 49 before the output follows.
  if (input - half > FOutput) {
    FOutput = input - half;
  } else if (input + half < FOutput) {
    FOutput = input + half;
  }
  return FOutput;
}

void TStictionValve::Reset(double position) {
  FPosition = position;
  FPrevDemand = position;
  FDirection = 0;
  FMoving = false;
}

double TStictionValve::Update(double demand) {
  const bool ideal = FS == 0 && FJ == 0;
  if (!std::isfinite(demand)) return ideal ? demand : FPosition;

  // Behind the demand while moving: half of what the stick band leaves after the slip.
  const double lag = (FS - FJ) / 2;
  const double change = demand - FPrevDemand;
  const int direction = change > 0 ? 1 : (change < 0 ? -1 : 0);
  if (FMoving) {
    if (direction != 0 && direction == FDirection) {
      FPosition = demand - FDirection * lag;
    } else {
      // Control falls into the stuck test below, so a large enough reversal slips in this same
      // cycle.
      FMoving = false;  // the demand stopped or reversed: the stem sticks where it is
    }
  }
  if (!FMoving) {
    // Stuck with the stem at xs - lag (after moving up from demand xs, say), the demand must pass
    // xs + J to go on or xs - S to reverse: both are (S + J)/2 from the stem, the static friction.
    // A stem at rest since Reset sits at its demand and needs the same.
    const double gap = demand - FPosition;
    // With S = 5 and J = 1 the threshold is 3 and the lag 2: from rest at 50, demand 53.5 puts the
    // stem at 51.5. After that it reverses below 48.5, or goes on above 54.5 if the demand had
    // paused.
    if (std::abs(gap) > (FS + FJ) / 2) {
      FDirection = gap > 0 ? 1 : -1;
      FMoving = true;
      FPosition = demand - FDirection * lag;
    }
  }
  FPrevDemand = demand;
  // Subtracting a zero lag could turn -0 into +0, so the ideal valve copies the demand.
  if (ideal) FPosition = demand;
  return FPosition;
}

double FlowFraction(TCharacteristic characteristic, double stem, double rangeability) {
  if (characteristic == TCharacteristic::Linear) return stem;
  if (std::isnan(stem)) return stem;
  const double x = std::clamp(stem, 0.0, 100.0) / 100;
  switch (characteristic) {
    case TCharacteristic::EqualPercentage:
      // With rangeability 50, a half-open stem gives 100 (7.07 - 1) / 49, about 12.4 %.
      return 100 * (std::pow(rangeability, x) - 1) / (rangeability - 1);
    case TCharacteristic::QuickOpening:
      return 100 * std::sqrt(x);
    case TCharacteristic::Linear:
      break;
  }
  return stem;
}

namespace {

struct TCharacteristicNames {
  TCharacteristic Characteristic;
  std::string_view Name;
  std::string_view Label;
};

constexpr std::array<TCharacteristicNames, 3> CharacteristicNames{{
    {TCharacteristic::Linear, "lineal", "Lineal"},
    {TCharacteristic::EqualPercentage, "igual_porcentaje", "Igual porcentaje"},
    {TCharacteristic::QuickOpening, "apertura_rapida", "Apertura rápida"},
}};

const TCharacteristicNames& NamesOf(TCharacteristic characteristic) {
  for (const auto& names : CharacteristicNames) {
    if (names.Characteristic == characteristic) return names;
  }
  // A value outside the enumeration gets the linear row; ValveSettingsError detects it by the
  // mismatch.
  return CharacteristicNames[0];
}

// NaN fails both comparisons, so it counts as outside.
bool Within(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

std::string_view CharacteristicName(TCharacteristic characteristic) { return NamesOf(characteristic).Name; }

std::string_view CharacteristicLabel(TCharacteristic characteristic) { return NamesOf(characteristic).Label; }

std::optional<TCharacteristic> CharacteristicFromName(std::string_view name) {
  for (const auto& names : CharacteristicNames) {
    if (names.Name == name) return names.Characteristic;
  }
  return std::nullopt;
}

std::string UnknownCharacteristicMessage(std::string_view name) {
  std::string message = "Característica de válvula desconocida: «";
  message += name;
  message += "». Las características son:";
  for (std::size_t i = 0; i < CharacteristicNames.size(); ++i) {
    message += i == 0 ? " " : ", ";
    message += CharacteristicNames[i].Name;
  }
  message += ".";
  return message;
}

std::string ValveSettingsError(const TValveSettings& settings) {
  if (!Within(settings.StictionS, 0, 100)) {
    return "La fricción S (banda muerta más banda de adherencia) debe estar entre 0 y 100 % del recorrido.";
  }
  // S is checked first because it is the upper limit for J; J <= S keeps the stiction lag from
  // going negative.
  if (!Within(settings.StictionJ, 0, settings.StictionS)) {
    return "El salto J debe estar entre 0 y la fricción S.";
  }
  if (!Within(settings.Backlash, 0, 100)) return "La holgura debe estar entre 0 y 100 % del recorrido.";
  if (!Within(settings.Rangeability, MinRangeability, MaxRangeability)) {
    return "La rangeabilidad debe estar entre 2 y 100.";
  }
  if (NamesOf(settings.Characteristic).Characteristic != settings.Characteristic) {
    return "La característica de la válvula no es lineal, igual_porcentaje ni apertura_rapida.";
  }
  return {};
}

void TValve::SetSettings(const TValveSettings& settings) {
  // FFlow keeps its old value until the next Update or Reset.
  FSettings = settings;
  FBacklash.SetWidth(settings.Backlash);
  FStiction.SetBands(settings.StictionS, settings.StictionJ);
}

void TValve::Reset(double opening) {
  FDemand = opening;
  FRamp.Reset(opening);
  FBacklash.Reset(opening);
  FStiction.Reset(opening);
  FStem = opening;
  FFlow = FlowFraction(FSettings.Characteristic, opening, FSettings.Rangeability);
}

void TValve::Update(double flowCap) {
  const double opening = FRamp.Update(FDemand);
  FStem = FStiction.Update(FBacklash.Update(opening));
  double flow = FlowFraction(FSettings.Characteristic, FStem, FSettings.Rangeability);
  // Applied after the stem is computed, so lifting the cap restores the flow at the next Update
  // without a new stroke.
  if (flow > flowCap) flow = flowCap;
  FFlow = flow;
}

}  // namespace vasorel
