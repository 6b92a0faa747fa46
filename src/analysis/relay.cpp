#include "analysis/relay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vasorel {

double MinRelayHysteresis(double noiseAmplitude, double cycleRate) { return 3 * 0.5 * noiseAmplitude / cycleRate; }

namespace {

// The spread of three values against their mean, by the rule of RelayTolerance.
bool Agree(double a, double b, double c) {
  const double mean = (a + b + c) / 3;
  const double spread = std::max({a, b, c}) - std::min({a, b, c});
  return spread <= RelayTolerance * mean;
}

bool ValidCycle(const TRelayCycle& cycle) {
  return std::isfinite(cycle.Period) && std::isfinite(cycle.High) && std::isfinite(cycle.Low) && cycle.Period > 0 &&
         cycle.High >= cycle.Low;
}

std::span<const TRelayCycle> Newest(std::span<const TRelayCycle> cycles) { return cycles.last(RelayCyclesToAgree); }

}  // namespace

double DescribingFunctionKu(double d, double a) { return 4 * d / (std::numbers::pi * a); }

TRelayCheck CheckRelay(std::span<const TRelayCycle> cycles, double d) {
  if (!(d > 0) || !std::isfinite(d)) return TRelayCheck::BadRelay;
  if (cycles.size() < static_cast<std::size_t>(RelayCyclesToAgree)) return TRelayCheck::TooFewCycles;
  const auto newest = Newest(cycles);
  if (!std::all_of(newest.begin(), newest.end(), ValidCycle)) return TRelayCheck::BadCycle;
  const auto swing = [](const TRelayCycle& c) { return c.High - c.Low; };
  if (std::any_of(newest.begin(), newest.end(), [&](const TRelayCycle& c) { return !(swing(c) > 0); })) {
    return TRelayCheck::NoOscillation;
  }
  if (!Agree(newest[0].Period, newest[1].Period, newest[2].Period)) return TRelayCheck::PeriodsDisagree;
  if (!Agree(swing(newest[0]), swing(newest[1]), swing(newest[2]))) return TRelayCheck::AmplitudesDisagree;
  return TRelayCheck::Ready;
}

std::optional<TRelayResult> RelayResult(std::span<const TRelayCycle> cycles, double d) {
  if (CheckRelay(cycles, d) != TRelayCheck::Ready) return std::nullopt;
  const auto newest = Newest(cycles);
  double high = newest[0].High;
  double low = newest[0].Low;
  double periods = 0;
  for (const TRelayCycle& cycle : newest) {
    high = std::max(high, cycle.High);
    low = std::min(low, cycle.Low);
    periods += cycle.Period;
  }
  TRelayResult result;
  result.Amplitude = (high - low) / 2;
  result.Ku = DescribingFunctionKu(d, result.Amplitude);
  result.Pu = periods / RelayCyclesToAgree;
  result.D = d;
  result.Cycles = static_cast<int>(cycles.size());
  return result;
}

std::string_view RelayCheckMessage(TRelayCheck status) {
  switch (status) {
    case TRelayCheck::BadRelay:
      return "La amplitud del relé debe ser un número mayor que cero.";
    case TRelayCheck::TooFewCycles:
      return "Faltan ciclos: se necesitan tres ciclos seguidos que coincidan.";
    case TRelayCheck::BadCycle:
      return "Un ciclo registrado no es válido: periodo no positivo o niveles sin sentido.";
    case TRelayCheck::NoOscillation:
      return "El nivel no oscila: la amplitud de un ciclo es nula.";
    case TRelayCheck::PeriodsDisagree:
      return "Los periodos de los tres últimos ciclos difieren más de un 5 %.";
    case TRelayCheck::AmplitudesDisagree:
      return "Las amplitudes de los tres últimos ciclos difieren más de un 5 %.";
    case TRelayCheck::Ready:
      break;
  }
  return {};
}

std::string_view RelayRefusalMessage(TRelayRefusal refusal) {
  switch (refusal) {
    case TRelayRefusal::Saturated:
      return "El relé no puede empezar con la salida en 0 o 100 %: no oscilaría en los dos sentidos. Espere a "
             "que la salida se separe del límite.";
    case TRelayRefusal::NoRoom:
      return "El relé no puede empezar: la válvula está a menos de 2 % de su límite y no queda recorrido para "
             "oscilar en los dos sentidos.";
    case TRelayRefusal::None:
      break;
  }
  return {};
}

// Less than half of the lab's last digit (0.1 %) is no reduction worth a note.
bool RelaySwingReduced(double requestedD, double appliedD) { return appliedD < requestedD - 0.05; }

std::string RelaySwingReducedMessage(std::string_view formattedD) {
  return "d reducido a " + std::string(formattedD) + " %: la válvula está cerca de su límite";
}

}  // namespace vasorel
