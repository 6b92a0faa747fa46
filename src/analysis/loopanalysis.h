#pragma once

#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/loopmodel.h"
#include "analysis/stepfit.h"
#include "control/tuningrules.h"

namespace vasorel {

// The controller a tuning gives (Ki and Kd derived from TI and TD as the tuning panel derives them).
TLoopController LoopController(const TTuning& tuning, double filterN = 0);
TLoopController LoopController(const TAppliedTuning& tuning, double filterN = 0);

// C(jω), G(jω) and L(jω) = ±C(jω)·G(jω): the controller turns its output round when it drives the
// outlet, so the loop's sign is the model's gain sign times the action's.
std::complex<double> ControllerResponse(const TLoopController& controller, double w);
std::complex<double> ModelResponse(const TLoopModel& model, double w);
// Ti(jω) of a cascade's inner loop: FC's setpoint to V1's actual flow (see TInnerLoopModel).
std::complex<double> InnerLoopResponse(const TInnerLoopModel& inner, double w);
std::complex<double> LoopResponse(const TLoopModel& model, const TLoopController& controller, bool chargeDriven,
                                  double w);
// The phase of L in degrees, unwrapped: the sum of its factors' phases, so it runs on past −180°
// (−90° for the integrator, −ω·θ for the dead time, and so on) instead of jumping by 360°.
double LoopPhaseDegrees(const TLoopModel& model, const TLoopController& controller, bool chargeDriven, double w);

struct TBodePoint {
  double W = 0;            // rad/s
  double MagnitudeDb = 0;  // 20·log10|L|
  double PhaseDeg = 0;     // unwrapped
};
// `count` points log-spaced from wMin to wMax (rad/s, 0 < wMin < wMax, count ≥ 2); empty otherwise.
std::vector<TBodePoint> LoopBode(const TLoopModel& model, const TLoopController& controller, bool chargeDriven,
                                 double wMin, double wMax, int count);

enum class TLoopStatus {
  Stable,
  Unstable,       // closed-loop poles in the right half-plane (or on the axis): no margins
  NoController,   // every gain zero: there is no loop
  BadController,  // a gain or N negative or not a number
  BadModel,       // a gain of zero, or times the model functions would refuse
  InnerUnstable,  // a cascade's inner loop (FC on V1 and FT) is unstable with its tuning
};

// The operator's text for a status that gives no figures, in UTF-8; empty for Stable.
std::string_view LoopStatusMessage(TLoopStatus status, int unstablePoles);

// The figures of a loop. Margins are given only for a stable loop; an empty one does not apply
// (no phase crossover: the gain margin is infinite; no gain crossover: nor is the phase margin).
struct TLoopFigures {
  TLoopStatus Status = TLoopStatus::Stable;
  int UnstablePoles = 0;              // closed-loop poles with a non-negative real part, by the Nyquist count
  std::optional<double> GainMargin;   // ratio: the loop gain may grow this many times
  std::optional<double> W180;         // rad/s, where the phase crosses −180° (− 360°·k) at that margin
  std::optional<double> PhaseMargin;  // degrees, the smallest over the gain crossovers
  std::optional<double> Wc;           // rad/s, the gain crossover of that margin
  std::optional<double> DelayMargin;  // s, the extra dead time the loop stands: phase margin (rad) / ωc
  std::optional<double> Ms;           // the peak of |1/(1 + L)|
  std::optional<double> Bandwidth;    // rad/s, where |T| = |L/(1 + L)| first falls 3 dB below its value at rest

  std::optional<double> GainMarginDb() const;
};

// The loop's margins, sensitivity peak and bandwidth. Stability by Nyquist: the winding of 1 + L
// round the origin for ω from 0+ (past the poles at the origin) to where |L| stays below 1.
TLoopFigures AnalyseLoop(const TLoopModel& model, const TLoopController& controller, bool chargeDriven);

// The lab's rule table: the figures of a row's tuning on the lab's fitted model. The tuning drives
// the valve the model was fitted on, so the loop's sign is right whatever the gain's sign.
TLoopFigures TuningFigures(const TTuning& tuning, const TProcessModel& model, double filterN = 0);

// The analysis panel's copy: a header line and a line of values, tab-separated, without line ends.
// Empty fields where a value does not apply (k for a first order, K and tau_s for an integrator,
// Tv_s for the step test's model, N without a filter, margins that are infinite or of an unstable
// loop); numbers with up to 6 significant digits and `decimalMark` for the point.
std::string_view LoopFiguresHeader();
std::string LoopFiguresLine(const TLoopModel& model, const TLoopController& controller, const TLoopFigures& figures,
                            std::string_view decimalMark);

}  // namespace vasorel
