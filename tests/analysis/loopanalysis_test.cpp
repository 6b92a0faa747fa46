#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/loopanalysis.h"
#include "analysis/loopmodel.h"
#include "analysis/tuningtable.h"

namespace vasorel {
namespace {

using Complex = std::complex<double>;
constexpr double Pi = std::numbers::pi;

TLoopModel Integrator(double k, double theta, double tv = 0) {
  return {TLoopModelSource::Manual, TModelKind::Integrating, k, 0, theta, tv};
}

TLoopModel FirstOrder(double gain, double tau, double theta, double tv = 0) {
  return {TLoopModelSource::Manual, TModelKind::Fopdt, gain, tau, theta, tv};
}

void ExpectWithin(const std::optional<double>& value, double expected, double share, const std::string& what) {
  ASSERT_TRUE(value.has_value()) << what;
  EXPECT_NEAR(*value, expected, share * std::abs(expected)) << what;
}

// An integrator with dead time under P-only control: every figure has a closed form.
TEST(LoopAnalysisTest, IntegratorWithDeadTimeUnderPOnlyMatchesTheClosedForms) {
  struct Case {
    double k, theta, kp;
  };
  const Case cases[] = {{0.1, 1, 5}, {0.1, 1, 10}, {0.05, 2, 3}, {1, 0.5, 0.8}, {0.1, 0.2, 40}};
  for (const Case& c : cases) {
    const TLoopFigures f = AnalyseLoop(Integrator(c.k, c.theta), {c.kp, 0, 0, 0}, true);
    const std::string what =
        "k " + std::to_string(c.k) + " θ " + std::to_string(c.theta) + " Kp " + std::to_string(c.kp);
    ASSERT_EQ(f.Status, TLoopStatus::Stable) << what;
    const double wc = c.k * c.kp;
    const double pm = 90 - 180 / Pi * c.k * c.kp * c.theta;
    ExpectWithin(f.Wc, wc, 0.01, what + " ωc");
    ExpectWithin(f.W180, Pi / (2 * c.theta), 0.01, what + " ω180");
    ExpectWithin(f.GainMargin, Pi / (2 * c.k * c.theta * c.kp), 0.01, what + " MG");
    ExpectWithin(f.PhaseMargin, pm, 0.01, what + " MF");
    ExpectWithin(f.DelayMargin, pm * Pi / 180 / wc, 0.01, what + " MR");
    ExpectWithin(f.GainMarginDb(), 20 * std::log10(Pi / (2 * c.k * c.theta * c.kp)), 0.01, what + " MG dB");
  }
}

TEST(LoopAnalysisTest, FirstOrderWithDeadTimeUnderUnitGainMatchesTheTextbook) {
  // K = 1, τ = 10 s, θ = 2 s, Kc = 1: atan(10ω) + 2ω = π at ω ≈ 0.844, |L| = 1/√(1 + 100ω²).
  const TLoopFigures f = AnalyseLoop(FirstOrder(1, 10, 2), {1, 0, 0, 0}, true);
  ASSERT_EQ(f.Status, TLoopStatus::Stable);
  ExpectWithin(f.W180, 0.844, 0.01, "ω180");
  ExpectWithin(f.GainMargin, 8.50, 0.01, "MG");
  // |L| never rises above 1 (it is 1 only at ω = 0): no gain crossover, the phase margin does not apply.
  EXPECT_FALSE(f.PhaseMargin.has_value());
  EXPECT_FALSE(f.Wc.has_value());
}

// The loop evaluated by hand, factor by factor, for a PID with filtered derivative.
Complex DirectLoop(double kp, double ki, double kd, double n, double k, double theta, double tv, double w) {
  const Complex s(0, w);
  const double td = kd / kp;
  const Complex c = kp + ki / s + kd * s / (1.0 + s * td / n);
  return c * k * std::exp(-theta * s) / (s * (1.0 + tv * s));
}

TEST(LoopAnalysisTest, PidWithFilterAgreesWithADirectEvaluationOfTheLoop) {
  // The Ziegler-Nichols PID on the default plant with a 1 s transmitter, filter N = 10.
  const double kp = 9.408, ki = 4.704, kd = 4.704, n = 10, k = 0.1, theta = 1, tv = 0.1;
  const TLoopModel model = Integrator(k, theta, tv);
  const TLoopController controller{kp, ki, kd, n};
  for (const double w : {0.01, 0.3, 1.0, 2.5, 40.0}) {
    const Complex direct = DirectLoop(kp, ki, kd, n, k, theta, tv, w);
    const Complex ours = LoopResponse(model, controller, true, w);
    EXPECT_LT(std::abs(ours - direct), 1e-12 * std::abs(direct)) << w;
    // The unwrapped phase differs from the principal value by whole turns only.
    const double turns = (LoopPhaseDegrees(model, controller, true, w) - std::arg(direct) * 180 / Pi) / 360;
    EXPECT_NEAR(turns, std::round(turns), 1e-9) << w;
  }
  // The phase runs on past −180°: at 40 rad/s the dead time alone turns it by 40 rad.
  EXPECT_LT(LoopPhaseDegrees(model, controller, true, 40), -2000);

  const TLoopFigures f = AnalyseLoop(model, controller, true);
  ASSERT_EQ(f.Status, TLoopStatus::Stable);
  ASSERT_TRUE(f.Wc && f.W180 && f.PhaseMargin && f.GainMargin && f.Ms && f.Bandwidth);
  const Complex atWc = DirectLoop(kp, ki, kd, n, k, theta, tv, *f.Wc);
  EXPECT_NEAR(std::abs(atWc), 1, 1e-6);
  EXPECT_NEAR(std::arg(atWc) * 180 / Pi + 180, *f.PhaseMargin, 1e-4);
  EXPECT_NEAR(*f.DelayMargin, *f.PhaseMargin * Pi / 180 / *f.Wc, 1e-9);
  const Complex at180 = DirectLoop(kp, ki, kd, n, k, theta, tv, *f.W180);
  EXPECT_NEAR(std::abs(std::arg(at180)), Pi, 1e-6);
  EXPECT_NEAR(1 / std::abs(at180), *f.GainMargin, 1e-6 * *f.GainMargin);
  // Ms and the bandwidth against a brute-force sweep of the direct evaluation.
  double ms = 0;
  double bandwidth = 0;
  for (double w = 1e-3; w < 100; w *= 1.0001) {
    const Complex l = DirectLoop(kp, ki, kd, n, k, theta, tv, w);
    ms = std::max(ms, 1 / std::abs(1.0 + l));
    if (bandwidth == 0 && std::abs(l / (1.0 + l)) < 1 / std::sqrt(2.0)) bandwidth = w;
  }
  EXPECT_NEAR(*f.Ms, ms, 1e-4 * ms);
  EXPECT_NEAR(*f.Bandwidth, bandwidth, 2e-4 * bandwidth);
  EXPECT_GT(*f.Ms, 1);
}

TEST(LoopAnalysisTest, AnUnstableTuningIsSaidSoAndGetsNoMargins) {
  struct Case {
    const char* what;
    TLoopModel model;
    TLoopController controller;
    bool chargeDriven;
  };
  const Case cases[] = {
      // Ku = π/(2·k·θ) ≈ 15.7 for the integrator: 20 is past it.
      {"P past Ku", Integrator(0.1, 1), {20, 0, 0, 0}, true},
      // The initial tuning (Kp 40, TI 5 s, TD 0.2 s) with a 1 s transmitter oscillates without end.
      {"initial tuning with θ = 1 s", Integrator(0.1, 1, 0.1), {40, 8, 8, 0}, true},
      // A first order: MG 8.5 at Kc 1, so Kc 9 is past it.
      {"first order past Ku", FirstOrder(1, 10, 2), {9, 0, 0, 0}, true},
      // The outlet's model driven as if it were the inlet: positive feedback.
      {"wrong direction", Integrator(-0.1, 1), {2, 0, 0, 0}, true},
      // An unfiltered derivative whose gain at high frequency is above 1 behind a dead time.
      {"derivative without filter", Integrator(0.1, 1), {0.5, 0, 12, 0}, true},
  };
  for (const Case& c : cases) {
    const TLoopFigures f = AnalyseLoop(c.model, c.controller, c.chargeDriven);
    EXPECT_EQ(f.Status, TLoopStatus::Unstable) << c.what;
    EXPECT_GE(f.UnstablePoles, 1) << c.what;
    EXPECT_FALSE(f.GainMargin || f.PhaseMargin || f.DelayMargin || f.Ms || f.Wc || f.W180) << c.what;
    EXPECT_FALSE(LoopStatusMessage(f.Status, f.UnstablePoles).empty()) << c.what;
  }
  // Just below Ku the same loop is stable, with a gain margin just above 1.
  const TLoopFigures below = AnalyseLoop(Integrator(0.1, 1), {15, 0, 0, 0}, true);
  ASSERT_EQ(below.Status, TLoopStatus::Stable);
  ExpectWithin(below.GainMargin, Pi / 2 / 0.1 / 15, 0.01, "MG below Ku");
  // The outlet's model driven as the outlet: the controller turns round and the loop is stable.
  EXPECT_EQ(AnalyseLoop(Integrator(-0.1, 1), {2, 0, 0, 0}, false).Status, TLoopStatus::Stable);
  // The same derivative filtered: stable.
  EXPECT_EQ(AnalyseLoop(Integrator(0.1, 1), {0.5, 0, 12, 10}, true).Status, TLoopStatus::Stable);
}

TEST(LoopAnalysisTest, ConditionallyStableAndMarginFreeLoopsAreTold) {
  // A PI on an integrator without delay or lag: the phase never reaches −180°, the gain margin is infinite.
  const TLoopFigures pi = AnalyseLoop(Integrator(0.1, 0), {4, 0.4, 0, 0}, true);
  ASSERT_EQ(pi.Status, TLoopStatus::Stable);
  EXPECT_FALSE(pi.GainMargin.has_value());
  EXPECT_TRUE(pi.PhaseMargin.has_value());
  // A PI on an integrator has two poles at the origin: the Nyquist count must pass round them.
  const TLoopFigures simc = AnalyseLoop(Integrator(0.1, 1.09), {3.236, 3.236 / 12.36, 0, 0}, true);
  ASSERT_EQ(simc.Status, TLoopStatus::Stable);
  EXPECT_GT(*simc.GainMargin, 2);
  EXPECT_GT(*simc.PhaseMargin, 30);
  // Integral time shorter than the dead time: unstable for this gain.
  EXPECT_EQ(AnalyseLoop(Integrator(0.1, 1), {3, 3 / 0.5, 0, 0}, true).Status, TLoopStatus::Unstable);
}

TEST(LoopAnalysisTest, RefusesControllersAndModelsItCannotAnalyse) {
  EXPECT_EQ(AnalyseLoop(Integrator(0.1, 1), {0, 0, 0, 0}, true).Status, TLoopStatus::NoController);
  EXPECT_EQ(AnalyseLoop(Integrator(0.1, 1), {-1, 0, 0, 0}, true).Status, TLoopStatus::BadController);
  EXPECT_EQ(AnalyseLoop(Integrator(0.1, 1), {1, NAN, 0, 0}, true).Status, TLoopStatus::BadController);
  EXPECT_EQ(AnalyseLoop(Integrator(0, 1), {1, 0, 0, 0}, true).Status, TLoopStatus::BadModel);
  EXPECT_EQ(AnalyseLoop(FirstOrder(1, 0, 1), {1, 0, 0, 0}, true).Status, TLoopStatus::BadModel);
  EXPECT_EQ(AnalyseLoop(Integrator(0.1, -1), {1, 0, 0, 0}, true).Status, TLoopStatus::BadModel);
}

TEST(LoopAnalysisTest, BodeGivesMagnitudeAndUnwrappedPhaseOnALogAxis) {
  const TLoopModel model = Integrator(0.1, 1);
  const std::vector<TBodePoint> points = LoopBode(model, {5, 0, 0, 0}, true, 0.01, 100, 5);
  ASSERT_EQ(points.size(), 5u);
  EXPECT_NEAR(points[0].W, 0.01, 1e-12);
  EXPECT_NEAR(points[2].W, 1, 1e-12);
  EXPECT_NEAR(points[4].W, 100, 1e-9);
  EXPECT_NEAR(points[2].MagnitudeDb, 20 * std::log10(0.5), 1e-9);  // k·Kp/ω
  EXPECT_NEAR(points[4].PhaseDeg, -90 - 100 * 180 / Pi, 1e-9);
  EXPECT_TRUE(LoopBode(model, {5, 0, 0, 0}, true, 0, 100, 5).empty());
  EXPECT_TRUE(LoopBode(model, {5, 0, 0, 0}, true, 1, 100, 1).empty());
}

// The lab's rows on the lab's model (the step test's integrator of the default plant, θ = 1 s).
TEST(TuningFiguresTest, GivesEachRowsMarginsOnTheFittedModel) {
  TTuningInputs inputs;
  inputs.Model = TProcessModel{TModelKind::Integrating, 0.1, 0, 1.095};
  inputs.Relay = TRelayResult{10.6, 5.2, 0.12, 10, 5};
  const auto rows = TuningTable(inputs);
  const auto figures = [&](TTuningRule rule, const TProcessModel& model) {
    return TuningFigures(rows[static_cast<std::size_t>(rule)].Tuning, model);
  };
  // The initial tuning, made for no dead time, is unstable on it.
  EXPECT_EQ(figures(TTuningRule::Initial, *inputs.Model).Status, TLoopStatus::Unstable);
  const TLoopFigures zn = figures(TTuningRule::ZieglerNicholsPID, *inputs.Model);
  const TLoopFigures simc = figures(TTuningRule::SimcPI, *inputs.Model);
  ASSERT_EQ(zn.Status, TLoopStatus::Stable);
  ASSERT_EQ(simc.Status, TLoopStatus::Stable);
  // SIMC is the calmer: more gain and phase margin, a lower sensitivity peak.
  EXPECT_GT(*simc.GainMargin, *zn.GainMargin);
  EXPECT_GT(*simc.PhaseMargin, *zn.PhaseMargin);
  EXPECT_LT(*simc.Ms, *zn.Ms);
  // Skogestad's τc = 2 s on θ ≈ 1.1 s: a phase margin near 55°, Ms near 1.4.
  EXPECT_NEAR(*simc.PhaseMargin, 55.5, 1);
  EXPECT_NEAR(*simc.Ms, 1.43, 0.02);
  // The outlet's fit has a negative gain; the tuning drives that outlet, so the figures are the same.
  TProcessModel outlet = *inputs.Model;
  outlet.Gain = -0.1;
  const TLoopFigures simcOutlet = figures(TTuningRule::SimcPI, outlet);
  ASSERT_EQ(simcOutlet.Status, TLoopStatus::Stable);
  EXPECT_DOUBLE_EQ(*simcOutlet.PhaseMargin, *simc.PhaseMargin);
  EXPECT_DOUBLE_EQ(*simcOutlet.Ms, *simc.Ms);
  EXPECT_EQ(TuningFigures(rows[0].Tuning, {TModelKind::Fopdt, 1, 0, 1}).Status, TLoopStatus::BadModel);
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

TEST(LoopAnalysisTest, CopyLineHasTheHeaderAndOneValueUnderEachName) {
  EXPECT_EQ(LoopFiguresHeader(),
            "modelo\tk\tK\ttau_s\ttheta_s\tTv_s\tKp\tKi\tKd\tN\tMG\tMG_dB\tMF_grados\tMR_s\tMs\twc_rad_s\tw180_rad_s\t"
            "ancho_banda_rad_s");

  const TLoopModel plant{TLoopModelSource::Plant, TModelKind::Integrating, 0.1, 0, 1, 0.1};
  const TLoopController p{5, 0, 0, 0};
  const TLoopFigures f = AnalyseLoop(plant, p, true);
  const std::vector<std::string> fields = Fields(LoopFiguresLine(plant, p, f, ","));
  ASSERT_EQ(fields.size(), 18u);
  // The closed loop's bandwidth, as the panel shows it, last.
  ASSERT_TRUE(f.Bandwidth);
  std::string bandwidth = fields[17];
  std::replace(bandwidth.begin(), bandwidth.end(), ',', '.');
  EXPECT_NEAR(std::stod(bandwidth), *f.Bandwidth, 1e-5 * *f.Bandwidth);
  EXPECT_EQ(fields[0], "Planta");
  EXPECT_EQ(fields[1], "0,1");
  EXPECT_EQ(fields[2], "");  // K: not a first order
  EXPECT_EQ(fields[3], "");
  EXPECT_EQ(fields[4], "1");
  EXPECT_EQ(fields[5], "0,1");
  EXPECT_EQ(fields[6], "5");
  EXPECT_EQ(fields[7], "0");
  EXPECT_EQ(fields[8], "0");
  EXPECT_EQ(fields[9], "");  // no filter
  for (std::size_t i = 10; i < 18; ++i) {
    EXPECT_FALSE(fields[i].empty()) << i;
    EXPECT_EQ(fields[i].find('.'), std::string::npos) << fields[i];
  }
  EXPECT_NE(fields[14].find(','), std::string::npos) << fields[14];  // Ms is no whole number

  // The step test's first order with a filter, unstable: K and τ filled, Tv and the figures empty.
  const TLoopModel fit{TLoopModelSource::StepTest, TModelKind::Fopdt, -1.5, 15, 0.5, 0};
  const TLoopController hot{200, 0, 10, 8};
  const TLoopFigures unstable = AnalyseLoop(fit, hot, false);
  ASSERT_EQ(unstable.Status, TLoopStatus::Unstable);
  const std::string line = LoopFiguresLine(fit, hot, unstable, ".");
  EXPECT_EQ(line, "Ensayo escalón\t\t-1.5\t15\t0.5\t\t200\t0\t10\t8\t\t\t\t\t\t\t\t");
}

}  // namespace
}  // namespace vasorel
