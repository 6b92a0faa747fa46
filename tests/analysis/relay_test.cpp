#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "analysis/relay.h"

namespace vasorel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(RelayCheckTest, NewestThreeCyclesMustAgreeWithinFivePercentOfTheirMean) {
  struct Case {
    const char* what;
    std::vector<TRelayCycle> cycles;
    double d;
    TRelayCheck status;
  };
  const Case cases[] = {
      {"agreeing", {{10, 52, 48}, {10.2, 52.1, 48}, {9.9, 51.9, 47.9}}, 10, TRelayCheck::Ready},
      {"one period 4 % off", {{10, 52, 48}, {10, 52, 48}, {10.4, 52, 48}}, 10, TRelayCheck::Ready},
      {"one period 6 % off", {{10, 52, 48}, {10, 52, 48}, {10.6, 52, 48}}, 10, TRelayCheck::PeriodsDisagree},
      {"one swing 6 % off", {{10, 52, 48}, {10, 52.24, 48}, {10, 52, 48}}, 10, TRelayCheck::AmplitudesDisagree},
      {"swing growing 3 % a cycle",
       {{10, 52, 48}, {10, 52.06, 47.94}, {10, 52.12, 47.88}},
       10,
       TRelayCheck::AmplitudesDisagree},
      {"periods growing 3 % a cycle", {{10, 52, 48}, {10.3, 52, 48}, {10.6, 52, 48}}, 10, TRelayCheck::PeriodsDisagree},
      {"older cycles do not count",
       {{30, 60, 40}, {5, 51, 49}, {10, 52, 48}, {10, 52, 48}, {10, 52, 48}},
       10,
       TRelayCheck::Ready},
      {"only the newest count",
       {{10, 52, 48}, {10, 52, 48}, {10, 52, 48}, {12, 52, 48}},
       10,
       TRelayCheck::PeriodsDisagree},
      {"two cycles", {{10, 52, 48}, {10, 52, 48}}, 10, TRelayCheck::TooFewCycles},
      {"no cycles", {}, 10, TRelayCheck::TooFewCycles},
      {"d zero", {{10, 52, 48}, {10, 52, 48}, {10, 52, 48}}, 0, TRelayCheck::BadRelay},
      {"d negative", {{10, 52, 48}, {10, 52, 48}, {10, 52, 48}}, -5, TRelayCheck::BadRelay},
      {"d NaN", {{10, 52, 48}, {10, 52, 48}, {10, 52, 48}}, NaN, TRelayCheck::BadRelay},
      {"period zero", {{10, 52, 48}, {0, 52, 48}, {10, 52, 48}}, 10, TRelayCheck::BadCycle},
      {"period NaN", {{10, 52, 48}, {10, 52, 48}, {NaN, 52, 48}}, 10, TRelayCheck::BadCycle},
      {"high below low", {{10, 48, 52}, {10, 52, 48}, {10, 52, 48}}, 10, TRelayCheck::BadCycle},
      {"level infinite",
       {{10, 52, 48}, {10, std::numeric_limits<double>::infinity(), 48}, {10, 52, 48}},
       10,
       TRelayCheck::BadCycle},
      {"flat level", {{10, 50, 50}, {10, 50, 50}, {10, 50, 50}}, 10, TRelayCheck::NoOscillation},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckRelay(c.cycles, c.d), c.status) << c.what;
    EXPECT_EQ(RelayResult(c.cycles, c.d).has_value(), c.status == TRelayCheck::Ready) << c.what;
    EXPECT_EQ(RelayCheckMessage(c.status).empty(), c.status == TRelayCheck::Ready) << c.what;
  }
}

TEST(RelayResultTest, FiguresComeFromTheNewestThreeCycles) {
  const std::vector<TRelayCycle> cycles = {{20, 70, 30}, {10, 52, 48}, {10.2, 52.1, 48.0}, {9.9, 51.9, 47.9}};
  const auto result = RelayResult(cycles, 10);
  ASSERT_TRUE(result.has_value());
  EXPECT_DOUBLE_EQ(result->Amplitude, (52.1 - 47.9) / 2);  // over the three, not per cycle
  EXPECT_DOUBLE_EQ(result->Ku, 4 * 10 / (std::numbers::pi * 2.1));
  EXPECT_DOUBLE_EQ(result->Pu, (10 + 10.2 + 9.9) / 3);
  EXPECT_DOUBLE_EQ(result->D, 10);
  EXPECT_EQ(result->Cycles, 4);
  EXPECT_DOUBLE_EQ(DescribingFunctionKu(10, 2.1), result->Ku);
}

// An integrator k·e^(−θs)/s under a relay u0 ± d with hysteresis h on the error, simulated finely.
// Cycles are recorded from one rising switch of the relay output to the next, as the control step does.
std::vector<TRelayCycle> SimulateIntegratorRelay(double k, double theta, double d, double h, int cycles) {
  constexpr double Dt = 1e-4;
  const auto delaySteps = static_cast<std::size_t>(std::lround(theta / Dt));
  std::vector<double> line(delaySteps, -d);  // the output θ ago; the relay starts low
  std::size_t head = 0;
  double out = -d;
  double level = 0;  // deviation from the setpoint
  double high = 0;
  double low = 0;
  long lastRise = -1;
  std::vector<TRelayCycle> recorded;
  for (long step = 0; static_cast<int>(recorded.size()) < cycles; ++step) {
    const double e = -level;
    if (e > h && out < 0) {
      out = d;
      if (lastRise >= 0) recorded.push_back({(step - lastRise) * Dt, high, low});
      lastRise = step;
      high = low = level;
    } else if (e < -h && out > 0) {
      out = -d;
    }
    const double applied = line.empty() ? out : line[head];
    if (!line.empty()) {
      line[head] = out;
      head = (head + 1) % line.size();
    }
    level += k * applied * Dt;
    high = std::max(high, level);
    low = std::min(low, level);
  }
  return recorded;
}

TEST(RelayResultTest, IntegratorWithDelayGivesTheTriangleWaveClosedForm) {
  // The output turns θ after each switch, so the level is a triangle of slope k·d: it overshoots the
  // switching point h by k·d·θ, giving a = h + k·d·θ and a period 4θ + 4h/(k·d).
  struct Case {
    double k, theta, d, h;
  };
  const Case cases[] = {{0.1, 2, 10, 0}, {0.1, 0.5, 5, 0.2}, {0.05, 4, 20, 0.5}};
  for (const Case& c : cases) {
    const auto cycles = SimulateIntegratorRelay(c.k, c.theta, c.d, c.h, 5);
    const auto result = RelayResult(cycles, c.d);
    ASSERT_TRUE(result.has_value()) << c.theta;
    const double a = c.h + c.k * c.d * c.theta;
    EXPECT_NEAR(result->Amplitude, a, 1e-3 * a);
    EXPECT_NEAR(result->Pu, 4 * c.theta + 4 * c.h / (c.k * c.d), 1e-3 * c.theta);
    EXPECT_NEAR(result->Ku, 4 * c.d / (std::numbers::pi * a), 1e-3 * result->Ku);
  }
}

TEST(RelayResultTest, IdealRelayUnderestimatesTheTrueUltimateGainOfAnIntegrator) {
  // Without hysteresis Ku = 4/(π k θ); the true ultimate gain of k·e^(−θs)/s is π/(2kθ) at period 4θ.
  // The describing function takes the triangle for a sine: its Ku is 8/π² ≈ 0.81 of the true one,
  // while Pu is exact.
  const double k = 0.1;
  const double theta = 2;
  const auto result = RelayResult(SimulateIntegratorRelay(k, theta, 10, 0, 4), 10);
  ASSERT_TRUE(result.has_value());
  EXPECT_NEAR(result->Ku, 4 / (std::numbers::pi * k * theta), 1e-3 * result->Ku);
  const double trueKu = std::numbers::pi / (2 * k * theta);
  EXPECT_NEAR(result->Ku / trueKu, 8 / (std::numbers::pi * std::numbers::pi), 1e-3);
  EXPECT_NEAR(result->Pu, 4 * theta, 1e-3);
}

}  // namespace
}  // namespace vasorel
