#include "control/pidlaw.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vasorel {

namespace {

constexpr double OutputLimit = 100;
constexpr double ValveClosed = 0;
constexpr double ValveOpen = 100;

void AppendNumber(std::string& text, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

void AppendWord(std::string& text, const char* word) {
  if (!text.empty()) text += ' ';
  text += word;
}

// The tracking time of back-calculation: √(TI·TD) = √(Kd/Ki), or TI/2 = Kp/(2·Ki) without a
// derivative; never under one step, so a correction never overshoots the saturation's excess.
double TrackingTime(double kp, double ki, double kd, double dt) {
  double tt = 0;
  if (kd > 0 && ki > 0) {
    tt = std::sqrt(kd / ki);
  } else if (ki > 0 && kp > 0) {
    tt = kp / (2 * ki);
  }
  return std::max(tt, dt);
}

}  // namespace

std::string PidOptionsError(const TPidOptions& options) {
  switch (options.AntiWindup) {
    case TAntiWindup::Clamp:
    case TAntiWindup::Conditional:
    case TAntiWindup::BackCalculation:
      break;
    default:
      return "El método anti-windup no es válido.";
  }
  const double n = options.FilterN;
  if (n != 0 && !(n >= MinFilterN && n <= MaxFilterN)) {
    return "El filtro derivativo N debe ser 0 (sin filtro) o estar entre 2 y 50.";
  }
  const double b = options.SetpointWeight;
  if (!(b >= 0 && b <= 1)) return "El peso de consigna b debe estar entre 0 y 1.";
  return {};
}

std::string PidOptionsText(const TPidOptions& options) {
  std::string text;
  if (options.AntiWindup == TAntiWindup::Conditional) AppendWord(text, "aw=cond");
  if (options.AntiWindup == TAntiWindup::BackCalculation) AppendWord(text, "aw=retro");
  if (options.FilterN != 0) {
    AppendWord(text, "N=");
    AppendNumber(text, options.FilterN);
  }
  if (options.DerivativeOnMeasurement) AppendWord(text, "dm");
  if (options.SetpointWeight != 1) {
    AppendWord(text, "b=");
    AppendNumber(text, options.SetpointWeight);
  }
  if (options.BumplessApply) AppendWord(text, "ss");
  if (options.Feedforward) AppendWord(text, "ff");
  return text;
}

TFeedforward BalanceFeedforward(const TFlowBalance& flows) {
  TFeedforward result;
  const double disturbance = flows.DisturbIn - flows.DisturbOut;  // net inflow of V3 and V4
  const double capacity = flows.ChargeDriven ? flows.InletCapacity : flows.OutletCapacity;
  if (!(capacity > 0)) {
    // A valve that passes nothing (an empty tank's gravity outlet) balances only no disturbance.
    result.Balancing = 0;
    result.InRange = disturbance == 0;
    return result;
  }
  double change, balancing;
  if (flows.ChargeDriven) {
    change = -disturbance / capacity * 100;
    balancing = (flows.OtherFlow - disturbance) / capacity * 100;
  } else {
    change = disturbance / capacity * 100;
    balancing = (flows.OtherFlow + disturbance) / capacity * 100;
  }
  // A hair's breadth of rounding at a limit is still within the valve's range.
  constexpr double Tolerance = 1e-9;
  result.Change = std::clamp(change, -ValveOpen, ValveOpen);
  result.Balancing = balancing;
  result.InRange = balancing >= ValveClosed - Tolerance && balancing <= ValveOpen + Tolerance;
  return result;
}

double LimitContribution(double term, double gain) {
  // A zero gain makes the product 0, so the division is never reached.
  if (term * gain > OutputLimit) return OutputLimit / gain;
  if (term * gain < -OutputLimit) return -OutputLimit / gain;
  return term;
}

namespace {

// What the law's terms are made of in one step, signed as the controller sums them.
struct TLawTerms {
  double Kp = 0, Ki = 0, Kd = 0;
  double P = 0;            // the error
  double D = 0;            // the derivative term, limited
  double Feedforward = 0;  // the driven valve's balancing change; 0 with the option off
  bool FeedforwardOn = false;
  double Sign = 1;  // -1 for the outlet, which acts in reverse

  // The controller's sum with this integral.
  double Sum(double integral) const {
    double total = Kp * P + Ki * integral + Kd * D;
    if (FeedforwardOn) total += Sign * Feedforward;
    return total;
  }
};

// Setpoint weighting as the equivalent prefilter of the reference, (b·TI·s + 1)/(TI·s + 1): the
// proportional term sees b of a setpoint step at once and the rest as the integral would bring it,
// while the integral and the output's limits stay as in the plain law. (P = Kp·(b·r - y) itself
// would leave Kp·(1 - b)·r for the integral to carry, far beyond its ±100 % limit.)
double Reference(const TPidOptions& options, const TPidInput& input, TPidMemory& memory) {
  if (options.SetpointWeight == 1) return input.Setpoint;
  const double b = options.SetpointWeight;
  if (!memory.Primed || !memory.Weighting) {
    memory.SetpointLag = input.Setpoint;
  } else if (input.Kp > 0 && input.Ki > 0) {
    const double ti = input.Kp / input.Ki;
    memory.SetpointLag += input.DeltaT / (ti + input.DeltaT) * (input.Setpoint - memory.SetpointLag);
  }
  return b * input.Setpoint + (1 - b) * memory.SetpointLag;
}

// The derivative term of error e, limited so that its contribution stays within ±100 %.
double DerivativeTerm(const TPidOptions& options, const TPidInput& input, const TPidMemory& memory, double e) {
  const double dt = input.DeltaT;
  double rate;
  if (options.DerivativeOnMeasurement) {
    rate = memory.Primed ? -(input.Measurement - memory.PvBak) / dt : 0;
  } else {
    rate = (e - memory.ErrCurBak) / dt;
  }
  const double filterTime = options.FilterN > 0 && input.Kp > 0 ? input.Kd / input.Kp / options.FilterN : 0;
  // Backward Euler of Tf·ḋ + d = rate: stable for every Tf.
  if (filterTime > 0) return LimitContribution((filterTime * memory.ErrDer + dt * rate) / (filterTime + dt), input.Kd);
  return LimitContribution(rate, input.Kd);
}

// ∫e as the step starts from it: the feedforward switched on or off in automatic hands its value
// to the integral.
double IntegralCarried(const TPidMemory& memory, const TLawTerms& terms) {
  double errInt = memory.ErrInt;
  if (terms.Ki != 0 && memory.Primed && terms.FeedforwardOn != memory.FeedforwardOn) {
    errInt += terms.FeedforwardOn ? -terms.Sign * terms.Feedforward / terms.Ki
                                  : terms.Sign * memory.FeedforwardBak / terms.Ki;
  }
  return errInt;
}

// The integral this step uses and the one it keeps for the next, by the anti-windup chosen.
struct TIntegral {
  double Used = 0;
  double Kept = 0;
};

TIntegral Integrate(const TPidOptions& options, const TPidInput& input, const TLawTerms& terms, double errInt) {
  const double ki = terms.Ki;
  const double dt = input.DeltaT;
  const double e = terms.P;
  // The controller's own sum runs from `low` to `high` while the valve moves within 0..100.
  const double low = input.ChargeDriven ? ValveClosed : -ValveOpen;
  const double high = input.ChargeDriven ? ValveOpen : ValveClosed;
  TIntegral integral;
  integral.Used = LimitContribution(errInt + e * dt, ki);
  integral.Kept = integral.Used;
  switch (options.AntiWindup) {
    case TAntiWindup::Clamp:
      break;
    case TAntiWindup::Conditional: {
      const double total = terms.Sum(integral.Used);
      if ((total > high && ki * e > 0) || (total < low && ki * e < 0)) {
        integral.Used = LimitContribution(errInt, ki);
        integral.Kept = integral.Used;
      }
      break;
    }
    case TAntiWindup::BackCalculation: {
      const double total = terms.Sum(integral.Used);
      const double excess = std::clamp(total, low, high) - total;
      if (ki != 0 && excess != 0) {
        integral.Kept =
            LimitContribution(integral.Used + dt / TrackingTime(terms.Kp, ki, terms.Kd, dt) * excess / ki, ki);
      }
      break;
    }
  }
  // Conditional integration against the inner loop's saturation.
  if (input.DownstreamLimit != 0 && ki * e * terms.Sign * input.DownstreamLimit > 0) {
    integral.Used = LimitContribution(errInt, ki);
    integral.Kept = integral.Used;
  }
  return integral;
}

// The sum as the valve sees it, its limits, and what each part added.
TPidResult Result(const TPidInput& input, const TLawTerms& terms, double integral) {
  TPidResult result;
  result.P = terms.P;
  double errTotal = terms.Sum(integral);
  if (!input.ChargeDriven) errTotal = -errTotal;  // the outlet acts in reverse
  if (errTotal > OutputLimit) {
    errTotal = OutputLimit;
  } else if (errTotal < -OutputLimit) {
    errTotal = -OutputLimit;
  }
  result.ErrTotal = errTotal;
  result.Output = errTotal < ValveClosed ? ValveClosed : (errTotal > ValveOpen ? ValveOpen : errTotal);

  TPidContributions& parts = result.Contributions;
  parts.LawActive = true;
  parts.P = terms.Sign * terms.Kp * terms.P;
  parts.I = terms.Sign * terms.Ki * integral;
  parts.D = terms.Sign * terms.Kd * terms.D;
  parts.Feedforward = terms.Feedforward;
  parts.Total = parts.P + parts.I + parts.D + parts.Feedforward;
  parts.Output = result.Output;
  parts.FeedforwardOutOfRange = terms.FeedforwardOn && input.FeedforwardOutOfRange;
  return result;
}

}  // namespace

TPidResult PidLawStep(const TPidOptions& options, const TPidInput& input, TPidMemory& memory) {
  TLawTerms terms;
  terms.Kp = input.Kp;
  terms.Ki = input.Ki;
  terms.Kd = input.Kd;
  terms.Sign = input.ChargeDriven ? 1 : -1;
  terms.FeedforwardOn = options.Feedforward;
  terms.Feedforward = options.Feedforward ? input.Feedforward : 0;
  const double e = Reference(options, input, memory) - input.Measurement;
  terms.P = e;
  terms.D = DerivativeTerm(options, input, memory, e);
  const TIntegral integral = Integrate(options, input, terms, IntegralCarried(memory, terms));
  const TPidResult result = Result(input, terms, integral.Used);

  memory.ErrInt = integral.Kept;
  memory.ErrCurBak = e;
  memory.ErrDer = terms.D;
  memory.Primed = true;
  memory.PvBak = input.Measurement;
  memory.FeedforwardOn = options.Feedforward;
  memory.FeedforwardBak = terms.Feedforward;
  memory.Weighting = options.SetpointWeight != 1;
  return result;
}

void TPidLaw::SetMemory(double errInt, double errCurBak, double errDer) {
  FMemory.ErrInt = errInt;
  FMemory.ErrCurBak = errCurBak;
  FMemory.ErrDer = errDer;
}

void TPidLaw::Reset() { SetMemory(0, 0, 0); }

void TPidLaw::Manual() {
  SetMemory(0, 0, 0);
  FMemory.Forget();
}

void TPidLaw::Relay(double error, double measurement) {
  FMemory.ErrCurBak = error;
  FMemory.ErrDer = 0;
  FMemory.Hold(measurement);
}

void TPidLaw::NewRun() { FMemory = TPidMemory{FMemory.ErrInt, FMemory.ErrCurBak, FMemory.ErrDer}; }

void TPidLaw::CarryIntegral(double share, double ki, double pending, double dt) {
  if (ki != 0) FMemory.ErrInt = share / ki - pending * dt;
}

void TPidLaw::Preset(double target, double error, double slope, double kp, double ki, double kd, double dt) {
  CarryIntegral(target - kp * error - kd * slope, ki, error, dt);
  FMemory.ErrCurBak = error - slope * dt;
}

void TPidLaw::RescaleIntegral(double oldKi, double newKi, double dt) {
  CarryIntegral(oldKi != 0 ? FMemory.ErrInt * oldKi : 0, newKi, 0, dt);
}

}  // namespace vasorel
