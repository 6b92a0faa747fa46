#include "analysis/tuningtable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/globals.h"

namespace vasorel {

TPidSettings SeriesToParallel(double kc, double tauI, double tauD) {
  // Kc(1 + 1/(τI s))(1 + τD s) = Kc(1 + τD/τI)·(1 + 1/((τI + τD)s) + τIτD/(τI + τD)·s).
  return {kc * (1 + tauD / tauI), tauI + tauD, tauI * tauD / (tauI + tauD)};
}

TPidSettings TyreusLuyben(TControllerKind kind, double ku, double pu) {
  // Tyreus & Luyben 1992: PI Kc = Ku/3.2, τI = 2.2·Pu; PID Kc = Ku/2.2, τI = 2.2·Pu, τD = Pu/6.3.
  if (kind == TControllerKind::PI) return {ku / 3.2, 2.2 * pu, 0};
  return {ku / 2.2, 2.2 * pu, pu / 6.3};
}

TPidSettings SimcSettings(TControllerKind kind, const TProcessModel& model, double tauC) {
  const double k = std::abs(model.Gain);
  const double theta = model.Theta;
  double kc;
  double tauI;
  if (model.Kind == TModelKind::Fopdt) {
    // Skogestad 2003: Kc = τ1/(k(τc + θ)), τI = min(τ1, 4(τc + θ)).
    kc = model.Tau / (k * (tauC + theta));
    tauI = std::min(model.Tau, 4 * (tauC + theta));
  } else {
    // Skogestad 2003, integrating k'e^(−θs)/s (the τ1 → ∞ limit): Kc = 1/(k'(τc + θ)), τI = 4(τc + θ).
    kc = 1 / (k * (tauC + theta));
    tauI = 4 * (tauC + theta);
  }
  if (kind == TControllerKind::PI) return {kc, tauI, 0};
  // Grimholt & Skogestad 2018, improved SIMC: series derivative time τD = θ/3.
  return SeriesToParallel(kc, tauI, theta / 3);
}

TPidSettings ImcSettings(TControllerKind kind, const TProcessModel& model, double tauC) {
  const double k = std::abs(model.Gain);
  const double theta = model.Theta;
  if (model.Kind == TModelKind::Fopdt) {
    const double tau = model.Tau;
    // Seborg Table 12.1 (Rivera et al. 1986), e^(−θs) ≈ 1 − θs: Kc = τ/(K(τc + θ)), τI = τ.
    if (kind == TControllerKind::PI) return {tau / (k * (tauC + theta)), tau, 0};
    // Seborg Table 12.1 (Rivera et al. 1986), Padé: Kc = (τ + θ/2)/(K(τc + θ/2)), τI = τ + θ/2, τD = τθ/(2τ + θ).
    return {(tau + theta / 2) / (k * (tauC + theta / 2)), tau + theta / 2, tau * theta / (2 * tau + theta)};
  }
  const double ti = 2 * tauC + theta;
  // Seborg Table 12.1 (Chien & Fruehauf 1990), k'e^(−θs)/s: Kc = (2τc + θ)/(k'(τc + θ)²), τI = 2τc + θ.
  if (kind == TControllerKind::PI) return {ti / (k * (tauC + theta) * (tauC + theta)), ti, 0};
  // Seborg Table 12.1, Padé: Kc = (2τc + θ)/(k'(τc + θ/2)²), τI = 2τc + θ, τD = (τcθ + θ²/4)/(2τc + θ).
  const double half = tauC + theta / 2;
  return {ti / (k * half * half), ti, (tauC * theta + theta * theta / 4) / ti};
}

double DefaultTauC(const std::optional<TProcessModel>& model, double floor) {
  // Skogestad 2003 recommends τc = θ for tight control; the floor keeps a near-zero delay from
  // asking for more than the valves' stroke can give.
  if (!model || !std::isfinite(model->Theta)) return floor;
  return std::max(model->Theta, floor);
}

std::string_view TuningRuleName(TTuningRule rule) {
  switch (rule) {
    case TTuningRule::Initial:
      return "Inicial";
    case TTuningRule::ZieglerNicholsPI:
      return "Ziegler-Nichols PI";
    case TTuningRule::ZieglerNicholsPID:
      return "Ziegler-Nichols PID";
    case TTuningRule::TyreusLuybenPI:
      return "Tyreus-Luyben PI";
    case TTuningRule::TyreusLuybenPID:
      return "Tyreus-Luyben PID";
    case TTuningRule::SimcPI:
      return "SIMC PI";
    case TTuningRule::SimcPID:
      return "SIMC PID";
    case TTuningRule::ImcPI:
      return "IMC/lambda PI";
    case TTuningRule::ImcPID:
      break;
  }
  return "IMC/lambda PID";
}

namespace {

// A rule's time in s to whole ms; 0 stays "none", anything else must land in 1..MaxTuningTime.
bool PanelTime(double seconds, std::uint32_t& ms) {
  if (seconds == 0) {
    ms = 0;
    return true;
  }
  const double product = seconds * 1000;
  if (!(product > 0) || !(product < 0x1.0p62)) return false;
  const std::int64_t whole = RoundHalfEven(product);
  if (whole < 1 || whole > static_cast<std::int64_t>(MaxTuningTime)) return false;
  ms = static_cast<std::uint32_t>(whole);
  return true;
}

bool PositiveNumber(double value) { return std::isfinite(value) && value > 0; }

bool ValidModel(const TProcessModel& model) {
  if (!std::isfinite(model.Gain) || model.Gain == 0) return false;
  if (!std::isfinite(model.Theta) || model.Theta < 0) return false;
  if (model.Kind == TModelKind::Fopdt) return PositiveNumber(model.Tau);
  return model.Kind == TModelKind::Integrating;
}

// Ziegler-Nichols exactly as the calculator computes it, from Pu in ms.
TRowFault ZieglerNicholsRow(TZnRule rule, const TRelayResult& relay, TTuning& tuning) {
  const TZnResult zn = ZieglerNichols(rule, relay.Ku, relay.Pu * 1000);
  if (zn.Fault != TZnFault::None) return TRowFault::TimeOutOfRange;
  // A derivative time under half a millisecond is no derivative: TD 0. An integral time of 0 would
  // be another controller, so it is refused.
  if (zn.HasTI && zn.Tuning.TI == 0) return TRowFault::TimeOutOfRange;
  if (!std::isfinite(zn.Tuning.Kp)) return TRowFault::GainOutOfRange;
  tuning = zn.Tuning;
  return TRowFault::None;
}

}  // namespace

TRowFault ToPanel(const TPidSettings& settings, TTuning& tuning) {
  if (!std::isfinite(settings.Kp)) return TRowFault::GainOutOfRange;
  TTuning result;
  result.Kp = settings.Kp;
  if (!PanelTime(settings.Ti, result.TI)) return TRowFault::TimeOutOfRange;
  // A derivative time that rounds to 0 ms is shown as TD 0 (no derivative) rather than refused.
  const bool tinyDerivative = settings.Td > 0 && settings.Td * 1000 <= 0.5;
  if (tinyDerivative) {
    result.TD = 0;
  } else if (!PanelTime(settings.Td, result.TD)) {
    return TRowFault::TimeOutOfRange;
  }
  tuning = result;
  return TRowFault::None;
}

std::array<TTuningRow, TuningRuleCount> TuningTable(const TTuningInputs& inputs) {
  std::array<TTuningRow, TuningRuleCount> rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].Rule = static_cast<TTuningRule>(i);
    rows[i].Name = TuningRuleName(rows[i].Rule);
  }
  rows[0].Tuning = inputs.Initial;

  const auto row = [&](TTuningRule rule) -> TTuningRow& { return rows[static_cast<std::size_t>(rule)]; };

  TRowFault relayFault = TRowFault::None;
  if (!inputs.Relay) {
    relayFault = TRowFault::NoRelay;
  } else if (!PositiveNumber(inputs.Relay->Ku) || !PositiveNumber(inputs.Relay->Pu)) {
    relayFault = TRowFault::BadRelay;
  }
  const auto relayRow = [&](TTuningRule rule, auto compute) {
    TTuningRow& r = row(rule);
    r.Fault = relayFault != TRowFault::None ? relayFault : compute(r.Tuning);
  };
  relayRow(TTuningRule::ZieglerNicholsPI, [&](TTuning& t) { return ZieglerNicholsRow(TZnRule::PI, *inputs.Relay, t); });
  relayRow(TTuningRule::ZieglerNicholsPID,
           [&](TTuning& t) { return ZieglerNicholsRow(TZnRule::PID, *inputs.Relay, t); });
  relayRow(TTuningRule::TyreusLuybenPI, [&](TTuning& t) {
    return ToPanel(TyreusLuyben(TControllerKind::PI, inputs.Relay->Ku, inputs.Relay->Pu), t);
  });
  relayRow(TTuningRule::TyreusLuybenPID, [&](TTuning& t) {
    return ToPanel(TyreusLuyben(TControllerKind::PID, inputs.Relay->Ku, inputs.Relay->Pu), t);
  });

  TRowFault modelFault = TRowFault::None;
  const double tauC = inputs.TauC ? *inputs.TauC : DefaultTauC(inputs.Model, inputs.MinTauC);
  if (!inputs.Model) {
    modelFault = TRowFault::NoModel;
  } else if (!ValidModel(*inputs.Model)) {
    modelFault = TRowFault::BadModel;
  } else if (!PositiveNumber(tauC)) {
    modelFault = TRowFault::BadTauC;
  }
  const auto modelRow = [&](TTuningRule rule, auto settings, TControllerKind kind) {
    TTuningRow& r = row(rule);
    r.Fault = modelFault != TRowFault::None ? modelFault : ToPanel(settings(kind, *inputs.Model, tauC), r.Tuning);
  };
  modelRow(TTuningRule::SimcPI, SimcSettings, TControllerKind::PI);
  modelRow(TTuningRule::SimcPID, SimcSettings, TControllerKind::PID);
  modelRow(TTuningRule::ImcPI, ImcSettings, TControllerKind::PI);
  modelRow(TTuningRule::ImcPID, ImcSettings, TControllerKind::PID);
  return rows;
}

std::string_view RowFaultMessage(TRowFault fault) {
  switch (fault) {
    case TRowFault::NoRelay:
      return "No disponible: falta el ensayo del relé (Ku y Pu).";
    case TRowFault::NoModel:
      return "No disponible: falta el modelo del ensayo de escalón.";
    case TRowFault::BadRelay:
      return "No disponible: Ku y Pu deben ser números mayores que cero.";
    case TRowFault::BadModel:
      return "No disponible: el modelo no es válido (ganancia nula o tiempos negativos).";
    case TRowFault::BadTauC:
      return "No disponible: la constante de tiempo en lazo cerrado debe ser un número mayor que cero.";
    case TRowFault::TimeOutOfRange:
      return "No disponible: un tiempo calculado no cabe en el panel de sintonía.";
    case TRowFault::GainOutOfRange:
      return "No disponible: la ganancia calculada no es un número finito.";
    case TRowFault::None:
      break;
  }
  return {};
}

}  // namespace vasorel
