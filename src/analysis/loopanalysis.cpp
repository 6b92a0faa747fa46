#include "analysis/loopanalysis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

#include "control/tuningrules.h"

namespace vasorel {

namespace {

using Complex = std::complex<double>;
constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180 / Pi;

bool NonNegative(double value) { return std::isfinite(value) && value >= 0; }

// The loop's sign: the model's gain as the controller's action sees it.
double LoopSign(const TLoopModel& model, bool chargeDriven) {
  const double sign = model.Gain < 0 ? -1 : 1;
  return chargeDriven ? sign : -sign;
}

// Every figure comes from one sweep of L over ω, dense enough that no crossing is missed: a
// log grid of 400 points a decade, and no step longer than 0.05 rad of the dead time's phase.
class TSweep {
 public:
  TSweep(const TLoopModel& model, const TLoopController& controller, bool chargeDriven)
      : FModel(model), FController(controller), FChargeDriven(chargeDriven) {}

  Complex L(double w) const { return LoopResponse(FModel, FController, FChargeDriven, w); }
  double Phase(double w) const { return LoopPhaseDegrees(FModel, FController, FChargeDriven, w); }

  // Poles of L at the origin: the controller's integral and an integrating model.
  int OriginPoles() const { return (FController.Ki > 0 ? 1 : 0) + (FModel.Kind == TModelKind::Integrating ? 1 : 0); }

  // |L(j∞)|: non-zero only for a derivative without filter on a model without lag beyond one pole.
  double HighFrequencyGain() const {
    if (FController.Kd <= 0 || FController.FilterTime() > 0 || FModel.Tv > 0) return 0;
    double gain = std::abs(FModel.Gain) * FController.Kd;
    // A cascade's inner loop passes |Ti(j∞)|: nothing through V1's lag unless FC's derivative is unfiltered.
    if (FModel.Inner.Present) gain *= std::abs(InnerLoopResponse(FModel.Inner, 1e12));
    return FModel.Kind == TModelKind::Integrating ? gain : gain / FModel.Tau;
  }

  // The corner frequencies of the factors, rad/s.
  std::vector<double> Corners() const {
    std::vector<double> corners;
    const auto add = [&](double w) {
      if (std::isfinite(w) && w > 0) corners.push_back(w);
    };
    const TLoopController& c = FController;
    if (c.Kp > 0) add(c.Ki / c.Kp);
    if (c.Kd > 0) {
      add(c.Kp / c.Kd);
      add(std::sqrt(c.Ki / c.Kd));
    }
    if (c.FilterTime() > 0) add(1 / c.FilterTime());
    if (FModel.Kind == TModelKind::Fopdt) add(1 / FModel.Tau);
    if (FModel.Tv > 0) add(1 / FModel.Tv);
    if (FModel.Theta > 0) add(1 / FModel.Theta);
    if (const TInnerLoopModel& inner = FModel.Inner; inner.Present) {
      const TLoopController& f = inner.Controller;
      if (f.Kp > 0) add(f.Ki / f.Kp);
      if (f.Kd > 0) add(f.Kp / f.Kd);
      if (f.FilterTime() > 0) add(1 / f.FilterTime());
      if (inner.Tv > 0) add(1 / inner.Tv);
      if (inner.Tf > 0) add(1 / inner.Tf);
      // The inner loop's own crossover, roughly: its gain over its slowest lag.
      add(std::max(f.Kp, 1e-9) * inner.Gain / std::max(inner.Tv + inner.Tf, 1e-9));
    }
    return corners;
  }

  void Build() {
    const std::vector<double> corners = Corners();
    const double lowCorner = corners.empty() ? 1 : std::min(1.0, *std::min_element(corners.begin(), corners.end()));
    const double highCorner = corners.empty() ? 1 : std::max(1.0, *std::max_element(corners.begin(), corners.end()));

    // Low enough that the poles at the origin dominate (1 + L ≈ L), or that L has reached its value at rest.
    double low = lowCorner * 1e-4;
    if (OriginPoles() > 0) {
      while (std::abs(L(low)) < 1e4 && low > 1e-14) low /= 10;
    }
    // High enough that |L| stays small from there on, or has reached its constant value at infinity.
    const double step = std::pow(10.0, 1.0 / 20);
    double lastLarge = 0;
    for (double w = low; w < 1e8; w *= step) {
      if (std::abs(L(w)) >= 0.02) lastLarge = w;
    }
    double high = highCorner * 100;
    if (HighFrequencyGain() < 0.02) high = lastLarge > 0 ? lastLarge * 4 : highCorner * 10;
    high = std::clamp(high, low * 10, 1e7);

    const double logStep = std::pow(10.0, 1.0 / 400);
    // Many decades of a long dead time would need millions of points; beyond 50000 the delay's
    // step is let grow (the winding halves its own steps, the crossings are found on smooth curves).
    double delayStep = FModel.Theta > 0 ? 0.05 / FModel.Theta : high;
    if (high / delayStep > 50000) delayStep = high / 50000;
    for (double w = low; w < high; w = std::min(w * logStep, w + delayStep)) FW.push_back(w);
    FW.push_back(high);
    FL.reserve(FW.size());
    FPhase.reserve(FW.size());
    for (const double w : FW) {
      FL.push_back(L(w));
      FPhase.push_back(Phase(w));
    }
  }

  // Closed-loop poles with a non-negative real part: the argument principle on the contour up the
  // imaginary axis, round the origin's poles on the right and back along the infinite half circle.
  // The small half circle turns L by −n·π; the two halves of the axis turn 1 + L by Δ each. A value
  // of 1 + L at zero is a pole on the axis, counted as one.
  int UnstablePoles() const {
    double delta = 0;
    for (std::size_t i = 0; i + 1 < FW.size(); ++i) {
      if (!Turn(FW[i], FL[i], FW[i + 1], FL[i + 1], 0, delta)) return 1;
    }
    const double count = (OriginPoles() * Pi - 2 * delta) / (2 * Pi);
    const int poles = static_cast<int>(std::lround(count));
    if (HighFrequencyGain() >= 1) return std::max(poles, 1);  // a neutral loop: roots far in the right half-plane
    return poles;
  }

  // Adds the turn of 1 + L from wa to wb, halving the interval while a step turns more than 0.5 rad.
  bool Turn(double wa, Complex la, double wb, Complex lb, int depth, double& delta) const {
    const Complex a = 1.0 + la;
    const Complex b = 1.0 + lb;
    if (std::abs(a) < 1e-12 || std::abs(b) < 1e-12) return false;
    const double turn = std::arg(b / a);
    if (std::abs(turn) <= 0.5 || depth > 50) {
      delta += turn;
      return true;
    }
    const double wm = std::sqrt(wa * wb);
    const Complex lm = L(wm);
    return Turn(wa, la, wm, lm, depth + 1, delta) && Turn(wm, lm, wb, lb, depth + 1, delta);
  }

  // Root of f between wa and wb (f(wa) and f(wb) of opposite signs), by bisection on log ω.
  template <typename F>
  static double Root(F f, double wa, double wb) {
    double fa = f(wa);
    for (int k = 0; k < 100; ++k) {
      const double wm = std::sqrt(wa * wb);
      const double fm = f(wm);
      if ((fm < 0) == (fa < 0)) {
        wa = wm;
        fa = fm;
      } else {
        wb = wm;
      }
      if (wb / wa - 1 < 1e-13) break;
    }
    return std::sqrt(wa * wb);
  }

  void Margins(TLoopFigures& figures) const {
    const auto logGain = [&](double w) { return std::log(std::abs(L(w))); };
    double worstPm = 1e9;
    for (std::size_t i = 0; i + 1 < FW.size(); ++i) {
      const double ga = std::log(std::abs(FL[i]));
      const double gb = std::log(std::abs(FL[i + 1]));
      if ((ga >= 0) == (gb >= 0)) continue;
      const double wc = Root(logGain, FW[i], FW[i + 1]);
      const double above = Phase(wc) + 180;
      const double pm = above - 360 * std::floor((above + 180) / 360);  // in [−180, 180)
      if (pm < worstPm) {
        worstPm = pm;
        figures.PhaseMargin = pm;
        figures.Wc = wc;
      }
      // The dead time that brings this crossover's phase down to −180° (− 360°·k).
      const double room = above - 360 * std::floor(above / 360);
      const double margin = room / RadToDeg / wc;
      if (!figures.DelayMargin || margin < *figures.DelayMargin) figures.DelayMargin = margin;
    }

    double worstGain = 0;
    for (std::size_t i = 0; i + 1 < FW.size(); ++i) {
      const double fa = std::floor((FPhase[i] + 180) / 360);
      const double fb = std::floor((FPhase[i + 1] + 180) / 360);
      if (fa == fb) continue;
      const double level = std::max(fa, fb) * 360 - 180;
      const double w180 = Root([&](double w) { return Phase(w) - level; }, FW[i], FW[i + 1]);
      const double gain = std::abs(L(w180));
      if (gain < 1 && gain > worstGain) {
        worstGain = gain;
        figures.GainMargin = 1 / gain;
        figures.W180 = w180;
      }
    }
  }

  void Sensitivity(TLoopFigures& figures) const {
    const auto s = [&](double w) { return 1 / std::abs(1.0 + L(w)); };
    std::size_t peak = 0;
    for (std::size_t i = 1; i < FW.size(); ++i) {
      if (1 / std::abs(1.0 + FL[i]) > 1 / std::abs(1.0 + FL[peak])) peak = i;
    }
    // Golden section between the peak's neighbours.
    double a = FW[peak > 0 ? peak - 1 : 0];
    double b = FW[std::min(peak + 1, FW.size() - 1)];
    double best = 1 / std::abs(1.0 + FL[peak]);
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    for (int k = 0; k < 60 && b > a; ++k) {
      const double c = b - ratio * (b - a);
      const double d = a + ratio * (b - a);
      const double sc = s(c);
      const double sd = s(d);
      best = std::max({best, sc, sd});
      if (sc > sd) {
        b = d;
      } else {
        a = c;
      }
    }
    // A dead time sweeps an unfiltered derivative's constant high-frequency gain through every phase.
    const double infinity = HighFrequencyGain();
    if (infinity > 0 && FModel.Theta > 0) best = std::max(best, 1 / (1 - infinity));
    figures.Ms = best;

    const auto t = [&](const Complex& l) { return std::abs(l / (1.0 + l)); };
    const double rest = t(FL.front());
    if (!(rest > 1e-9)) return;
    const double half = rest / std::sqrt(2.0);
    for (std::size_t i = 1; i < FW.size(); ++i) {
      if (t(FL[i]) < half) {
        figures.Bandwidth = Root([&](double w) { return t(L(w)) - half; }, FW[i - 1], FW[i]);
        return;
      }
    }
  }

 private:
  const TLoopModel& FModel;
  const TLoopController& FController;
  bool FChargeDriven;
  std::vector<double> FW;
  std::vector<Complex> FL;
  std::vector<double> FPhase;
};

// Shortest text with up to 6 significant digits, the point replaced by `mark`.
std::string Number(double value, std::string_view mark) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
  std::string text;
  for (const char* p = buffer.data(); p != result.ptr; ++p) {
    if (*p == '.') {
      text += mark;
    } else {
      text += *p;
    }
  }
  return text;
}

std::string Optional(const std::optional<double>& value, std::string_view mark) {
  return value && std::isfinite(*value) ? Number(*value, mark) : std::string();
}

}  // namespace

double TLoopController::FilterTime() const {
  if (!(FilterN > 0) || !(Kd > 0) || !(Kp > 0)) return 0;
  return Kd / Kp / FilterN;
}

TLoopController LoopController(const TTuning& tuning, double filterN) {
  return {tuning.Kp, DerivedKi(tuning.Kp, tuning.TI), DerivedKd(tuning.Kp, tuning.TD), filterN};
}

TLoopController LoopController(const TAppliedTuning& tuning, double filterN) {
  return {tuning.Kp, tuning.Ki, tuning.Kd, filterN};
}

Complex ControllerResponse(const TLoopController& controller, double w) {
  const Complex s(0, w);
  return controller.Kp + controller.Ki / s + controller.Kd * s / (1.0 + s * controller.FilterTime());
}

Complex InnerLoopResponse(const TInnerLoopModel& inner, double w) {
  const Complex s(0, w);
  const Complex cv = ControllerResponse(inner.Controller, w) * inner.Gain / (1.0 + s * inner.Tv);
  return cv / (1.0 + cv / (1.0 + s * inner.Tf));
}

Complex ModelResponse(const TLoopModel& model, double w) {
  const Complex s(0, w);
  const Complex pole = model.Kind == TModelKind::Integrating ? s : 1.0 + s * model.Tau;
  const Complex tank = model.Gain * std::exp(-s * model.Theta) / (pole * (1.0 + s * model.Tv));
  return model.Inner.Present ? tank * InnerLoopResponse(model.Inner, w) : tank;
}

Complex LoopResponse(const TLoopModel& model, const TLoopController& controller, bool chargeDriven, double w) {
  const Complex l = ControllerResponse(controller, w) * ModelResponse(model, w);
  return chargeDriven ? l : -l;
}

double LoopPhaseDegrees(const TLoopModel& model, const TLoopController& controller, bool chargeDriven, double w) {
  // With gains of zero or above the controller's real part is never negative: its phase lies in
  // [−90°, 90°] and needs no unwrapping.
  const Complex c = ControllerResponse(controller, w);
  double phase = std::atan2(c.imag(), c.real());
  phase -= w * model.Theta;
  phase -= std::atan(w * model.Tv);
  phase -= model.Kind == TModelKind::Integrating ? Pi / 2 : std::atan(w * model.Tau);
  if (const TInnerLoopModel& inner = model.Inner; inner.Present) {
    // arg Ti = arg C + arg V − arg(1 + C·V·F): C within ±90°, V within (−90°, 0°], and 1 + C·V·F never
    // crosses the negative real axis for a stable inner loop without a dead time, so no term wraps.
    const Complex fc = ControllerResponse(inner.Controller, w);
    const Complex s(0, w);
    const Complex cvf = fc * inner.Gain / ((1.0 + s * inner.Tv) * (1.0 + s * inner.Tf));
    phase += std::atan2(fc.imag(), fc.real()) - std::atan(w * inner.Tv) - std::arg(1.0 + cvf);
  }
  if (LoopSign(model, chargeDriven) < 0) phase -= Pi;
  return phase * RadToDeg;
}

std::vector<TBodePoint> LoopBode(const TLoopModel& model, const TLoopController& controller, bool chargeDriven,
                                 double wMin, double wMax, int count) {
  std::vector<TBodePoint> points;
  if (!(wMin > 0) || !(wMax > wMin) || !std::isfinite(wMax) || count < 2) return points;
  points.reserve(static_cast<std::size_t>(count));
  const double ratio = std::log(wMax / wMin) / (count - 1);
  for (int i = 0; i < count; ++i) {
    const double w = wMin * std::exp(ratio * i);
    points.push_back({w, 20 * std::log10(std::abs(LoopResponse(model, controller, chargeDriven, w))),
                      LoopPhaseDegrees(model, controller, chargeDriven, w)});
  }
  return points;
}

std::optional<double> TLoopFigures::GainMarginDb() const {
  if (!GainMargin) return std::nullopt;
  return 20 * std::log10(*GainMargin);
}

std::string_view LoopStatusMessage(TLoopStatus status, int unstablePoles) {
  switch (status) {
    case TLoopStatus::Stable:
      return "";
    case TLoopStatus::Unstable:
      return unstablePoles > 1 ? "Inestable con esta sintonía: el lazo cerrado tiene polos en el semiplano derecho."
                               : "Inestable con esta sintonía: el lazo cerrado tiene un polo en el semiplano derecho.";
    case TLoopStatus::NoController:
      return "Sin lazo: Kp, Ki y Kd son cero.";
    case TLoopStatus::BadController:
      return "Sin análisis: Kp, Ki, Kd y N deben ser números no negativos.";
    case TLoopStatus::InnerUnstable:
      return "Inestable el lazo de caudal con su sintonía: sintonice primero el controlador de caudal.";
    case TLoopStatus::BadModel:
      break;
  }
  return "Sin análisis: el modelo no es válido (ganancia nula o tiempos negativos).";
}

TLoopFigures AnalyseLoop(const TLoopModel& model, const TLoopController& controller, bool chargeDriven) {
  TLoopFigures figures;
  const TLoopController& c = controller;
  if (!NonNegative(c.Kp) || !NonNegative(c.Ki) || !NonNegative(c.Kd) || !NonNegative(c.FilterN)) {
    figures.Status = TLoopStatus::BadController;
    return figures;
  }
  if (CheckLoopModel(model) != TLoopModelFault::None) {
    figures.Status = TLoopStatus::BadModel;
    return figures;
  }
  if (c.Kp == 0 && c.Ki == 0 && c.Kd == 0) {
    figures.Status = TLoopStatus::NoController;
    return figures;
  }
  if (model.Inner.Present) {
    // The outer loop's Nyquist count holds only over a stable inner loop.
    TLoopModel innerProcess;
    innerProcess.Kind = TModelKind::Fopdt;
    innerProcess.Gain = model.Inner.Gain;
    innerProcess.Tau = model.Inner.Tf;
    innerProcess.Tv = model.Inner.Tv;
    if (AnalyseLoop(innerProcess, model.Inner.Controller, true).Status != TLoopStatus::Stable) {
      figures.Status = TLoopStatus::InnerUnstable;
      return figures;
    }
  }
  TSweep sweep(model, controller, chargeDriven);
  sweep.Build();
  figures.UnstablePoles = sweep.UnstablePoles();
  if (figures.UnstablePoles != 0) {
    figures.Status = TLoopStatus::Unstable;
    figures.UnstablePoles = std::max(figures.UnstablePoles, 1);
    return figures;
  }
  sweep.Margins(figures);
  sweep.Sensitivity(figures);
  return figures;
}

TLoopFigures TuningFigures(const TTuning& tuning, const TProcessModel& model, double filterN) {
  TLoopModel loopModel;
  loopModel.Source = TLoopModelSource::StepTest;
  loopModel.Kind = model.Kind;
  loopModel.Gain = std::abs(model.Gain);
  loopModel.Tau = model.Tau;
  loopModel.Theta = model.Theta;
  return AnalyseLoop(loopModel, LoopController(tuning, filterN), true);
}

std::string_view LoopFiguresHeader() {
  return "modelo\tk\tK\ttau_s\ttheta_s\tTv_s\tKp\tKi\tKd\tN\tMG\tMG_dB\tMF_grados\tMR_s\tMs\twc_rad_s\tw180_rad_"
         "s\tancho_banda_rad_s";
}

std::string LoopFiguresLine(const TLoopModel& model, const TLoopController& controller, const TLoopFigures& figures,
                            std::string_view decimalMark) {
  const bool integrating = model.Kind == TModelKind::Integrating;
  const bool stable = figures.Status == TLoopStatus::Stable;
  const auto figure = [&](const std::optional<double>& value) {
    return stable ? Optional(value, decimalMark) : std::string();
  };
  const std::array<std::string, 18> fields{
      std::string(LoopModelSourceName(model.Source)),
      integrating ? Number(model.Gain, decimalMark) : std::string(),
      integrating ? std::string() : Number(model.Gain, decimalMark),
      integrating ? std::string() : Number(model.Tau, decimalMark),
      Number(model.Theta, decimalMark),
      model.Source == TLoopModelSource::StepTest ? std::string() : Number(model.Tv, decimalMark),
      Number(controller.Kp, decimalMark),
      Number(controller.Ki, decimalMark),
      Number(controller.Kd, decimalMark),
      controller.FilterN > 0 ? Number(controller.FilterN, decimalMark) : std::string(),
      figure(figures.GainMargin),
      figure(figures.GainMarginDb()),
      figure(figures.PhaseMargin),
      figure(figures.DelayMargin),
      figure(figures.Ms),
      figure(figures.Wc),
      figure(figures.W180),
      figure(figures.Bandwidth),
  };
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += fields[i];
  }
  return line;
}

}  // namespace vasorel
