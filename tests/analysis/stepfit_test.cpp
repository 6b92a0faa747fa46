#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "analysis/stepfit.h"
#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"

namespace vasorel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int RefreshCycles = 4;  // the display refresh, at which the lab samples the level
constexpr double Refresh = 0.04;  // s, at CycleRate 100

TEST(SteadyDetectorTest, SteadyOnceFiveSecondsOfSamplesLieWithinTheBand) {
  TSteadyDetector detector(Refresh);
  ASSERT_EQ(detector.WindowSamples(), 126u);  // 125 refreshes span 5 s
  for (int i = 0; i < 125; ++i) {
    detector.Add(i % 2 == 0 ? 50.2 : 49.8);  // a spread of exactly 0.4 %
    EXPECT_FALSE(detector.IsSteady()) << i;
  }
  detector.Add(50.2);
  EXPECT_TRUE(detector.IsSteady());
  EXPECT_NEAR(detector.Level(), (64 * 50.2 + 62 * 49.8) / 126, 1e-9);
}

TEST(SteadyDetectorTest, AnOutlierKeepsItUnsteadyUntilItLeavesTheWindow) {
  TSteadyDetector detector(Refresh);
  for (int i = 0; i < 126; ++i) detector.Add(40);
  ASSERT_TRUE(detector.IsSteady());
  detector.Add(40.41);
  for (int i = 0; i < 126; ++i) {
    EXPECT_FALSE(detector.IsSteady()) << i;
    detector.Add(40);
  }
  EXPECT_TRUE(detector.IsSteady());
  EXPECT_DOUBLE_EQ(detector.Level(), 40);
}

TEST(SteadyDetectorTest, DriftAndBrokenSamplesAreNotSteady) {
  TSteadyDetector detector(Refresh);
  for (int i = 0; i < 300; ++i) detector.Add(30 + 0.1 * i * Refresh);  // 0.1 %/s: 0.5 % in 5 s
  EXPECT_FALSE(detector.IsSteady());

  detector.Reset();
  for (int i = 0; i < 126; ++i) detector.Add(60);
  detector.Add(NaN);  // the window starts over after it
  EXPECT_FALSE(detector.IsSteady());
  for (int i = 0; i < 125; ++i) detector.Add(60);
  EXPECT_FALSE(detector.IsSteady());
  detector.Add(60);
  EXPECT_TRUE(detector.IsSteady());
}

TEST(SteadyDetectorTest, RefusesSettingsThatMakeNoWindow) {
  const double bad[][3] = {{0, 5, 0.2},  {-0.04, 5, 0.2}, {NaN, 5, 0.2}, {0.04, 0, 0.2},
                           {0.04, 5, 0}, {0.04, 5, NaN},  {1e-9, 5, 0.2}};
  for (const auto& b : bad) {
    EXPECT_THROW(TSteadyDetector(b[0], b[1], b[2]), std::invalid_argument) << b[0] << " " << b[1] << " " << b[2];
  }
}

TEST(StepTestMoveTest, StepsDownOnlyAboveNinetyPercent) {
  const double cases[][2] = {{0, 10}, {50, 10}, {90, 10}, {90.5, -10}, {100, -10}};
  for (const auto& c : cases) EXPECT_EQ(StepTestMove(c[0]), c[1]) << c[0];
}

// A response of a model, sampled at each refresh for `duration` seconds around the level 50 %,
// with uniform noise of ±noise %.
std::vector<TStepSample> Synthetic(const TProcessModel& m, double du, double noise, double duration = 60) {
  std::vector<TStepSample> samples;
  for (int n = 0; n * Refresh <= duration + 1e-9; ++n) {
    const double t = n * Refresh;
    const double after = std::max(t - m.Theta, 0.0);
    const double dy =
        m.Kind == TModelKind::Integrating ? m.Gain * du * after : m.Gain * du * (1 - std::exp(-after / m.Tau));
    samples.push_back({t, 50 + dy + (Random() - 0.5) * 2 * noise});
  }
  return samples;
}

TEST(StepFitTest, RecoversSyntheticModelsWithDeadTimeAndNoise) {
  struct Case {
    TProcessModel model;
    double du, noise;
  };
  const Case cases[] = {
      {{TModelKind::Fopdt, -1.5, 6, 2.5}, 10, 0.25},  // a falling response
      {{TModelKind::Fopdt, 2, 12, 7}, -10, 0.1},      // a long delay, stepping down
      {{TModelKind::Fopdt, 0.8, 3, 0}, 10, 0.05},     // no delay at all
      {{TModelKind::Integrating, 0.08, 0, 4}, -10, 0.25},
      {{TModelKind::Integrating, -0.05, 0, 10}, 10, 0.1},  // a 10 s delay
  };
  RandSeed(11);
  for (const Case& c : cases) {
    const auto samples = Synthetic(c.model, c.du, c.noise);
    const TStepFitResult result = FitStep(samples, 50, c.du);
    ASSERT_EQ(result.Fault, TStepFitFault::None);
    const TStepFit& fit = result.Fit;
    ASSERT_EQ(fit.Kept, c.model.Kind) << c.model.Tau;
    const TProcessModel& got = fit.KeptFit().Model;
    EXPECT_NEAR(got.Gain, c.model.Gain, 0.02 * std::abs(c.model.Gain)) << c.model.Tau;
    EXPECT_NEAR(got.Theta, c.model.Theta, 0.1) << c.model.Tau;
    if (c.model.Kind == TModelKind::Fopdt) {
      EXPECT_NEAR(got.Tau, c.model.Tau, 0.04 * c.model.Tau);
    }
    // The residual is the noise: uniform ±n has an RMS of n/√3.
    EXPECT_NEAR(fit.KeptFit().Rms, c.noise / std::sqrt(3.0), 0.15 * c.noise / std::sqrt(3.0)) << c.model.Tau;
  }
}

TEST(StepFitTest, KeepsTheIntegratorUnlessTheLagIsClearlyBetter) {
  struct Case {
    const char* what;
    TProcessModel model;
    double noise;
    TModelKind kept;
    bool beyond;  // the kept lag outlasts the 40 s record
  };
  const Case cases[] = {
      {"pure integrator", {TModelKind::Integrating, 0.1, 0, 0.5}, 0, TModelKind::Integrating, false},
      {"noisy integrator", {TModelKind::Integrating, 0.1, 0, 0.5}, 0.3, TModelKind::Integrating, false},
      {"lag within the record", {TModelKind::Fopdt, 1.5, 10, 1}, 0, TModelKind::Fopdt, false},
      {"lag as long as the record", {TModelKind::Fopdt, 1.5, 40, 1}, 0, TModelKind::Fopdt, false},
      {"lag longer than the record", {TModelKind::Fopdt, 20, 200, 1}, 0, TModelKind::Fopdt, true},
      {"bend buried in noise", {TModelKind::Fopdt, 3, 30, 1}, 2, TModelKind::Integrating, false},
  };
  RandSeed(5);
  for (const Case& c : cases) {
    const TStepFitResult result = FitStep(Synthetic(c.model, 5, c.noise, 40), 50, 5);
    ASSERT_EQ(result.Fault, TStepFitFault::None) << c.what;
    EXPECT_EQ(result.Fit.Kept, c.kept) << c.what;
    EXPECT_EQ(result.Fit.TauBeyondRecord, c.beyond) << c.what;
    EXPECT_EQ(StepFitNote(result.Fit).empty(), !c.beyond) << c.what;
    if (c.kept == TModelKind::Fopdt && c.noise == 0) {
      EXPECT_NEAR(result.Fit.Fopdt.Model.Tau, c.model.Tau, 0.01 * c.model.Tau) << c.what;
    }
    // The FOPDT fit of an integrator bends as little as it can: its initial slope is the integrator's.
    if (c.model.Kind == TModelKind::Integrating) {
      const TProcessModel& f = result.Fit.Fopdt.Model;
      EXPECT_NEAR(f.Gain / f.Tau, c.model.Gain, 0.02 * c.model.Gain) << c.what;
    }
  }
}

// The default plant, settled with V1 at u1 and V2 at u2, then the driven valve moved by du; the
// measured level recorded at each refresh for 60 s or until it leaves 5-95 %, as the lab does.
struct TTankStep {
  std::vector<TStepSample> Samples;
  double Y0 = 0;
};

TTankStep StepTheTank(bool gravity, double fillTo, double u1, double u2, bool driveInlet, double du, double noise = 0) {
  CycleRate = 100;
  TTank tank;
  TPlant plant = DefaultPlant;
  plant.GravityDischarge = gravity;
  ApplyPlant(tank, plant);
  tank.SetDisturbNoise(noise);
  tank.SetV1Speed(0);  // a quick fill, then the plant's own stroke
  tank.SetCharge(100);
  while (tank.PercLoad() < fillTo) tank.Update();
  tank.SetV1Speed(plant.V1Speed);
  tank.SetCharge(u1);
  tank.SetDischarge(u2);

  TSteadyDetector steady(Refresh);
  const int settleCycles = gravity ? 60000 : 1000;
  for (int n = 1; n <= settleCycles; ++n) {
    tank.Update();
    if (n % RefreshCycles == 0) steady.Add(tank.PercMeasLoad());
  }
  EXPECT_TRUE(steady.IsSteady());

  TTankStep step;
  step.Y0 = steady.Level();
  if (driveInlet) {
    tank.SetCharge(u1 + du);
  } else {
    tank.SetDischarge(u2 + du);
  }
  for (int n = 1; n <= 6000; ++n) {
    tank.Update();
    if (n % RefreshCycles != 0) continue;
    const double level = tank.PercMeasLoad();
    if (level < StepTestLowLevel || level > StepTestHighLevel) break;
    step.Samples.push_back({n / static_cast<double>(CycleRate), level});
  }
  return step;
}

TEST(StepFitTest, ConstantDischargeIsAnIntegratorOfTheFlowOverTheVolume) {
  // Level rate = (q_in − q_out)/Volume, so k = MaxFlow/Volume per % of valve = 0.1 %/s, negative on
  // the outlet. The valve strokes 0.5 %/cycle (V1, 2 s) or 2 %/cycle (V2, 0.5 s) and the tank
  // integrates each cycle with the new opening, so after the ramp Δy = k·Δu·(t − θ) with
  // θ = (ramp cycles − 1)/2 cycles: 0.095 s for 10 % on V1, 0.02 s on V2.
  const double k = DefaultPlant.MaxFlow / DefaultPlant.Volume;
  struct Case {
    const char* what;
    double fillTo, u1, u2;
    bool inlet;
    double du, noise, gain, theta, tolerance;
  };
  const Case cases[] = {
      {"inlet up", 30, 50, 50, true, 10, 0, k, 0.095, 0.002},
      {"outlet up", 70, 50, 50, false, 10, 0, -k, 0.02, 0.002},
      {"inlet down above 90 %", 50, 95, 95, true, StepTestMove(95), 0, k, 0.095, 0.002},
      {"inlet up with transmitter noise", 30, 50, 50, true, 10, 20, k, 0.095, 0.03},
  };
  RandSeed(3);
  for (const Case& c : cases) {
    const TTankStep step = StepTheTank(false, c.fillTo, c.u1, c.u2, c.inlet, c.du, c.noise);
    const TStepFitResult result = FitStep(step.Samples, step.Y0, c.du);
    ASSERT_EQ(result.Fault, TStepFitFault::None) << c.what;
    EXPECT_EQ(result.Fit.Kept, TModelKind::Integrating) << c.what;
    const TProcessModel& m = result.Fit.Integrating.Model;
    EXPECT_NEAR(m.Gain, c.gain, 0.005 * k) << c.what;
    EXPECT_NEAR(m.Theta, c.theta, c.tolerance) << c.what;
  }
}

// The gravity tank linearised from its own equations. With c = MaxFlow/Volume·100 %/s at a full
// valve and r = √(L/100), dL/dt = c·u1/100 − c·(u2/100)·r, steady at L0 = 100·(u1/u2)².
// ∂/∂L = −c·(u2/100)/(200·r) gives τ = 200·r·100/(c·u2); ∂/∂u1 = c/100 gives K = c·τ/100 on the
// inlet; ∂/∂u2 = −c·r/100 gives K = −c·r·τ/100 on the outlet.
TProcessModel LinearisedGravityTank(double u1, double u2, bool inlet) {
  const double c = DefaultPlant.MaxFlow / DefaultPlant.Volume * 100;
  const double r = u1 / u2;
  const double tau = 200 * r * 100 / (c * u2);
  const double gain = inlet ? c * tau / 100 : -c * r * tau / 100;
  return {TModelKind::Fopdt, gain, tau, 0};
}

TEST(StepFitTest, GravityDischargeFitsTheLinearisedLag) {
  // A small step keeps the square root linear: the steady change differs from K·Δu by about
  // Δu/(2·u) on the inlet and 3Δu/(2·u) on the outlet (1.4 % and 3 % here), and τ drifts alike.
  struct Case {
    const char* what;
    bool inlet;
    double du, tolerance;
  };
  const Case cases[] = {{"inlet", true, 2, 0.03}, {"outlet", false, -2, 0.05}};
  for (const Case& c : cases) {
    const TProcessModel expected = LinearisedGravityTank(70, 100, c.inlet);
    const TTankStep step = StepTheTank(true, 0, 70, 100, c.inlet, c.du);
    EXPECT_NEAR(step.Y0, 49, 1e-3) << c.what;
    const TStepFitResult result = FitStep(step.Samples, step.Y0, c.du);
    ASSERT_EQ(result.Fault, TStepFitFault::None) << c.what;
    EXPECT_EQ(result.Fit.Kept, TModelKind::Fopdt) << c.what;
    const TProcessModel& m = result.Fit.Fopdt.Model;
    EXPECT_NEAR(m.Gain, expected.Gain, c.tolerance * std::abs(expected.Gain)) << c.what;
    EXPECT_NEAR(m.Tau, expected.Tau, c.tolerance * expected.Tau) << c.what;
    EXPECT_LT(m.Theta, 0.1) << c.what;  // only the valve's short stroke
  }
}

TEST(StepFitTest, TheLabsStepOnTheGravityTankKeepsTheLag) {
  // The full 10 % step bends the square root: K and τ land near the linearised values, not on them.
  const TProcessModel linear = LinearisedGravityTank(70, 100, true);
  const TTankStep step = StepTheTank(true, 0, 70, 100, true, StepTestMove(70));
  const TStepFitResult result = FitStep(step.Samples, step.Y0, StepTestMove(70));
  ASSERT_EQ(result.Fault, TStepFitFault::None);
  EXPECT_EQ(result.Fit.Kept, TModelKind::Fopdt);
  EXPECT_LT(result.Fit.Fopdt.Rms, 0.1 * result.Fit.Integrating.Rms);
  EXPECT_NEAR(result.Fit.Fopdt.Model.Gain, linear.Gain, 0.1 * linear.Gain);
  EXPECT_NEAR(result.Fit.Fopdt.Model.Tau, linear.Tau, 0.15 * linear.Tau);
}

TEST(StepFitTest, RefusesARecordItCannotFitWithAClearFault) {
  RandSeed(2);
  const auto good = Synthetic({TModelKind::Integrating, 0.1, 0, 1}, 10, 0.05, 20);
  const auto with = [&](auto change) {
    auto samples = good;
    change(samples);
    return samples;
  };
  struct Case {
    const char* what;
    std::vector<TStepSample> samples;
    double y0, du;
    TStepFitFault fault;
  };
  const Case cases[] = {
      {"good", good, 50, 10, TStepFitFault::None},
      {"no step", good, 50, 0, TStepFitFault::BadStep},
      {"step NaN", good, 50, NaN, TStepFitFault::BadStep},
      {"y0 NaN", good, NaN, 10, TStepFitFault::BadLevel},
      {"nine samples", std::vector<TStepSample>(good.begin(), good.begin() + 9), 50, 10, TStepFitFault::TooFewSamples},
      {"level NaN", with([](auto& s) { s[40].Level = NaN; }), 50, 10, TStepFitFault::BadSample},
      {"time infinite", with([](auto& s) { s.back().Time = std::numeric_limits<double>::infinity(); }), 50, 10,
       TStepFitFault::BadSample},
      {"time before the move", with([](auto& s) { s[0].Time = -0.04; }), 50, 10, TStepFitFault::BadSample},
      {"time repeated", with([](auto& s) { s[7].Time = s[6].Time; }), 50, 10, TStepFitFault::TimesOutOfOrder},
      {"times reversed", with([](auto& s) { std::swap(s[3], s[4]); }), 50, 10, TStepFitFault::TimesOutOfOrder},
      {"noise only", Synthetic({TModelKind::Integrating, 0, 0, 1}, 10, 0.05, 20), 50, 10, TStepFitFault::NoResponse},
      {"an offset of 0.3 points", Synthetic({TModelKind::Fopdt, 0.03, 0.001, 0}, 10, 0, 20), 50, 10,
       TStepFitFault::NoResponse},
      {"a jump of 3 points", Synthetic({TModelKind::Fopdt, 0.3, 0.02, 0.5}, 10, 0, 20), 50, 10,
       TStepFitFault::TauTooShort},
  };
  for (const Case& c : cases) {
    const TStepFitResult result = FitStep(c.samples, c.y0, c.du);
    EXPECT_EQ(result.Fault, c.fault) << c.what;
    EXPECT_EQ(StepFitFaultMessage(c.fault).empty(), c.fault == TStepFitFault::None) << c.what;
  }
}

}  // namespace
}  // namespace vasorel
