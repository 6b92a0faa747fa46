#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/evaluation.h"
#include "analysis/evaluationtest.h"
namespace vasorel {
namespace {

using namespace vasorel::test;

TEST(EventKindNameTest, NamesOfTheScorecard) {
  EXPECT_EQ(EventKindName(TEventKind::Setpoint), "consigna");
  EXPECT_EQ(EventKindName(TEventKind::Load), "carga");
  EXPECT_EQ(EventKindName(TEventKind::Automatic), "automatico");
}

// Responses that approach r1 without passing it. The error is monotone, so each left Riemann sum of
// the figures exceeds its integral by at most (first term) × Δt; ITAE's integrand is not monotone and
// is off by at most its total variation × Δt.
TEST(StepFiguresTest, MonotoneResponsesMatchTheirClosedForms) {
  struct Case {
    const char* name;
    double r0, r1;
    TCurve level;
    double seconds;
    double rise, riseTolerance;
    double settleAt;  // when |r1 - y| first reaches the band
    double iae, ise, itae, itaeVariation;
  };
  const auto firstOrder = [](const char* name, double r0, double r1, double tau) {
    const double delta = r1 - r0, size = std::abs(delta);
    // A chord of the exponential crosses early by at most its sag over the slope at 90 %: 1.25 Δt² / τ.
    return Case{name,
                r0,
                r1,
                [=](double t) { return r0 + delta * (1 - std::exp(-t / tau)); },
                20 * tau,
                tau * std::log(9.0),
                2 * Dt * Dt / tau,
                tau * std::log(1 / 0.02),
                size * tau,
                delta * delta * tau / 2,
                size * tau * tau,
                2 * size * tau / std::exp(1.0)};
  };
  const auto ramp = [](const char* name, double r0, double r1, double span) {
    const double delta = r1 - r0, size = std::abs(delta);
    return Case{name,
                r0,
                r1,
                [=](double t) { return r0 + delta * std::min(t / span, 1.0); },
                span + 5,
                0.8 * span,
                1e-9,
                0.98 * span,
                size * span / 2,
                delta * delta * span / 3,
                size * span * span / 6,
                size * span / 2};
  };
  const Case cases[] = {
      firstOrder("first order up, tau 2 s", 50, 70, 2),
      firstOrder("first order up, tau 5 s", 50, 70, 5),
      firstOrder("first order down", 60, 35, 2),
      firstOrder("first order, large step", 20, 80, 1),
      ramp("ramp up", 40, 60, 4.1),
      ramp("ramp down", 70, 50, 2.5),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEvaluator evaluator;
    const TEvent& step = StepRun(evaluator, c.r0, c.r1, c.level, c.seconds);
    const TEventFigures& f = step.Figures;
    const double size = std::abs(c.r1 - c.r0);
    EXPECT_EQ(step.Kind, TEventKind::Setpoint);
    EXPECT_EQ(step.From, c.r0);
    EXPECT_EQ(step.To, c.r1);
    ASSERT_TRUE(f.RiseTime.has_value());
    EXPECT_NEAR(*f.RiseTime, c.rise, c.riseTolerance);
    EXPECT_EQ(f.Overshoot, 0.0);
    ASSERT_TRUE(f.SettlingTime.has_value());
    EXPECT_NEAR(*f.SettlingTime, FirstRefreshAt(c.settleAt), 1e-9);
    EXPECT_GE(f.Iae, c.iae - 1e-6);
    EXPECT_LE(f.Iae, c.iae + size * Dt);
    EXPECT_GE(f.Ise, c.ise - 1e-6);
    EXPECT_LE(f.Ise, c.ise + size * size * Dt);
    EXPECT_NEAR(f.Itae, c.itae, c.itaeVariation * Dt);
    EXPECT_EQ(f.PeakError, size);
    ASSERT_TRUE(f.FinalError.has_value());
    EXPECT_NEAR(*f.FinalError, 0, 1e-6);
  }
}

// y = r0 + Δ(1 − e^(−ζωn t)(cos ωd t + ζ/√(1−ζ²) sin ωd t)) peaks at π/ωd, chosen on a refresh.
TEST(StepFiguresTest, DampedOscillationOvershootsByTheClosedForm) {
  struct Case {
    double r0, r1, zeta;
  };
  const Case cases[] = {{50, 70, 0.2}, {50, 70, 0.5}, {60, 40, 0.3}, {30, 31, 0.4}};
  const double peakTime = 40 * Dt;
  const double wd = Pi / peakTime;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r0 << " -> " << c.r1 << ", zeta " << c.zeta);
    const double root = std::sqrt(1 - c.zeta * c.zeta);
    const double decay = c.zeta * wd / root;
    const double delta = c.r1 - c.r0;
    const TCurve level = [&](double t) {
      return c.r0 + delta * (1 - std::exp(-decay * t) * (std::cos(wd * t) + c.zeta / root * std::sin(wd * t)));
    };
    const double band = std::max(0.02 * std::abs(delta), 0.1);
    const double envelopeSettled = std::log(std::abs(delta) / (band * root)) / decay;
    TEvaluator evaluator;
    const TEventFigures& f = StepRun(evaluator, c.r0, c.r1, level, envelopeSettled + 3).Figures;
    ASSERT_TRUE(f.Overshoot.has_value());
    EXPECT_NEAR(*f.Overshoot, 100 * std::exp(-c.zeta * Pi / root), 1e-9);
    ASSERT_TRUE(f.RiseTime.has_value());
    EXPECT_LT(*f.RiseTime, peakTime);
    ASSERT_TRUE(f.SettlingTime.has_value());
    EXPECT_GT(*f.SettlingTime, peakTime);
    EXPECT_LE(*f.SettlingTime, FirstRefreshAt(envelopeSettled) + 1e-9);
    EXPECT_EQ(f.PeakError, std::abs(delta));  // the error at the step is the largest
  }
}

TEST(StepFiguresTest, ProportionalOffsetNeverSettles) {
  TEvaluator evaluator;
  evaluator.StartRun();
  evaluator.Feed(Sample(50, 50), TuningA);
  for (int i = 0; i < 500; ++i) {
    evaluator.Feed(Sample(70, i == 0 ? 50 : 69), TuningA);
    EXPECT_FALSE(evaluator.Events()[1].Figures.SettlingTime.has_value()) << i;
  }
  const TEventFigures& f = evaluator.Events()[1].Figures;
  ASSERT_TRUE(f.RiseTime.has_value());  // 50 -> 69 passes 10 % and 90 % in one interval
  EXPECT_NEAR(*f.RiseTime, 16.0 / 19 * Dt, 1e-12);
  EXPECT_EQ(f.Overshoot, 0.0);
  ASSERT_TRUE(f.FinalError.has_value());
  EXPECT_NEAR(*f.FinalError, 1, 1e-12);
}

TEST(StepFiguresTest, SettlingTimeStartsTheFinalStretchInsideTheBand) {
  TEvaluator evaluator;
  evaluator.StartRun();
  evaluator.Feed(Sample(50, 50), TuningA);
  const auto feed = [&](double level) {
    evaluator.Feed(Sample(70, level), TuningA);
    return evaluator.Events()[1].Figures.SettlingTime;
  };
  EXPECT_FALSE(feed(50).has_value());
  // Inside from the second refresh on: given once 50 refreshes (2 s) have stayed inside.
  for (int i = 1; i < 50; ++i) {
    EXPECT_FALSE(feed(70).has_value()) << i;
  }
  EXPECT_NEAR(feed(70).value(), Dt, 1e-12);
  EXPECT_FALSE(feed(70.5).has_value());  // a bump out of the 0.4 band starts the wait again
  for (int i = 0; i < 49; ++i) {
    EXPECT_FALSE(feed(i % 2 ? 70.39 : 69.61).has_value()) << i;
  }
  EXPECT_NEAR(feed(70).value(), 52 * Dt, 1e-12);
}

// The band: max(2 % of |r1 − r0|, 0.1) for steps, 0.5 for loads and for any event whose setpoint
// step or level travel is under a point. The event's first refresh stands at r1 − Δ, the rest at r1 − error.
TEST(StepFiguresTest, BandAndStepFiguresFollowTheKind) {
  struct Case {
    TEventKind kind;
    double delta;
    double error;
    std::optional<double> settling;
    bool stepFigures;
  };
  const Case cases[] = {
      {TEventKind::Setpoint, 10, 0.19, Dt, true},   {TEventKind::Setpoint, 10, 0.21, {}, true},
      {TEventKind::Setpoint, -2, 0.09, Dt, true},   {TEventKind::Setpoint, -2, -0.11, {}, true},
      {TEventKind::Setpoint, 0.9, 0.49, Dt, false}, {TEventKind::Setpoint, -0.9, -0.51, {}, false},
      {TEventKind::Load, 0, 0.49, 0, false},        {TEventKind::Load, 0, -0.51, {}, false},
      {TEventKind::Automatic, 0.3, 0.3, 0, false},  {TEventKind::Automatic, -0.45, -0.45, 0, false},
      {TEventKind::Automatic, 0.6, 0.6, {}, false}, {TEventKind::Automatic, -0.99, 0.4, Dt, false},
      {TEventKind::Automatic, 1, 0.05, Dt, true},   {TEventKind::Automatic, 10, 0.15, Dt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << EventKindName(c.kind) << " delta " << c.delta << " error " << c.error);
    TEvaluator evaluator;
    evaluator.StartRun();
    const double r0 = 50, r1 = r0 + c.delta;
    const std::array<double, 4> loads = {c.kind == TEventKind::Load ? 5.0 : 0.0, 0, 0, 0};
    evaluator.Feed(Sample(c.kind == TEventKind::Automatic ? r1 : r0, r0, 50, c.kind != TEventKind::Automatic), TuningA);
    evaluator.Feed(Sample(r1, r0, 50, true, loads), TuningA);
    for (int i = 0; i < 60; ++i) {
      evaluator.Feed(Sample(r1, r1 - c.error, 50, true, loads), TuningA);
    }
    ASSERT_EQ(evaluator.Events().size(), c.kind == TEventKind::Automatic ? 1u : 2u);
    const TEvent& event = evaluator.Events().back();
    ASSERT_EQ(event.Kind, c.kind);
    ASSERT_EQ(event.Figures.SettlingTime.has_value(), c.settling.has_value());
    if (c.settling) {
      EXPECT_NEAR(*event.Figures.SettlingTime, *c.settling, 1e-12);
    }
    EXPECT_EQ(event.Figures.Overshoot.has_value(), c.stepFigures);
    EXPECT_EQ(event.Figures.RiseTime.has_value(), c.stepFigures);
  }
}

// A step made before the level settled: 50 -> 80 at the run's second refresh with the level climbing
// 3.75 %/s, then 80 -> 85 two seconds later at level 57.5. From there the level climbs 5.5 %/s to
// 90.5 (6 s), comes down at the same rate to 85 (7 s) and stays.
double EarlyStepLevel(int refresh) {
  if (refresh < 51) return 50 + 3.75 * (refresh - 1) * Dt;
  const double s = (refresh - 51) * Dt;
  return s < 6 ? 57.5 + 5.5 * s : std::max(85.0, 90.5 - 5.5 * (s - 6));
}

double EarlyStepSetpoint(int refresh) { return refresh == 0 ? 50 : refresh < 51 ? 80 : 85; }

// A sustained oscillation of ±3 % of the step about r1 = 60 after a 2 s ramp from 50.
double OscillationLevel(double t) { return t < 2 ? 50 + 5 * t : 60 + 0.3 * std::sin(2 * Pi * (t - 2) / 4); }

// Rise and overshoot on the level's own travel r1 − y0; settling only after 2 s inside the band.
// Every expected figure is worked by hand from the curve (see each case).
TEST(TravelFiguresTest, SyntheticResponsesGiveTheirHandComputedFigures) {
  struct Case {
    const char* name;
    std::function<void(TEvaluator&)> run;
    std::size_t event;
    std::optional<double> rise, overshoot, settling;
    double riseTolerance;
  };
  const Case cases[] = {
      // Thresholds 57.5 + 10 % and + 90 % of 27.5: 60.25 at 0.5 s and 82.25 at 4.5 s; overshoot 5.5 / 27.5;
      // the band is 0.1 (2 % of 5): inside from 85.1, passed at 6.98 s, first refresh inside at 7.00 s.
      {"step 80 -> 85 made at level 57.5",
       [](TEvaluator& e) {
         for (int k = 0; k < 400; ++k) e.Feed(Sample(EarlyStepSetpoint(k), EarlyStepLevel(k)), TuningA);
       },
       2, 4.0, 20.0, 7.0, 1e-9},
      // The first step, cut at 57.5: 53 passed at 0.8 s, 77 never; below 80 throughout.
      {"step 50 -> 80 cut by the next",
       [](TEvaluator& e) {
         for (int k = 0; k < 400; ++k) e.Feed(Sample(EarlyStepSetpoint(k), EarlyStepLevel(k)), TuningA);
       },
       1, std::nullopt, 0.0, std::nullopt, 0},
      // y0 40, y = 60 − 20 e^(−t/5): 42 at 5 ln(10/9), 58 at 5 ln 10, rise 5 ln 9 = 10.986 s; the band
      // 0.2 is reached at 5 ln 100 = 23.03 s, first refresh at 23.04 s.
      {"setpoint 50 -> 60 with the level at 40",
       [](TEvaluator& e) {
         e.Feed(Sample(50, 40), TuningA);
         for (int k = 0; k < 750; ++k) e.Feed(Sample(60, 60 - 20 * std::exp(-k * Dt / 5)), TuningA);
       },
       1, 5 * std::log(9.0), 0.0, 23.04, 1e-4},
      // Δy = 49 − 48 = +1: the level never travels up, so no rise and nothing beyond 49.
      {"setpoint 50 -> 49 with the level held at 48",
       [](TEvaluator& e) {
         e.Feed(Sample(50, 48), TuningA);
         for (int k = 0; k < 250; ++k) e.Feed(Sample(49, 48), TuningA);
       },
       1, std::nullopt, 0.0, std::nullopt, 0},
      // A 0.1-point step under noise ±0.35: figured like a load, inside its 0.5 band throughout.
      {"0.1-point step with noise",
       [](TEvaluator& e) {
         e.Feed(Sample(50, 50), TuningA);
         for (int k = 0; k < 250; ++k) e.Feed(Sample(50.1, 50.1 + 0.35 * std::sin(k * 2.39996)), TuningA);
       },
       1, std::nullopt, std::nullopt, 0.0, 0},
      // A 5-point step with the level already at 54.4: Δy 0.6, figured like a load; 0.5 band reached
      // at 54.5, 0.125 s into the 0.8 %/s climb, first refresh at 0.16 s; the climb to 55.2 stays inside.
      {"5-point step with the level nearly there",
       [](TEvaluator& e) {
         e.Feed(Sample(50, 54.4), TuningA);
         for (int k = 0; k < 250; ++k) {
           const double t = k * Dt;
           e.Feed(Sample(55, t < 1 ? 54.4 + 0.8 * t : std::max(55.0, 55.2 - 0.2 * (t - 1))), TuningA);
         }
       },
       1, std::nullopt, std::nullopt, 0.16, 0},
      // Thresholds 51 and 59 on the ramp at 0.2 s and 1.8 s; peaks 0.3 over 60. Ended by the next step at a
      // refresh inside the 0.2 band (59.98 at 29.96 s), after 0.43 s inside: never settled.
      {"±3 % oscillation ended by the next event",
       [](TEvaluator& e) {
         e.Feed(Sample(50, 50), TuningA);
         for (int k = 0; k < 750; ++k) e.Feed(Sample(60, OscillationLevel(k * Dt)), TuningA);
         e.Feed(Sample(50, OscillationLevel(750 * Dt)), TuningA);
       },
       1, 1.6, 3.0, std::nullopt, 1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEvaluator evaluator;
    evaluator.StartRun();
    c.run(evaluator);
    ASSERT_GT(evaluator.Events().size(), c.event);
    const TEventFigures& f = evaluator.Events()[c.event].Figures;
    ASSERT_EQ(f.RiseTime.has_value(), c.rise.has_value());
    if (c.rise) {
      EXPECT_NEAR(*f.RiseTime, *c.rise, c.riseTolerance);
    }
    ASSERT_EQ(f.Overshoot.has_value(), c.overshoot.has_value());
    if (c.overshoot) {
      EXPECT_NEAR(*f.Overshoot, *c.overshoot, 1e-9);
    }
    ASSERT_EQ(f.SettlingTime.has_value(), c.settling.has_value());
    if (c.settling) {
      EXPECT_NEAR(*f.SettlingTime, *c.settling, 1e-9);
    }
  }
}

// The edge of the 2 s wait: the step 80 -> 85 enters the band at its 175th refresh (7.00 s).
TEST(TravelFiguresTest, SettlingNeedsTwoSecondsInsideAtTheEventsEnd) {
  TEvaluator evaluator;
  evaluator.StartRun();
  int k = 0;
  const auto feedUntil = [&](double duration) {
    while (evaluator.Events().size() < 3 || evaluator.Events()[2].Duration < duration - 1e-9) {
      evaluator.Feed(Sample(EarlyStepSetpoint(k), EarlyStepLevel(k)), TuningA);
      ++k;
    }
    return evaluator.Events()[2].Figures.SettlingTime;
  };
  EXPECT_FALSE(feedUntil(8.96).has_value());  // 49 refreshes inside
  EXPECT_NEAR(feedUntil(9.00).value(), 7.0, 1e-9);

  // The same response ended by the next step at 8.96 s keeps no settling time.
  TEvaluator cut;
  cut.StartRun();
  for (int j = 0; j < 51 + 224; ++j) cut.Feed(Sample(EarlyStepSetpoint(j), EarlyStepLevel(j)), TuningA);
  cut.Feed(Sample(90, 85), TuningA);
  ASSERT_EQ(cut.Events().size(), 4u);
  EXPECT_NEAR(cut.Events()[2].Duration, 8.96, 1e-9);
  EXPECT_FALSE(cut.Events()[2].Figures.SettlingTime.has_value());
  for (int j = 0; j < 100; ++j) cut.Feed(Sample(90, 85), TuningA);
  EXPECT_FALSE(cut.Events()[2].Figures.SettlingTime.has_value());

  // And stopped there the same.
  TEvaluator stopped;
  stopped.StartRun();
  for (int j = 0; j < 51 + 224; ++j) stopped.Feed(Sample(EarlyStepSetpoint(j), EarlyStepLevel(j)), TuningA);
  stopped.EndRun();
  EXPECT_FALSE(stopped.Events()[2].Figures.SettlingTime.has_value());
}

TEST(StepFiguresTest, ARunStoppedMidEventKeepsTheFiguresSoFar) {
  const double tau = 2;
  TEvaluator evaluator;
  StepRun(
      evaluator, 50, 70, [&](double t) { return 50 + 20 * (1 - std::exp(-t / tau)); }, 1.0);
  evaluator.EndRun();
  ASSERT_EQ(evaluator.Events().size(), 2u);
  const TEvent& step = evaluator.Events()[1];
  EXPECT_FALSE(step.Open);
  EXPECT_NEAR(step.Duration, 1.0, 1e-9);
  EXPECT_FALSE(step.Figures.RiseTime.has_value());  // t90 is τ ln 10, past the stop
  EXPECT_EQ(step.Figures.Overshoot, 0.0);
  EXPECT_FALSE(step.Figures.SettlingTime.has_value());
  EXPECT_FALSE(step.Figures.FinalError.has_value());  // shorter than 2 s
  const double integral = 20 * tau * (1 - std::exp(-1.0 / tau));
  EXPECT_GE(step.Figures.Iae, integral);
  EXPECT_LE(step.Figures.Iae, integral + 20 * Dt);

  const std::vector<TEvent> kept = evaluator.Events();
  EXPECT_THROW(evaluator.Feed(Sample(70, 60), TuningA), std::logic_error);
  evaluator.EndRun();
  ASSERT_EQ(evaluator.Events().size(), kept.size());
  EXPECT_EQ(evaluator.Events()[1].Figures, kept[1].Figures);
  EXPECT_NEAR(evaluator.Events()[1].Duration, 1.0, 1e-9);
}

TEST(StepFiguresTest, FinalErrorAveragesTheLastTwoSeconds) {
  TEvaluator evaluator;
  evaluator.StartRun();
  evaluator.Feed(Sample(50, 50), TuningA);
  for (int i = 0; i < 75; ++i) {  // 3 s off by 5, then 2 s off by 0.3
    evaluator.Feed(Sample(60, 55), TuningA);
  }
  for (int i = 0; i < 50; ++i) {
    evaluator.Feed(Sample(60, 59.7), TuningA);
  }
  EXPECT_NEAR(evaluator.Events()[1].Figures.FinalError.value(), 0.3, 1e-12);
  evaluator.Feed(Sample(60, 61.7), TuningA);
  EXPECT_NEAR(evaluator.Events()[1].Figures.FinalError.value(), 0.3 - 2.0 / 50, 1e-12);

  // An event cut short after 1.96 s has no final error.
  evaluator.StartRun();
  evaluator.Feed(Sample(50, 50), TuningA);
  for (int i = 0; i < 49; ++i) {
    evaluator.Feed(Sample(60, 59), TuningA);
  }
  EXPECT_FALSE(evaluator.Events()[1].Figures.FinalError.has_value());
  evaluator.Feed(Sample(60, 59), TuningA);
  EXPECT_NEAR(evaluator.Events()[1].Figures.FinalError.value(), 1, 1e-12);
}

TEST(OutputFiguresTest, TravelAndSaturationOnKnownOutputs) {
  enum class TLead { RunStart, Manual, Automatic };
  struct Case {
    const char* name;
    TLead lead;
    double outputBefore;
    std::vector<double> outputs;
    double travel;
    int saturatedRefreshes;
  };
  const Case cases[] = {
      {"setpoint step counts the jump at its start", TLead::Automatic, 10, {30, 100, 100, 60, 0, 0, 20}, 210, 4},
      {"run start has no output before", TLead::RunStart, 0, {0, 50, 100}, 100, 2},
      {"bumpless switch from manual", TLead::Manual, 40, {40, 40.5, 40.5}, 0.5, 0},
      {"bumped switch from manual", TLead::Manual, 0, {25, 25}, 25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEvaluator evaluator;
    evaluator.StartRun();
    double setpoint = 50;
    if (c.lead != TLead::RunStart) {
      evaluator.Feed(Sample(setpoint, 50, c.outputBefore, c.lead == TLead::Automatic), TuningA);
      setpoint = c.lead == TLead::Automatic ? 60 : setpoint;
    }
    for (double u : c.outputs) {
      evaluator.Feed(Sample(setpoint, 50, u), TuningA);
    }
    const TEventFigures& f = evaluator.Events().back().Figures;
    EXPECT_NEAR(f.OutputTravel, c.travel, 1e-9);
    EXPECT_NEAR(f.SaturatedTime, c.saturatedRefreshes * Dt, 1e-12);
  }
}

}  // namespace
}  // namespace vasorel
