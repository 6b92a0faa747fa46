#include "analysis/stepfit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace vasorel {

double ModelStepResponse(const TProcessModel& model, double move, double t) {
  if (t <= model.Theta) return 0;
  const double since = t - model.Theta;
  if (model.Kind == TModelKind::Integrating) return model.Gain * move * since;
  return model.Gain * move * (1 - std::exp(-since / model.Tau));
}

double ModelResponse(const TProcessModel& model, std::span<const TValveMove> moves, double t) {
  double sum = 0;
  for (const TValveMove& move : moves) sum += ModelStepResponse(model, move.Move, t - move.Time);
  return sum;
}

double NoiseSpread(double noiseAmplitude, double cycleRate) { return noiseAmplitude / cycleRate; }

double SteadyAllowance(double noiseSpread) { return std::max(SteadyMove, SteadyNoiseFactor * noiseSpread); }

double MinStepResponse(double noiseSpread) { return std::max(MinResponse, ResponseNoiseFactor * noiseSpread); }

double StepTestMove(double opening) { return opening > StepTestHighOpening ? -StepTestSize : StepTestSize; }

TSteadyDetector::TSteadyDetector(double sampleInterval, double window, double band) : FBand(band) {
  const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
  if (!positive(sampleInterval) || !positive(window) || !positive(band)) {
    throw std::invalid_argument("steady detector: interval, window and band must be positive numbers");
  }
  // The small allowance keeps 5 s / 0.04 s at 125 intervals despite the binary fractions.
  const double intervals = std::ceil(window / sampleInterval - 1e-9);
  if (intervals < 1 || intervals > 1e6) {
    throw std::invalid_argument("steady detector: the window must span 1 to 1e6 sample intervals");
  }
  FSamples.assign(static_cast<std::size_t>(intervals) + 1, 0.0);
}

void TSteadyDetector::SetBand(double band) {
  if (std::isfinite(band) && band > 0) FBand = band;
}

void TSteadyDetector::Reset() {
  FCount = 0;
  FNext = 0;
}

void TSteadyDetector::Add(double level) {
  if (!std::isfinite(level)) {
    Reset();
    return;
  }
  FSamples[FNext] = level;
  FNext = (FNext + 1) % FSamples.size();
  FCount = std::min(FCount + 1, FSamples.size());
}

bool TSteadyDetector::IsSteady() const {
  if (FCount < FSamples.size()) return false;
  const auto [low, high] = std::minmax_element(FSamples.begin(), FSamples.end());
  // The allowance lets a spread of exactly twice the band pass despite rounding (50.2 − 49.8).
  return *high - *low <= 2 * FBand + 1e-9;
}

double TSteadyDetector::Level() const {
  if (FCount == 0) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < FCount; ++i) sum += FSamples[i];
  return sum / static_cast<double>(FCount);
}

namespace {

constexpr double TauMin = 1e-3;          // s
constexpr double TauMaxPerRecord = 100;  // times the record's length
constexpr std::size_t CoarseSamples = 256;
constexpr int CoarseThetas = 48;
constexpr int CoarseTaus = 40;
constexpr int NelderMeadIterations = 300;

// A record made relative: times and level changes, with what every fit needs of them.
struct TRecord {
  std::vector<double> T;
  std::vector<double> Dy;
  std::vector<TValveMove> Moves;  // each as a share of the first move
  double SumDy2 = 0;
  double ThetaMax = 0;
};

double Rms(double sse, std::size_t n) { return std::sqrt(std::max(sse, 0.0) / static_cast<double>(n)); }

// For a fixed shape g (the FOPDT's for fixed (Theta, Tau): g = 1 − e^(−(t − θ)/τ) after Theta), the
// best gain is Σdy·g / (du·Σg²) and it removes (Σdy·g)²/Σg² from Σdy².
struct TProjection {
  double Cross = 0;   // Σdy·g
  double Square = 0;  // Σg²
  double Reduction() const { return Square > 0 ? Cross * Cross / Square : 0; }
};

bool SingleStep(const std::vector<TValveMove>& moves) { return moves.size() == 1 && moves[0].Time == 0; }

// Integrating fit of a valve moved more than once: g = Σ r_j·(t − t_j − θ)⁺, the gain closed form
// for each Theta, Theta by a grid at half the sample spacing refined by golden sections.
TModelFit FitIntegratingMoves(const TRecord& record, double du) {
  const std::vector<double>& t = record.T;
  const std::size_t n = t.size();
  const auto project = [&](double theta) {
    TProjection p;
    for (std::size_t i = 0; i < n; ++i) {
      double g = 0;
      for (const TValveMove& move : record.Moves) g += move.Move * std::max(0.0, t[i] - move.Time - theta);
      p.Cross += record.Dy[i] * g;
      p.Square += g * g;
    }
    return p;
  };
  const double spacing = (t.back() - t.front()) / static_cast<double>(std::max<std::size_t>(n - 1, 1));
  const double step = std::max(spacing / 2, 1e-3);
  double bestTheta = 0;
  double bestReduction = -1;
  for (double theta = 0; theta <= record.ThetaMax + 1e-12; theta += step) {
    const double reduction = project(theta).Reduction();
    if (reduction > bestReduction) {
      bestReduction = reduction;
      bestTheta = theta;
    }
  }
  double low = std::max(0.0, bestTheta - step);
  double high = std::min(record.ThetaMax, bestTheta + step);
  const double golden = (std::sqrt(5.0) - 1) / 2;
  for (int k = 0; k < 40 && high - low > 1e-7; ++k) {
    const double a = high - golden * (high - low);
    const double b = low + golden * (high - low);
    if (project(a).Reduction() > project(b).Reduction()) {
      high = b;
    } else {
      low = a;
    }
  }
  const double middle = (low + high) / 2;
  if (project(middle).Reduction() > bestReduction) bestTheta = middle;
  const TProjection p = project(bestTheta);
  TModelFit fit;
  fit.Model = {TModelKind::Integrating, p.Square > 0 ? p.Cross / (du * p.Square) : 0, 0, bestTheta};
  fit.Rms = Rms(record.SumDy2 - p.Reduction(), n);
  return fit;
}

// Integrating fit, exact in Theta. With the samples after Theta (m of them, sums Y = Σdy,
// S = Σdy·t, T1 = Σt, T2 = Σt²) the best gain leaves SSE = Σdy² − N²/Q, N = S − θY,
// Q = T2 − 2θT1 + mθ² = Σ(t − θ)²; d(N²/Q)/dθ = 0 gives θ = (Y·T2 − S·T1)/(Y·T1 − m·S).
TModelFit FitIntegrating(const TRecord& record, double du) {
  if (!SingleStep(record.Moves)) return FitIntegratingMoves(record, du);
  const std::vector<double>& t = record.T;
  const std::size_t n = t.size();
  // Suffix sums from each index to the end: Y, S, T1, T2.
  std::vector<std::array<double, 4>> suffix(n + 1, {0, 0, 0, 0});
  for (std::size_t i = n; i-- > 0;) {
    const double dy = record.Dy[i];
    suffix[i] = {suffix[i + 1][0] + dy, suffix[i + 1][1] + dy * t[i], suffix[i + 1][2] + t[i],
                 suffix[i + 1][3] + t[i] * t[i]};
  }

  double bestReduction = -1;
  double bestTheta = 0;
  double bestGain = 0;
  const auto consider = [&](std::size_t first, double theta) {
    const auto& [y, s, t1, t2] = suffix[first];
    const double m = static_cast<double>(n - first);
    const double num = s - theta * y;
    const double q = t2 - 2 * theta * t1 + m * theta * theta;
    if (!(q > 0)) return;
    const double reduction = num * num / q;
    if (reduction > bestReduction) {
      bestReduction = reduction;
      bestTheta = theta;
      bestGain = num / (du * q);
    }
  };
  // Theta in [t[first-1], t[first]] (from 0 for the first interval) leaves samples first.. active.
  for (std::size_t first = 0; first + 2 <= n; ++first) {
    const double low = first == 0 ? 0.0 : t[first - 1];
    if (low > record.ThetaMax) break;
    const double high = std::min(t[first], record.ThetaMax);
    consider(first, low);
    consider(first, high);
    const auto& [y, s, t1, t2] = suffix[first];
    const double den = y * t1 - static_cast<double>(n - first) * s;
    if (den != 0) {
      const double theta = (y * t2 - s * t1) / den;
      if (theta > low && theta < high) consider(first, theta);
    }
  }

  TModelFit fit;
  fit.Model = {TModelKind::Integrating, bestGain, 0, bestTheta};
  fit.Rms = Rms(record.SumDy2 - std::max(bestReduction, 0.0), n);
  return fit;
}

// The same for a valve moved more than once: g = Σ r_j·(1 − e^(−(t − t_j − θ)/τ)) over the moves
// already felt, r_j each move as a share of the first.
TProjection ProjectFopdtMoves(const std::vector<double>& t, const std::vector<double>& dy,
                              const std::vector<TValveMove>& moves, double theta, double tau) {
  TProjection p;
  for (std::size_t i = 0; i < t.size(); ++i) {
    double g = 0;
    for (const TValveMove& move : moves) {
      const double since = t[i] - move.Time - theta;
      if (since > 0) g += move.Move * -std::expm1(-since / tau);
    }
    p.Cross += dy[i] * g;
    p.Square += g * g;
  }
  return p;
}

TProjection ProjectFopdt(const std::vector<double>& t, const std::vector<double>& dy,
                         const std::vector<TValveMove>& moves, double theta, double tau) {
  if (!SingleStep(moves)) return ProjectFopdtMoves(t, dy, moves, theta, tau);
  TProjection p;
  const std::size_t n = t.size();
  std::size_t i = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), theta) - t.begin());
  if (i >= n) return p;
  // e^(−(t − θ)/τ) by steps: one exp per distinct sample interval, as refreshes are evenly spaced.
  double decay = std::exp(-(t[i] - theta) / tau);
  double lastStep = -1;
  double factor = 0;
  for (const std::size_t first = i; i < n; ++i) {
    if (i > first) {
      const double step = t[i] - t[i - 1];
      if (std::abs(step - lastStep) > 1e-12) {
        lastStep = step;
        factor = std::exp(-step / tau);
      }
      decay *= factor;
    }
    const double g = 1 - decay;
    p.Cross += dy[i] * g;
    p.Square += g * g;
  }
  return p;
}

struct TVertex {
  double Theta = 0;
  double LogTau = 0;
  double Value = 0;
};

// Nelder-Mead in (Theta, ln Tau) with the standard coefficients, every point held in the box.
template <typename Objective>
TVertex NelderMead(const Objective& objective, TVertex start, double thetaStep, double logTauStep, double thetaMax,
                   double logTauMin, double logTauMax) {
  const auto make = [&](double theta, double logTau) {
    TVertex v{std::clamp(theta, 0.0, thetaMax), std::clamp(logTau, logTauMin, logTauMax), 0};
    v.Value = objective(v.Theta, v.LogTau);
    return v;
  };
  std::array<TVertex, 3> s = {make(start.Theta, start.LogTau), make(start.Theta + thetaStep, start.LogTau),
                              make(start.Theta, start.LogTau + logTauStep)};
  // A start on the upper Theta bound would give a flat simplex; step the other way there.
  if (s[1].Theta == s[0].Theta) s[1] = make(start.Theta - thetaStep, start.LogTau);
  if (s[2].LogTau == s[0].LogTau) s[2] = make(start.Theta, start.LogTau - logTauStep);

  const auto byValue = [](const TVertex& a, const TVertex& b) { return a.Value < b.Value; };
  for (int iteration = 0; iteration < NelderMeadIterations; ++iteration) {
    std::sort(s.begin(), s.end(), byValue);
    const double thetaExtent =
        std::max({s[0].Theta, s[1].Theta, s[2].Theta}) - std::min({s[0].Theta, s[1].Theta, s[2].Theta});
    const double logTauExtent =
        std::max({s[0].LogTau, s[1].LogTau, s[2].LogTau}) - std::min({s[0].LogTau, s[1].LogTau, s[2].LogTau});
    if (thetaExtent < 1e-7 && logTauExtent < 1e-8) break;

    const double cTheta = (s[0].Theta + s[1].Theta) / 2;
    const double cLogTau = (s[0].LogTau + s[1].LogTau) / 2;
    const auto along = [&](double k) {
      return make(cTheta + k * (s[2].Theta - cTheta), cLogTau + k * (s[2].LogTau - cLogTau));
    };
    const TVertex reflected = along(-1);
    if (reflected.Value < s[0].Value) {
      const TVertex expanded = along(-2);
      s[2] = expanded.Value < reflected.Value ? expanded : reflected;
    } else if (reflected.Value < s[1].Value) {
      s[2] = reflected;
    } else {
      const TVertex contracted = reflected.Value < s[2].Value ? along(-0.5) : along(0.5);
      if (contracted.Value < std::min(reflected.Value, s[2].Value)) {
        s[2] = contracted;
      } else {
        for (std::size_t k = 1; k < s.size(); ++k) {
          s[k] = make((s[0].Theta + s[k].Theta) / 2, (s[0].LogTau + s[k].LogTau) / 2);
        }
      }
    }
  }
  return *std::min_element(s.begin(), s.end(), byValue);
}

TModelFit FitFopdt(const TRecord& record, double du) {
  const std::size_t n = record.T.size();
  const double logTauMin = std::log(TauMin);
  const double logTauMax = std::log(std::max(TauMaxPerRecord * record.T.back(), 10 * TauMin));

  // Coarse grid on a thinned record: the shape of the error surface, not its fine detail.
  TRecord coarse;
  const std::size_t stride = (n + CoarseSamples - 1) / CoarseSamples;
  for (std::size_t i = 0; i < n; i += stride) {
    coarse.T.push_back(record.T[i]);
    coarse.Dy.push_back(record.Dy[i]);
  }
  const double thetaStep = record.ThetaMax / (CoarseThetas - 1);
  const double logTauStep = (logTauMax - logTauMin) / (CoarseTaus - 1);
  TVertex best{0, logTauMax, 1};
  double bestReduction = -1;
  for (int i = 0; i < CoarseThetas; ++i) {
    const double theta = thetaStep * i;
    for (int j = 0; j < CoarseTaus; ++j) {
      const double logTau = logTauMin + logTauStep * j;
      const double reduction = ProjectFopdt(coarse.T, coarse.Dy, record.Moves, theta, std::exp(logTau)).Reduction();
      if (reduction > bestReduction) {
        bestReduction = reduction;
        best = {theta, logTau, 0};
      }
    }
  }

  const auto sse = [&](double theta, double logTau) {
    return record.SumDy2 - ProjectFopdt(record.T, record.Dy, record.Moves, theta, std::exp(logTau)).Reduction();
  };
  TVertex found = NelderMead(sse, best, std::max(thetaStep, 1e-3), logTauStep, record.ThetaMax, logTauMin, logTauMax);
  // A restart from the answer undoes a simplex that collapsed early along the Theta-Tau valley.
  found =
      NelderMead(sse, found, std::max(thetaStep / 10, 1e-4), logTauStep / 10, record.ThetaMax, logTauMin, logTauMax);

  const double tau = std::exp(found.LogTau);
  const TProjection p = ProjectFopdt(record.T, record.Dy, record.Moves, found.Theta, tau);
  TModelFit fit;
  fit.Model = {TModelKind::Fopdt, p.Square > 0 ? p.Cross / (du * p.Square) : 0, tau, found.Theta};
  fit.Rms = Rms(record.SumDy2 - p.Reduction(), n);
  return fit;
}

TStepFitFault Check(std::span<const TStepSample> samples, double y0, std::span<const TValveMove> moves,
                    double noiseSpread) {
  if (moves.empty() || !std::isfinite(moves[0].Move) || moves[0].Move == 0 || moves[0].Time != 0) {
    return TStepFitFault::BadStep;
  }
  for (std::size_t j = 1; j < moves.size(); ++j) {
    if (!std::isfinite(moves[j].Move) || !(moves[j].Time > moves[j - 1].Time) || !std::isfinite(moves[j].Time)) {
      return TStepFitFault::BadStep;
    }
  }
  if (!std::isfinite(y0)) return TStepFitFault::BadLevel;
  if (samples.size() < StepFitMinSamples) return TStepFitFault::TooFewSamples;
  for (const TStepSample& sample : samples) {
    if (!std::isfinite(sample.Time) || !std::isfinite(sample.Level) || sample.Time < 0) {
      return TStepFitFault::BadSample;
    }
  }
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (!(samples[i].Time > samples[i - 1].Time)) return TStepFitFault::TimesOutOfOrder;
  }
  // A record that barely left its start is an offset or noise, not a response to fit.
  const double least = MinStepResponse(std::isfinite(noiseSpread) ? std::max(noiseSpread, 0.0) : 0.0);
  const bool moved = std::any_of(samples.begin(), samples.end(),
                                 [&](const TStepSample& s) { return std::abs(s.Level - y0) >= least; });
  return moved ? TStepFitFault::None : TStepFitFault::NoResponse;
}

}  // namespace

TStepFitResult FitStep(std::span<const TStepSample> samples, double y0, double du, double noiseSpread) {
  const TValveMove move{0, du};
  return FitValveMoves(samples, y0, std::span(&move, 1), noiseSpread);
}

TStepFitResult FitValveMoves(std::span<const TStepSample> samples, double y0, std::span<const TValveMove> moves,
                             double noiseSpread) {
  TStepFitResult result;
  result.Fault = Check(samples, y0, moves, noiseSpread);
  if (result.Fault != TStepFitFault::None) return result;
  const double du = moves[0].Move;

  const std::size_t n = samples.size();
  TRecord record;
  record.T.reserve(n);
  record.Dy.reserve(n);
  for (const TStepSample& sample : samples) {
    record.T.push_back(sample.Time);
    record.Dy.push_back(sample.Level - y0);
    record.SumDy2 += record.Dy.back() * record.Dy.back();
  }
  record.ThetaMax = record.T[n - std::max(StepFitMinSamples, n / 4)];
  for (const TValveMove& move : moves) record.Moves.push_back({move.Time, move.Move / du});

  TStepFit& fit = result.Fit;
  fit.Integrating = FitIntegrating(record, du);
  fit.Fopdt = FitFopdt(record, du);
  // A lag clearly better than a ramp is kept even when it outlasts the record (the lab then asks
  // for a longer test); one that clearly wins with a time constant under MinFitTau is a jump of the
  // record, not a process.
  const bool clearlyBetter = fit.Fopdt.Rms <= FopdtKeepRatio * fit.Integrating.Rms;
  if (clearlyBetter && fit.Fopdt.Model.Tau < MinFitTau) {
    result.Fault = TStepFitFault::TauTooShort;
    return result;
  }
  fit.Kept = clearlyBetter ? TModelKind::Fopdt : TModelKind::Integrating;
  fit.TauBeyondRecord = fit.Kept == TModelKind::Fopdt && fit.Fopdt.Model.Tau > record.T.back();
  return result;
}

std::string_view StepFitNote(const TStepFit& fit) {
  return fit.TauBeyondRecord ? "τ mayor que el registro: alargue el ensayo" : std::string_view();
}

std::string_view StepFitFaultMessage(TStepFitFault fault) {
  switch (fault) {
    case TStepFitFault::BadStep:
      return "El escalón de la válvula debe ser un número distinto de cero.";
    case TStepFitFault::BadLevel:
      return "El nivel inicial del ensayo no es un número.";
    case TStepFitFault::TooFewSamples:
      return "El ensayo tiene muy pocas muestras para ajustar un modelo.";
    case TStepFitFault::BadSample:
      return "Una muestra del ensayo no es válida: tiempo negativo o valor que no es un número.";
    case TStepFitFault::TimesOutOfOrder:
      return "Los tiempos de las muestras del ensayo no son crecientes.";
    case TStepFitFault::NoResponse:
      return "El nivel se movió menos de 1 punto (o de cinco veces el ruido): el registro no muestra una "
             "respuesta que ajustar. Dé un escalón mayor o reduzca el ruido.";
    case TStepFitFault::TauTooShort:
      return "El ajuste da una constante de tiempo menor que 0,1 s: el registro es un salto, no la respuesta "
             "de un proceso.";
    case TStepFitFault::None:
      break;
  }
  return {};
}

}  // namespace vasorel
