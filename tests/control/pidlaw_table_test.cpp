#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "control/pidlaw.h"

namespace vasorel::test {
namespace {

struct LawStep {
  double sp, pv;
  double output;  // expected opening of the driven valve
  double errInt;  // expected integral carried to the next step
};

struct LawCase {
  std::string name;
  TPidOptions options;
  double kp, ki, kd;
  bool charge;
  TPidMemory memory;  // before the first step
  std::vector<LawStep> steps;
  double feedforward = 0;
};

void PrintTo(const LawCase& c, std::ostream* os) { *os << c.name; }

TPidOptions With(TAntiWindup antiWindup) {
  TPidOptions options;
  options.AntiWindup = antiWindup;
  return options;
}
TPidOptions WithFilter(double n) {
  TPidOptions options;
  options.FilterN = n;
  return options;
}
TPidOptions OnMeasurement() {
  TPidOptions options;
  options.DerivativeOnMeasurement = true;
  return options;
}
TPidOptions Weighted(double b) {
  TPidOptions options;
  options.SetpointWeight = b;
  return options;
}
TPidOptions WithFeedforward() {
  TPidOptions options;
  options.Feedforward = true;
  return options;
}
// The previous step ran in automatic with this integral, error and measurement.
TPidMemory Primed(double errInt, double errCurBak, double pvBak) {
  TPidMemory memory;
  memory.ErrInt = errInt;
  memory.ErrCurBak = errCurBak;
  memory.Primed = true;
  memory.PvBak = pvBak;
  return memory;
}

class PidLawTableTest : public testing::TestWithParam<LawCase> {};

TEST_P(PidLawTableTest, EachStepGivesTheHandComputedOutput) {
  const LawCase& c = GetParam();
  TPidMemory memory = c.memory;
  for (std::size_t k = 0; k < c.steps.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "step " << k + 1);
    const LawStep& step = c.steps[k];
    TPidInput input;
    input.Setpoint = step.sp;
    input.Measurement = step.pv;
    input.Kp = c.kp;
    input.Ki = c.ki;
    input.Kd = c.kd;
    input.ChargeDriven = c.charge;
    input.Feedforward = c.feedforward;
    const TPidResult result = PidLawStep(c.options, input, memory);
    EXPECT_NEAR(result.Output, step.output, 1e-9);
    EXPECT_NEAR(memory.ErrInt, step.errInt, 1e-9);
    const TPidContributions& parts = result.Contributions;
    EXPECT_NEAR(parts.P + parts.I + parts.D + parts.Feedforward, parts.Total, 1e-9);
    EXPECT_EQ(parts.Output, result.Output);
  }
}

// Kp 10, Ki 5: the error 10 saturates the inlet (P alone is 100), -5 closes it, 1 lets it go.
const std::vector<LawStep> ClampSteps{{60, 50, 100, 0.1}, {60, 50, 100, 0.2}, {50, 55, 0, 0.15}, {50, 49, 10.8, 0.16}};
// Conditional: the integral never moves while the sum is beyond a limit in the error's direction.
const std::vector<LawStep> ConditionalSteps{{60, 50, 100, 0}, {60, 50, 100, 0}, {50, 55, 0, 0}, {50, 49, 10.05, 0.01}};
// Back-calculation with Tt = TI/2 = Kp/(2·Ki) = 1 s: each step the integral gives back
// dt/Tt × (limited sum - sum) / Ki. 0.1 - 0.01·0.5/5; 0.199 - 0.01·0.995/5;
// 0.14701 + 0.01·49.26495/5; then 0.2455399 + 0.01 inside the range: 10 + 5·0.2555399.
const std::vector<LawStep> BackSteps{
    {60, 50, 100, 0.099}, {60, 50, 100, 0.19701}, {50, 55, 0, 0.2455399}, {50, 49, 11.2776995, 0.2555399}};

INSTANTIATE_TEST_SUITE_P(
    Cases, PidLawTableTest,
    testing::Values(
        LawCase{"ClampSaturationEnteredAndLeft", {}, 10, 5, 0, true, {}, ClampSteps},
        LawCase{"ConditionalSaturationEnteredAndLeft",
                With(TAntiWindup::Conditional),
                10,
                5,
                0,
                true,
                {},
                ConditionalSteps},
        LawCase{"BackCalculationSaturationEnteredAndLeft",
                With(TAntiWindup::BackCalculation),
                10,
                5,
                0,
                true,
                {},
                BackSteps},
        // With a derivative Tt = √(TI·TD) = √(Kd/Ki) = 2 s: 0.1 - 0.005·0.5/5 (the error is as before: D 0).
        LawCase{"BackCalculationTracksWithTheGeometricMean",
                With(TAntiWindup::BackCalculation),
                10,
                5,
                20,
                true,
                Primed(0, 10, 50),
                {{60, 50, 100, 0.0995}}},
        // The outlet: a positive error closes it; conditional integration still stops there.
        LawCase{"ConditionalOnTheOutlet",
                With(TAntiWindup::Conditional),
                10,
                5,
                0,
                false,
                {},
                {{60, 50, 0, 0}, {40, 50, 100, 0}, {50, 51, 10.05, -0.01}}},
        // Kp 2, Kd 0.1 from rest at 50: the error's derivative kicks a setpoint step of 10 (1000 %/s,
        // D 100); on the measurement the step gives P alone, then the level's rise of 0.1 gives D -1.
        LawCase{"SetpointStepKicksTheErrorsDerivative", {}, 2, 0, 0.1, true, Primed(0, 0, 50), {{60, 50, 100, 0.1}}},
        LawCase{"SetpointStepWithDerivativeOnMeasurement",
                OnMeasurement(),
                2,
                0,
                0.1,
                true,
                Primed(0, 0, 50),
                {{60, 50, 20, 0.1}, {60, 50.1, 18.8, 0.199}}},
        // The first automatic step has no previous measurement: no derivative at all.
        LawCase{"DerivativeOnMeasurementStartsWithout", OnMeasurement(), 2, 0, 0.1, true, {}, {{60, 50, 20, 0.1}}},
        // b 0.5, Kp 2, Ki 1 (TI 2 s), held at 50 with I 20: the setpoint's lag moves 0.01/2.01 of the
        // step 10, so e = 0.5·60 + 0.5·50.0497512 - 50 = 5.0248756 and the sum 2.01·e + 20 = 30.1
        // (unweighted: 40.1).
        LawCase{"SetpointWeightHalf",
                Weighted(0.5),
                2,
                1,
                0,
                true,
                [] {
                  TPidMemory memory = Primed(20, 0, 50);
                  memory.Weighting = true;
                  memory.SetpointLag = 50;
                  return memory;
                }(),
                {{60, 50, 30.1, 20.0502487562}}},
        LawCase{"SetpointWeightOne", {}, 2, 1, 0, true, Primed(20, 0, 50), {{60, 50, 40.1, 20.1}}},
        // Weighting switched on starts its lag at the setpoint: no bump.
        LawCase{"SetpointWeightSwitchedOn", Weighted(0.5), 2, 1, 0, true, Primed(20, 10, 50), {{60, 50, 40.1, 20.1}}},
        // N 10 with Kp 1, Kd 0.5: Tf = TD/N = 0.05 s; d = (0.05·d' + 0.01·rate)/0.06 after an error
        // step of 0.1 (rate 10): 1.6667, 1.3889, 1.1574, so the output is 0.1 + 0.5·d.
        LawCase{"FilterFirstSteps",
                WithFilter(10),
                1,
                0,
                0.5,
                true,
                Primed(0, 0, 50),
                {{50.1, 50, 0.1 + 0.5 / 0.6, 0.001},
                 {50.1, 50, 0.1 + 0.5 * 5.0 / 6 / 0.6, 0.002},
                 {50.1, 50, 0.1 + 0.5 * 25.0 / 36 / 0.6, 0.003}}},
        LawCase{"UnfilteredDerivative", {}, 1, 0, 0.5, true, Primed(0, 0, 50), {{50.1, 50, 5.1, 0.001}}},
        // The feedforward switched on while the integral holds the load: the integral takes it over.
        LawCase{"FeedforwardSwitchedOnInAutomatic",
                WithFeedforward(),
                2,
                1,
                0,
                true,
                Primed(30, 0, 50),
                {{50, 50, 30, 50}, {50, 50, 30, 50}},
                -20},
        // Entering automatic: the feedforward acts at once.
        LawCase{"FeedforwardFromManual", WithFeedforward(), 2, 1, 0, true, {.ErrInt = 30}, {{50, 50, 10, 30}}, -20},
        LawCase{"FeedforwardOnTheOutlet", WithFeedforward(), 2, 1, 0, false, {.ErrInt = -30}, {{50, 50, 50, -30}}, 20},
        LawCase{"FeedforwardOnTheOutletSwitchedOn",
                WithFeedforward(),
                2,
                1,
                0,
                false,
                Primed(-30, 0, 50),
                {{50, 50, 30, -10}},
                20}),
    [](const testing::TestParamInfo<LawCase>& info) { return info.param.name; });

TEST(PidLawTableTest, SwitchingTheFeedforwardOffHandsItsValueBackToTheIntegral) {
  TPidMemory memory = Primed(50, 0, 50);
  memory.FeedforwardOn = true;
  memory.FeedforwardBak = -20;
  TPidInput input;
  input.Setpoint = input.Measurement = 50;
  input.Kp = 2;
  input.Ki = 1;
  input.Feedforward = -20;
  EXPECT_DOUBLE_EQ(PidLawStep(WithFeedforward(), input, memory).Output, 30);
  EXPECT_DOUBLE_EQ(PidLawStep(TPidOptions{}, input, memory).Output, 30);
  EXPECT_DOUBLE_EQ(memory.ErrInt, 30);
}

struct FlowCase {
  std::string name;
  TFlowBalance flows;
  double change, balancing;
  bool inRange;
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class BalanceFeedforwardTest : public testing::TestWithParam<FlowCase> {};

TEST_P(BalanceFeedforwardTest, GivesTheDrivenValvesBalancingChange) {
  const FlowCase& c = GetParam();
  const TFeedforward result = BalanceFeedforward(c.flows);
  EXPECT_NEAR(result.Change, c.change, 1e-9);
  EXPECT_NEAR(result.Balancing, c.balancing, 1e-9);
  EXPECT_EQ(result.InRange, c.inRange);
}

// Flows in m³/s: capacities 0.1 (constant) or 0.05 (gravity at the present level).
INSTANTIATE_TEST_SUITE_P(
    Cases, BalanceFeedforwardTest,
    testing::Values(FlowCase{"InletAgainstV3", {true, 0.1, 0.1, 0.03, 0.02, 0}, -20, 10, true},
                    FlowCase{"InletAgainstV4", {true, 0.1, 0.1, 0.03, 0, 0.01}, 10, 40, true},
                    FlowCase{"InletCannotCloseBelowZero", {true, 0.1, 0.1, 0.01, 0.025, 0}, -25, -15, false},
                    FlowCase{"InletCannotOpenBeyondFull", {true, 0.1, 0.1, 0.08, 0, 0.025}, 25, 105, false},
                    FlowCase{"OutletConstantAgainstV3", {false, 0.1, 0.1, 0.03, 0.02, 0}, 20, 50, true},
                    FlowCase{"OutletGravityAgainstV3", {false, 0.1, 0.05, 0.03, 0.02, 0}, 40, 100, true},
                    FlowCase{"OutletGravityTooSmall", {false, 0.1, 0.05, 0.03, 0.025, 0}, 50, 110, false},
                    FlowCase{"OutletGravityAgainstV4", {false, 0.1, 0.05, 0.03, 0, 0.01}, -20, 40, true},
                    FlowCase{"ChangeLimitedToTheValvesRange", {false, 0.1, 0.01, 0, 0.02, 0}, 100, 200, false},
                    FlowCase{"EmptyGravityOutletBalancesNothing", {false, 0.1, 0, 0, 0.02, 0}, 0, 0, false},
                    FlowCase{"EmptyGravityOutletWithoutDisturbance", {false, 0.1, 0, 0, 0, 0}, 0, 0, true}),
    [](const testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

struct OptionsCase {
  std::string name;
  TPidOptions options;
  std::string text;
  std::string error;  // empty: accepted
};

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class PidOptionsTextTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(PidOptionsTextTest, NamesWhatDiffersFromTheDefaultsAndRefusesBadValues) {
  const OptionsCase& c = GetParam();
  EXPECT_EQ(PidOptionsText(c.options), c.text);
  EXPECT_EQ(PidOptionsError(c.options), c.error);
}

const std::string BadN = "El filtro derivativo N debe ser 0 (sin filtro) o estar entre 2 y 50.";
const std::string BadB = "El peso de consigna b debe estar entre 0 y 1.";

INSTANTIATE_TEST_SUITE_P(
    Cases, PidOptionsTextTest,
    testing::Values(
        OptionsCase{"Defaults", {}, "", ""}, OptionsCase{"Conditional", With(TAntiWindup::Conditional), "aw=cond", ""},
        OptionsCase{"BackCalculation", With(TAntiWindup::BackCalculation), "aw=retro", ""},
        OptionsCase{
            "Everything", {TAntiWindup::Conditional, 10, true, 0.5, true, true}, "aw=cond N=10 dm b=0.5 ss ff", ""},
        OptionsCase{"Edges", {TAntiWindup::Clamp, 2, false, 0, false, false}, "N=2 b=0", ""},
        OptionsCase{"FractionalN", {TAntiWindup::Clamp, 12.5, false, 1, false, false}, "N=12.5", ""},
        OptionsCase{"NBelowTwo", WithFilter(1.5), "N=1.5", BadN},
        OptionsCase{"NAboveFifty", WithFilter(51), "N=51", BadN},
        OptionsCase{"NNegative", WithFilter(-10), "N=-10", BadN},
        OptionsCase{"NNotANumber", WithFilter(std::numeric_limits<double>::quiet_NaN()), "N=nan", BadN},
        OptionsCase{"BNegative", Weighted(-0.1), "b=-0.1", BadB},
        OptionsCase{"BAboveOne", Weighted(1.5), "b=1.5", BadB},
        OptionsCase{"UnknownAntiWindup", With(static_cast<TAntiWindup>(7)), "", "El método anti-windup no es válido."}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vasorel::test
