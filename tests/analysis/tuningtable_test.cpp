/*
 * Checks the controller tuning rules and the table that gathers them, from relay results or a
 * process model to gains and whole milliseconds. The rules are compared with reference controllers
 * by frequency response, with closed forms and with published figures. The table tests then check
 * the order of the rows, their faults, the default closed-loop time constant and the rounding.
 * Relay data and model feed separate groups of rows, so several tests give just one of them, or
 * spoil one, and expect the other group to be unaffected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>

#include "analysis/tuningtable.h"
#include "control/flowloop.h"

namespace vasorel {
namespace {

using Complex = std::complex<double>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
// For an ideal PID the real part of the response is Kp, and the imaginary part at two frequencies
// settles Ti and Td, so agreement at these four points leaves no room for another tuning.
constexpr double Frequencies[] = {0.01, 0.3, 2, 15};  // rad/s

// Response of the ideal form, Kp·(1 + 1/(Ti·s) + Td·s). A Ti of 0 stands for no integral action
// and drops that term instead of dividing by zero.
Complex Parallel(const TPidSettings& p, Complex s) {
  return p.Kp * (1.0 + (p.Ti > 0 ? 1.0 / (p.Ti * s) : 0.0) + p.Td * s);
}

// Takes the reference as any callable from s to a complex value. The tolerance is relative to the
// expected response, because the integral term makes it far larger at 0.01 rad/s than in the
// middle of the range.
void ExpectSameController(const TPidSettings& settings, auto reference, const char* what) {
  for (const double w : Frequencies) {
    const Complex s(0, w);
    const Complex expected = reference(s);
    EXPECT_LT(std::abs(Parallel(settings, s) - expected), 1e-9 * std::abs(expected)) << what << " at " << w;
  }
}

TEST(SeriesToParallelTest, GivesTheSameControllerInTheIdealForm) {
  struct Case {
    double kc, tauI, tauD;
    TPidSettings parallel;
  };
  const Case cases[] = {
      {2, 10, 2.5, {2.5, 12.5, 2}},  // 2·(1 + 0.25), 10 + 2.5, 25/12.5
      {4, 10, 0.5 / 3, {4 * (1 + 1.0 / 60), 10 + 1.0 / 6, (10.0 / 6) / (10 + 1.0 / 6)}},
      {1.5, 8, 0, {1.5, 8, 0}},  // no derivative: nothing to convert
  };
  for (const Case& c : cases) {
    // Multiplying out (1 + 1/(τI·s))·(1 + τD·s) gives the constant 1 + τD/τI, which scales the
    // gain. Dividing the other terms by it leaves Ti = τI + τD and Td = τI·τD/(τI + τD).
    const TPidSettings p = SeriesToParallel(c.kc, c.tauI, c.tauD);
    EXPECT_DOUBLE_EQ(p.Kp, c.parallel.Kp) << c.kc;
    EXPECT_DOUBLE_EQ(p.Ti, c.parallel.Ti) << c.kc;
    EXPECT_DOUBLE_EQ(p.Td, c.parallel.Td) << c.kc;
    // The figures above could share a slip with the rule, so the result is also held against the
    // series form itself.
    ExpectSameController(
        p, [&](Complex s) { return c.kc * (1.0 + 1.0 / (c.tauI * s)) * (1.0 + c.tauD * s); }, "series");
  }
}

// The IMC controller q/(1 − G̃q) for the model the rule assumes. PI: e^(−θs) ≈ 1 − θs; PID: the Padé
// (1 − θs/2)/(1 + θs/2), whose denominator joins the invertible part. For an integrator the filter
// (γs + 1)/(τc s + 1)² takes γ so that 1 − G̃q has a double zero at s = 0 (no offset under a load).
Complex ImcController(const TProcessModel& m, TControllerKind kind, double tauC, Complex s) {
  // The rules work on the size of the gain, so a process with negative gain is compared through
  // its absolute value.
  const double k = std::abs(m.Gain);
  const double theta = m.Theta;
  const bool pade = kind == TControllerKind::PID;
  const Complex delay = pade ? (1.0 - theta * s / 2.0) / (1.0 + theta * s / 2.0) : 1.0 - theta * s;
  Complex model;
  Complex q;
  if (m.Kind == TModelKind::Fopdt) {
    model = k * delay / (m.Tau * s + 1.0);
    // Here 1 − model·q comes to (τc + θ)s/(τc·s + 1) for the PI, so the controller is (τs +
    // 1)/(k(τc + θ)s): Kp = τ/(k(τc + θ)) and Ti = τ. The PID has θ/2 in place of θ in that sum
    // and the extra factor 1 + θs/2.
    q = (m.Tau * s + 1.0) / (k * (tauC * s + 1.0)) * (pade ? 1.0 + theta * s / 2.0 : Complex(1));
  } else {
    // For the PI, the s terms of (τc·s + 1)² − (1 − θs)(γs + 1) cancel only if γ = 2τc + θ. What
    // is left is (τc + θ)²s², so Kp = γ/(k(τc + θ)²) and Ti = γ. With the Padé form θ/2 takes the
    // place of θ.
    const double gamma = 2 * tauC + (pade ? theta / 2 : theta);
    model = k * delay / s;
    q = s * (gamma * s + 1.0) / (k * (tauC * s + 1.0) * (tauC * s + 1.0)) * (pade ? 1.0 + theta * s / 2.0 : Complex(1));
  }
  return q / (1.0 - model * q);
}

TEST(ImcRulesTest, AreTheImcControllerOfTheirModelExactly) {
  struct Case {
    TProcessModel model;
    double tauC;
  };
  // The lag is 0 in the integrating models, whose formulas do not use it. In the third case the
  // delay nearly equals the lag, where a slip in the delay terms would show most.
  const Case cases[] = {
      {{TModelKind::Fopdt, 2, 10, 1}, 1.5},
      {{TModelKind::Fopdt, -0.9, 14, 0.05}, 2},  // the outlet: the rule takes |K|
      {{TModelKind::Fopdt, 5, 4, 3}, 3},
      {{TModelKind::Integrating, 0.1, 0, 0.5}, 2},
      {{TModelKind::Integrating, -0.1, 0, 4}, 4},
  };
  for (const Case& c : cases) {
    for (const TControllerKind kind : {TControllerKind::PI, TControllerKind::PID}) {
      ExpectSameController(
          ImcSettings(kind, c.model, c.tauC), [&](Complex s) { return ImcController(c.model, kind, c.tauC, s); },
          kind == TControllerKind::PI ? "PI" : "PID");
    }
  }
}

TEST(ImcRulesTest, SeborgExerciseTwelveSix) {
  // Seborg, Edgar, Mellichamp & Doyle, Process Dynamics and Control, Exercise 12.6: K = 5, τ = 4, θ = 3,
  // τc = θ, by Table 12.1. PI: Kc = 4/(5·6), τI = 4. PID: Kc = 5.5/(5·4.5), τI = 5.5, τD = 12/11.
  const TProcessModel model{TModelKind::Fopdt, 5, 4, 3};
  const TPidSettings pi = ImcSettings(TControllerKind::PI, model, 3);
  EXPECT_DOUBLE_EQ(pi.Kp, 4.0 / 30);
  EXPECT_DOUBLE_EQ(pi.Ti, 4);
  EXPECT_EQ(pi.Td, 0);
  // Half the delay joins the lag, 4 + 1.5 = 5.5, and the closed-loop constant, 3 + 1.5 = 4.5,
  // which gives 5.5/(5·4.5) = 5.5/22.5.
  const TPidSettings pid = ImcSettings(TControllerKind::PID, model, 3);
  EXPECT_DOUBLE_EQ(pid.Kp, 5.5 / 22.5);
  EXPECT_DOUBLE_EQ(pid.Ti, 5.5);
  EXPECT_DOUBLE_EQ(pid.Td, 12.0 / 11);
}

TEST(SimcRulesTest, FollowTheClosedForms) {
  struct Case {
    // The pi figures serve twice: as the expected PI row and, together with seriesTd, as the
    // series controller that the PID row has to equal.
    const char* what;
    TProcessModel model;
    double tauC;
    TPidSettings pi;
    double seriesTd;
  };
  // For a lag Kp = τ/(|K|(τc + θ)) and Ti = min(τ, 4(τc + θ)). Without delay that is 14/(1.4·2) =
  // 5 and min(14, 8) = 8. An integrator has Kp = 1/(|K|(τc + θ)) = 1/(0.1·2.5) = 4, and Ti is
  // 4·2.5 = 10.
  const Case cases[] = {
      // τ1 = 10 > 4(τc + θ) = 8: the integral time is cut to 8.
      {"lag-dominant", {TModelKind::Fopdt, 2, 10, 1}, 1, {10.0 / 4, 8, 0}, 1.0 / 3},
      {"short lag keeps τI = τ1", {TModelKind::Fopdt, 1, 2, 1}, 1, {1, 2, 0}, 1.0 / 3},
      {"outlet: |K|", {TModelKind::Fopdt, -2, 10, 1}, 1, {10.0 / 4, 8, 0}, 1.0 / 3},
      {"no delay: no derivative", {TModelKind::Fopdt, 1.4, 14, 0}, 2, {5, 8, 0}, 0},
      {"integrator", {TModelKind::Integrating, 0.1, 0, 0.5}, 2, {4, 10, 0}, 0.5 / 3},
      {"integrator on the outlet", {TModelKind::Integrating, -0.1, 0, 0.5}, 2, {4, 10, 0}, 0.5 / 3},
  };
  for (const Case& c : cases) {
    const TPidSettings pi = SimcSettings(TControllerKind::PI, c.model, c.tauC);
    EXPECT_DOUBLE_EQ(pi.Kp, c.pi.Kp) << c.what;
    EXPECT_DOUBLE_EQ(pi.Ti, c.pi.Ti) << c.what;
    EXPECT_EQ(pi.Td, 0) << c.what;
    // The PID row is the same series controller with τD = θ/3, in the ideal form.
    const TPidSettings pid = SimcSettings(TControllerKind::PID, c.model, c.tauC);
    ExpectSameController(
        pid, [&](Complex s) { return c.pi.Kp * (1.0 + 1.0 / (c.pi.Ti * s)) * (1.0 + c.seriesTd * s); }, c.what);
  }
}

TEST(SimcRulesTest, IntegratingRuleIsTheLimitOfTheLagRule) {
  // k'e^(−θs)/s is k·e^(−θs)/(τ1 s + 1) with k = k'·τ1 as τ1 grows (Skogestad 2003).
  const TProcessModel integrator{TModelKind::Integrating, 0.1, 0, 0.8};
  // With τ = 10⁹ the gain is 10⁸, so Kp = 10⁹/(10⁸·3.3) equals the integrator's 1/(0.1·3.3), and
  // the integral time is cut to 4·3.3 = 13.2 in both.
  const TProcessModel longLag{TModelKind::Fopdt, 0.1 * 1e9, 1e9, 0.8};
  for (const TControllerKind kind : {TControllerKind::PI, TControllerKind::PID}) {
    const TPidSettings a = SimcSettings(kind, integrator, 2.5);
    const TPidSettings b = SimcSettings(kind, longLag, 2.5);
    EXPECT_NEAR(a.Kp, b.Kp, 1e-9 * a.Kp);
    EXPECT_NEAR(a.Ti, b.Ti, 1e-9 * a.Ti);
    // An absolute tolerance, because a relative one would shrink to 0 for the PI, whose Td is 0.
    EXPECT_NEAR(a.Td, b.Td, 1e-9);
  }
}

TEST(TuningRulesTest, IntegratorWithDelayAsSkogestadComparesThem) {
  // Skogestad (2003) compares the rules on k'e^(−θs)/s, whose true Ku = π/(2k'θ) and Pu = 4θ:
  // Ziegler-Nichols PI Kc ≈ 0.71/(k'θ) (τI 3.32θ with the calculator's 0.83), Tyreus-Luyben
  // 0.49/(k'θ) and 8.8θ, SIMC with τc = θ 0.5/(k'θ) and 8θ. Here k' = 0.1 %/s per %, θ = 2 s.
  const double k = 0.1;
  const double theta = 2;
  TTuningInputs inputs;
  // Ku = π/0.4 = 7.854 and Pu = 8 s. Ziegler-Nichols then gives 0.45·7.854 = 3.534, which times
  // k'θ = 0.2 is 0.707, and 0.83·8 s = 6640 ms.
  inputs.Relay = TRelayResult{std::numbers::pi / (2 * k * theta), 4 * theta, 0, 10, 3};
  inputs.Model = TProcessModel{TModelKind::Integrating, k, 0, theta};
  const auto rows = TuningTable(inputs);  // τc defaults to max(θ, 2 s) = θ
  const auto& zn = rows[static_cast<std::size_t>(TTuningRule::ZieglerNicholsPI)];
  const auto& tl = rows[static_cast<std::size_t>(TTuningRule::TyreusLuybenPI)];
  const auto& simc = rows[static_cast<std::size_t>(TTuningRule::SimcPI)];
  EXPECT_NEAR(zn.Tuning.Kp * k * theta, 0.707, 1e-3);
  EXPECT_EQ(zn.Tuning.TI, 6640u);  // 3.32θ
  EXPECT_NEAR(tl.Tuning.Kp * k * theta, 0.491, 1e-3);
  EXPECT_EQ(tl.Tuning.TI, 17600u);  // 8.8θ
  // τc + θ = 4, so Kp = 1/(0.1·4) = 2.5 and, times 0.2, 0.5; the integral time is 4·4 s = 16000
  // ms.
  EXPECT_DOUBLE_EQ(simc.Tuning.Kp * k * theta, 0.5);
  EXPECT_EQ(simc.Tuning.TI, 16000u);  // 8θ
}

// Indexing by the enumerator holds only while the rows follow the order of TTuningRule, which the
// next test checks. The reference points into the array passed in, so callers that pass a
// temporary table copy what they need within the same statement.
const TTuningRow& Row(const std::array<TTuningRow, TuningRuleCount>& rows, TTuningRule rule) {
  return rows[static_cast<std::size_t>(rule)];
}

TEST(TuningTableTest, RowsInOrderAndOnlyTheInitialOneWithoutData) {
  const char* names[] = {"Inicial",          "Ziegler-Nichols PI", "Ziegler-Nichols PID",
                         "Tyreus-Luyben PI", "Tyreus-Luyben PID",  "SIMC PI",
                         "SIMC PID",         "IMC/lambda PI",      "IMC/lambda PID"};
  const auto rows = TuningTable({});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Rule, static_cast<TTuningRule>(i));
    EXPECT_EQ(rows[i].Name, names[i]);
    // Row 0 needs no data, rows 1 to 4 need a relay result and rows 5 to 8 a model.
    const TRowFault expected = i == 0 ? TRowFault::None : i <= 4 ? TRowFault::NoRelay : TRowFault::NoModel;
    EXPECT_EQ(rows[i].Fault, expected) << names[i];
    // A row has a message exactly when it is unavailable.
    EXPECT_EQ(RowFaultMessage(rows[i].Fault).empty(), rows[i].Available()) << names[i];
  }
  EXPECT_EQ(rows[0].Tuning.Kp, DefaultTuning.Kp);
  EXPECT_EQ(rows[0].Tuning.TI, DefaultTuning.TI);
  EXPECT_EQ(rows[0].Tuning.TD, DefaultTuning.TD);
}

TEST(TuningTableTest, RelayRowsUseTheCalculatorsConstants) {
  TTuningInputs inputs;
  inputs.Relay = TRelayResult{10, 1.0, 1.27, 10, 5};
  const auto rows = TuningTable(inputs);
  for (const auto& [rule, zn] : {std::pair{TTuningRule::ZieglerNicholsPI, TZnRule::PI},
                                 std::pair{TTuningRule::ZieglerNicholsPID, TZnRule::PID}}) {
    // The calculator takes Pu in milliseconds and the relay result holds it in seconds, hence 1000
    // against 1.0. Equality is exact, so the table may not keep slightly different constants.
    const TZnResult calculator = ZieglerNichols(zn, 10, 1000);
    ASSERT_TRUE(Row(rows, rule).Available());
    EXPECT_EQ(Row(rows, rule).Tuning.Kp, calculator.Tuning.Kp);
    EXPECT_EQ(Row(rows, rule).Tuning.TI, calculator.Tuning.TI);
    EXPECT_EQ(Row(rows, rule).Tuning.TD, calculator.Tuning.TD);
  }
  // Ku = 10 gives 0.588·10 = 5.88, and Pu = 1000 ms gives Pu/2 = 500 and Pu/8 = 125.
  EXPECT_DOUBLE_EQ(Row(rows, TTuningRule::ZieglerNicholsPID).Tuning.Kp, 5.88);
  EXPECT_EQ(Row(rows, TTuningRule::ZieglerNicholsPID).Tuning.TI, 500u);
  EXPECT_EQ(Row(rows, TTuningRule::ZieglerNicholsPID).Tuning.TD, 125u);
  const TTuning tlPi = Row(rows, TTuningRule::TyreusLuybenPI).Tuning;
  EXPECT_DOUBLE_EQ(tlPi.Kp, 10 / 3.2);
  // Both Tyreus-Luyben rows use 2.2·Pu, that is 2200 ms.
  EXPECT_EQ(tlPi.TI, 2200u);
  EXPECT_EQ(tlPi.TD, 0u);
  const TTuning tlPid = Row(rows, TTuningRule::TyreusLuybenPID).Tuning;
  EXPECT_DOUBLE_EQ(tlPid.Kp, 10 / 2.2);
  EXPECT_EQ(tlPid.TI, 2200u);
  EXPECT_EQ(tlPid.TD, 159u);  // 1000/6.3 = 158.73
  EXPECT_EQ(Row(rows, TTuningRule::SimcPI).Fault, TRowFault::NoModel);
}

TEST(TuningTableTest, ModelRowsInThePanelsUnits) {
  TTuningInputs inputs;
  inputs.Model = TProcessModel{TModelKind::Integrating, -0.1, 0, 0.5};  // the outlet; τc = 2 s
  const auto rows = TuningTable(inputs);
  struct Case {
    TTuningRule rule;
    double kp;
    std::uint32_t ti, td;
  };
  // SIMC's PID adds θ/3 = 1/6 to the integral time: 10.1667 s rounds to 10167 ms, and
  // (10/6)/10.1667 = 0.1639 s to 164. For the IMC PID γ = 4 + 0.25 = 4.25; with the factor 1 +
  // 0.25s the sum is 4.5 s and the product 1.0625, so the derivative is 0.2361 s, or 236 ms.
  const Case cases[] = {
      {TTuningRule::SimcPI, 4, 10000, 0},                           // 1/(0.1·2.5), 4·2.5
      {TTuningRule::SimcPID, 4 * (1 + 1.0 / 60), 10167, 164},       // series 4, 10, 1/6
      {TTuningRule::ImcPI, 4.5 / 0.625, 4500, 0},                   // 4.5/(0.1·2.5²), 2·2 + 0.5
      {TTuningRule::ImcPID, 4.5 / (0.1 * 2.25 * 2.25), 4500, 236},  // τD = (1 + 0.0625)/4.5
  };
  for (const Case& c : cases) {
    const TTuningRow& row = Row(rows, c.rule);
    ASSERT_TRUE(row.Available()) << row.Name;
    EXPECT_NEAR(row.Tuning.Kp, c.kp, 1e-12 * c.kp) << row.Name;
    EXPECT_EQ(row.Tuning.TI, c.ti) << row.Name;
    EXPECT_EQ(row.Tuning.TD, c.td) << row.Name;
  }
  EXPECT_EQ(Row(rows, TTuningRule::TyreusLuybenPI).Fault, TRowFault::NoRelay);
}

TEST(TuningTableTest, ClosedLoopTimeConstantDefaultsToTheDelayOrTwoSeconds) {
  // Each pair is a delay and the τc expected for it; the floor of 2 s gives way only to a longer
  // delay.
  const double cases[][2] = {{0, 2}, {0.5, 2}, {2, 2}, {3, 3}, {9.5, 9.5}};
  for (const auto& c : cases) {
    const TProcessModel model{TModelKind::Fopdt, 1.4, 14, c[0]};
    EXPECT_EQ(DefaultTauC(model), c[1]) << c[0];
    TTuningInputs implicit;
    implicit.Model = model;
    // Naming the default value must give the same row as leaving τc out.
    TTuningInputs explicitTauC = implicit;
    explicitTauC.TauC = c[1];
    const TTuning a = Row(TuningTable(implicit), TTuningRule::SimcPI).Tuning;
    const TTuning b = Row(TuningTable(explicitTauC), TTuningRule::SimcPI).Tuning;
    EXPECT_EQ(a.Kp, b.Kp) << c[0];
    EXPECT_EQ(a.TI, b.TI) << c[0];
  }
  // With no model there is no delay to compare, and the floor itself is the answer.
  EXPECT_EQ(DefaultTauC(std::nullopt), 2);
  TTuningInputs slower;
  slower.Model = TProcessModel{TModelKind::Fopdt, 1.4, 14, 0};
  slower.TauC = 8;
  // A τc that is given replaces the default even without a delay: 14/(1.4·8) = 1.25, where the
  // default of 2 would give 5.
  EXPECT_DOUBLE_EQ(Row(TuningTable(slower), TTuningRule::SimcPI).Tuning.Kp, 14 / (1.4 * 8));
}

// The flow loop's table: FC's own starting tuning first, and a default τc whose floor is the fast
// flow's (its process answers in tenths of a second), still the delay where that is longer.
TEST(TuningTableTest, TheFlowLoopsTableStartsFromFcsTuningAndItsOwnFloorOfTauC) {
  TTuningInputs flow;
  flow.Initial = DefaultFlowTuning;
  flow.MinTauC = MinFlowDefaultTauC;
  const TTuningRow first = TuningTable(flow)[0];
  EXPECT_TRUE(first.Available());
  EXPECT_EQ(first.Tuning.Kp, DefaultFlowTuning.Kp);
  EXPECT_EQ(first.Tuning.TI, DefaultFlowTuning.TI);
  EXPECT_EQ(first.Tuning.TD, DefaultFlowTuning.TD);
  // The first model's delay lies below the flow floor and the second's above it, so each side of
  // the maximum is tried.
  const TProcessModel fast{TModelKind::Fopdt, 1, 0.21, 0.09};
  const TProcessModel late{TModelKind::Fopdt, 1, 0.21, 0.5};
  EXPECT_EQ(DefaultTauC(fast, MinFlowDefaultTauC), MinFlowDefaultTauC);
  EXPECT_EQ(DefaultTauC(late, MinFlowDefaultTauC), 0.5);
  EXPECT_EQ(DefaultTauC(std::nullopt, MinFlowDefaultTauC), MinFlowDefaultTauC);
  flow.Model = fast;
  // SIMC's PI: Kp = τ / (K (τc + θ)), TI = min(τ, 4 (τc + θ)).
  const TTuning simc = Row(TuningTable(flow), TTuningRule::SimcPI).Tuning;
  // τc + θ = 0.39, and four times that is 1.56, well above the lag of 0.21, so the integral time
  // stays at the lag, 210 ms.
  EXPECT_DOUBLE_EQ(simc.Kp, 0.21 / (0.3 + 0.09));
  EXPECT_EQ(simc.TI, 210u);
}

TEST(TuningTableTest, BadFiguresMakeTheirRowsUnavailableAndLeaveTheRest) {
  const TRelayResult goodRelay{10, 1, 1, 10, 3};
  const TProcessModel goodModel{TModelKind::Fopdt, 1.4, 14, 0.1};
  struct Case {
    const char* what;
    TRelayResult relay;
    TProcessModel model;
    std::optional<double> tauC;
    TRowFault relayFault, modelFault;
  };
  // Each case spoils one figure. An empty τc asks for the default, while a given 0 is a value of
  // its own and is refused. Since just the model rows use τc, a bad one leaves the relay rows
  // available.
  const Case cases[] = {
      {"Ku zero", {0, 1, 1, 10, 3}, goodModel, {}, TRowFault::BadRelay, TRowFault::None},
      {"Ku NaN", {NaN, 1, 1, 10, 3}, goodModel, {}, TRowFault::BadRelay, TRowFault::None},
      {"Pu negative", {10, -1, 1, 10, 3}, goodModel, {}, TRowFault::BadRelay, TRowFault::None},
      {"Pu infinite", {10, Inf, 1, 10, 3}, goodModel, {}, TRowFault::BadRelay, TRowFault::None},
      {"gain zero", goodRelay, {TModelKind::Fopdt, 0, 14, 0.1}, {}, TRowFault::None, TRowFault::BadModel},
      {"gain NaN", goodRelay, {TModelKind::Integrating, NaN, 0, 0.1}, {}, TRowFault::None, TRowFault::BadModel},
      {"delay negative", goodRelay, {TModelKind::Fopdt, 1.4, 14, -1}, {}, TRowFault::None, TRowFault::BadModel},
      {"lag zero", goodRelay, {TModelKind::Fopdt, 1.4, 0, 0.1}, {}, TRowFault::None, TRowFault::BadModel},
      {"τc zero", goodRelay, goodModel, 0.0, TRowFault::None, TRowFault::BadTauC},
      {"τc negative", goodRelay, goodModel, -2.0, TRowFault::None, TRowFault::BadTauC},
      {"τc NaN", goodRelay, goodModel, NaN, TRowFault::None, TRowFault::BadTauC},
      {"τc infinite", goodRelay, goodModel, Inf, TRowFault::None, TRowFault::BadTauC},
  };
  for (const Case& c : cases) {
    TTuningInputs inputs{c.relay, c.model, c.tauC};
    const auto rows = TuningTable(inputs);
    EXPECT_TRUE(rows[0].Available()) << c.what;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].Fault, i <= 4 ? c.relayFault : c.modelFault) << c.what << " " << rows[i].Name;
    }
  }
  // Pu of 10⁶ s: 2.2·Pu does not fit the panel, 0.83·Pu does.
  const auto longPu = TuningTable({TRelayResult{10, 1e6, 1, 10, 3}, std::nullopt, std::nullopt});
  // 2.2·10⁶ s is 2 200 000 000 ms, above MaxTuningTime of 2 147 483 647, so one relay row fails
  // while another row from the same data stands.
  EXPECT_EQ(Row(longPu, TTuningRule::TyreusLuybenPI).Fault, TRowFault::TimeOutOfRange);
  EXPECT_EQ(Row(longPu, TTuningRule::ZieglerNicholsPI).Tuning.TI, 830000000u);
}

TEST(TuningTableTest, TimesRoundToWholeMillisecondsHalvesToEven) {
  struct Case {
    double ti, td;
    TRowFault fault;
    std::uint32_t tiMs, tdMs;
  };
  // 2.5625 and 2.6875 are exact in binary, so in milliseconds they are true halves, 2562.5 and
  // 2687.5, which go to the even neighbours 2562 and 2688. The two long times lie one millisecond
  // apart, on either side of the largest that fits.
  const Case cases[] = {
      {2.5625, 0.0625, TRowFault::None, 2562, 62},   // halves down to even
      {2.6875, 0.1875, TRowFault::None, 2688, 188},  // halves up to even
      {0.0016, 0, TRowFault::None, 2, 0},
      {2147483.647, 0, TRowFault::None, MaxTuningTime, 0},
      {0.00048828125, 0, TRowFault::TimeOutOfRange, 0, 0},  // under half a ms is 0: no integral action
      {0.0004, 0, TRowFault::TimeOutOfRange, 0, 0},
      {5, 0.0004, TRowFault::None, 5000, 0},  // a derivative under half a ms is none: TD 0
      {5, 0.0005, TRowFault::None, 5000, 0},
      {5, 0.0006, TRowFault::None, 5000, 1},
      {5, -0.001, TRowFault::TimeOutOfRange, 0, 0},
      {2147483.648, 0, TRowFault::TimeOutOfRange, 0, 0},
      {-1, 0, TRowFault::TimeOutOfRange, 0, 0},
      {5, NaN, TRowFault::TimeOutOfRange, 0, 0},
      {5, Inf, TRowFault::TimeOutOfRange, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from 7 in each field lets the refused cases show that nothing was written.
    TTuning tuning{7, 7, 7};
    EXPECT_EQ(ToPanel({1.5, c.ti, c.td}, tuning), c.fault) << c.ti;
    if (c.fault == TRowFault::None) {
      EXPECT_EQ(tuning.Kp, 1.5);
      EXPECT_EQ(tuning.TI, c.tiMs) << c.ti;
      EXPECT_EQ(tuning.TD, c.tdMs) << c.td;
    } else {
      EXPECT_EQ(tuning.TI, 7u) << "a refused tuning is left as it was";
    }
  }
  TTuning tuning;
  EXPECT_EQ(ToPanel({NaN, 1, 0}, tuning), TRowFault::GainOutOfRange);
  EXPECT_EQ(ToPanel({Inf, 1, 0}, tuning), TRowFault::GainOutOfRange);

  // Through the table: the IMC PI integral time is τ itself.
  TTuningInputs inputs;
  inputs.Model = TProcessModel{TModelKind::Fopdt, 1, 2.5625, 0};
  EXPECT_EQ(Row(TuningTable(inputs), TTuningRule::ImcPI).Tuning.TI, 2562u);
  // Changes the lag inside the optional model, so the second table differs from the first in that
  // figure alone.
  inputs.Model->Tau = 2.6875;
  EXPECT_EQ(Row(TuningTable(inputs), TTuningRule::ImcPI).Tuning.TI, 2688u);
}

}  // namespace
}  // namespace vasorel
