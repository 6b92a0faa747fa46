// The flow loop's events: the same figures by the same rules as the level's, its setpoint's moves
// in cascade starting nothing, and the supply pressure a load of every loop in automatic.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/evaluation.h"
#include "control/tuningrules.h"

namespace vasorel {
namespace {

constexpr double Dt = DefaultRefreshPeriod;
const TTuningInEffect LevelTuning = TuningInEffect(TTuning{10, 5000, 0});
const TTuningInEffect FlowTuning = TuningInEffect(TTuning{0.8, 200, 0});

enum class TMode { Simple, Cascade, Internal };

// One refresh with the level at rest on 50 % in automatic (unless internal), V1's flow `flow`
// against the flow setpoint `setpoint`, at supply pressure `pressure`.
TEvalSample Refresh(TMode mode, double setpoint, double flow, double pressure = 100, double output = 30) {
  TEvalSample sample;
  sample.Setpoint = 50;
  sample.Level = 50;
  sample.Output = mode == TMode::Simple ? output : setpoint;
  sample.Automatic = mode != TMode::Internal;
  sample.Pressure = pressure;
  sample.Flow.Automatic = mode != TMode::Simple;
  sample.Flow.Cascade = mode == TMode::Cascade;
  sample.Flow.Setpoint = setpoint;
  sample.Flow.Flow = flow;
  sample.Flow.Output = output;
  sample.Flow.Tuning = FlowTuning;
  sample.Flow.Options = "aw=cond";
  return sample;
}

std::vector<const TEvent*> EventsOf(const TEvaluator& evaluator, TLoopId loop) {
  std::vector<const TEvent*> events;
  for (const TEvent& event : evaluator.Events()) {
    if (event.Loop == loop) events.push_back(&event);
  }
  return events;
}

TEST(LoopNameTest, NamesOfTheScorecard) {
  EXPECT_EQ(LoopName(TLoopId::Level), "nivel");
  EXPECT_EQ(LoopName(TLoopId::Flow), "caudal");
}

// The inner loop alone takes a flow setpoint step from 30 to 40 % and the flow follows
// 40 − 10·e^(−t/τ) with τ = 0.2 s, sampled every refresh from the step's own. By hand, with
// q = e^(−Δt/τ): IAE = 10·Δt / (1 − q), ISE = 100·Δt / (1 − q²), ITAE = 10·Δt²·q / (1 − q)²;
// the 10 % and 90 % crossings on the exponential τ·ln(10/9) and τ·ln 10, their chords within
// Δt²/τ; settled in the 0.2-point band (2 % of the step) from the first refresh within it.
TEST(FlowEvaluationTest, AnInnerSetpointStepHasTheFiguresOfItsResponse) {
  constexpr double Tau = 0.2;
  TEvaluator evaluator;
  evaluator.StartRun();
  evaluator.Feed(Refresh(TMode::Internal, 30, 30), LevelTuning);
  const int refreshes = 250;  // 10 s
  for (int k = 0; k < refreshes; ++k) {
    const double t = k * Dt;
    evaluator.Feed(Refresh(TMode::Internal, 40, 40 - 10 * std::exp(-t / Tau), 100, 45), LevelTuning);
  }
  const std::vector<const TEvent*> flow = EventsOf(evaluator, TLoopId::Flow);
  ASSERT_EQ(flow.size(), 2u);
  EXPECT_TRUE(EventsOf(evaluator, TLoopId::Level).empty()) << "the level is not controlled in internal mode";
  EXPECT_EQ(flow[0]->Kind, TEventKind::Automatic);
  const TEvent& step = *flow[1];
  EXPECT_EQ(step.Number, 2);
  EXPECT_EQ(step.Kind, TEventKind::Setpoint);
  EXPECT_EQ(step.From, 30);
  EXPECT_EQ(step.To, 40);
  EXPECT_EQ(step.Tuning, FlowTuning);
  EXPECT_EQ(step.Options, "aw=cond");

  const double q = std::exp(-Dt / Tau);
  const TEventFigures& f = step.Figures;
  EXPECT_NEAR(f.Iae, 10 * Dt / (1 - q), 1e-9);
  EXPECT_NEAR(f.Ise, 100 * Dt / (1 - q * q), 1e-9);
  EXPECT_NEAR(f.Itae, 10 * Dt * Dt * q / ((1 - q) * (1 - q)), 1e-9);
  EXPECT_EQ(f.PeakError, 10);
  ASSERT_TRUE(f.RiseTime.has_value());
  EXPECT_NEAR(*f.RiseTime, Tau * (std::log(10.0) - std::log(10.0 / 9)), Dt * Dt / Tau);
  EXPECT_EQ(f.Overshoot, 0.0);
  ASSERT_TRUE(f.SettlingTime.has_value());
  EXPECT_NEAR(*f.SettlingTime, std::ceil(Tau * std::log(10 / 0.2) / Dt) * Dt, 1e-9);
  ASSERT_TRUE(f.FinalError.has_value());
  EXPECT_NEAR(*f.FinalError, 0, 1e-9);
  // The output stood at 45 % all along but for its jump from 30 at the step's first refresh.
  EXPECT_EQ(f.OutputTravel, 15);
  EXPECT_EQ(f.SaturatedTime, 0);
}

// In cascade the flow setpoint is the level controller's output: it moves every refresh and opens
// no event, and a load's error is taken against it refresh by refresh. Here the flow trails a
// setpoint that ramps by a point a second by exactly one point: IAE one point a second.
TEST(FlowEvaluationTest, InCascadeTheErrorIsTakenAgainstTheMovingSetpoint) {
  TEvaluator evaluator;
  evaluator.StartRun();
  evaluator.Feed(Refresh(TMode::Cascade, 30, 30), LevelTuning);
  const int refreshes = 125;  // 5 s
  for (int k = 1; k <= refreshes; ++k) {
    const double setpoint = 30 + k * Dt;
    evaluator.Feed(Refresh(TMode::Cascade, setpoint, setpoint - 1, 90), LevelTuning);
  }
  const std::vector<const TEvent*> flow = EventsOf(evaluator, TLoopId::Flow);
  ASSERT_EQ(flow.size(), 2u) << "the setpoint's moves open nothing; the pressure's change does";
  const TEvent& load = *flow[1];
  EXPECT_EQ(load.Kind, TEventKind::Load);
  EXPECT_NEAR(load.From, 30 + Dt, 1e-12);
  EXPECT_NEAR(load.Figures.Iae, 1.0 * refreshes * Dt, 1e-9);
  EXPECT_NEAR(load.Figures.PeakError, 1, 1e-9);
  ASSERT_TRUE(load.Figures.FinalError.has_value());
  EXPECT_NEAR(*load.Figures.FinalError, 1, 1e-9);
  EXPECT_FALSE(load.Figures.SettlingTime.has_value());
}

// A drop of the supply pressure is a load of every loop in automatic.
TEST(FlowEvaluationTest, APressureChangeIsALoadOfEveryLoopInAutomatic) {
  struct TCase {
    TMode Mode;
    int LevelLoads, FlowLoads;
  };
  for (const TCase& c : {TCase{TMode::Simple, 1, 0}, TCase{TMode::Cascade, 1, 1}, TCase{TMode::Internal, 0, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    TEvaluator evaluator;
    evaluator.StartRun();
    for (int k = 0; k < 50; ++k) evaluator.Feed(Refresh(c.Mode, 30, 30), LevelTuning);
    for (int k = 0; k < 50; ++k) evaluator.Feed(Refresh(c.Mode, 30, 30, 60), LevelTuning);
    int levelLoads = 0, flowLoads = 0;
    for (const TEvent& event : evaluator.Events()) {
      if (event.Kind != TEventKind::Load) continue;
      (event.Loop == TLoopId::Level ? levelLoads : flowLoads)++;
      EXPECT_EQ(event.StartRefresh, 50);
    }
    EXPECT_EQ(levelLoads, c.LevelLoads);
    EXPECT_EQ(flowLoads, c.FlowLoads);
    // Numbered in one sequence: the level's first at the same refresh.
    for (std::size_t i = 0; i < evaluator.Events().size(); ++i) {
      EXPECT_EQ(evaluator.Events()[i].Number, static_cast<int>(i) + 1);
    }
  }
}

TEST(FlowEvaluationTest, TheFlowsEventsOpenAndCloseWithItsMode) {
  TEvaluator evaluator;
  evaluator.StartRun();
  for (int k = 0; k < 10; ++k) evaluator.Feed(Refresh(TMode::Simple, 30, 30), LevelTuning);
  // Into cascade: the flow loop's `automatico`; the level stays in automatic and starts nothing.
  for (int k = 0; k < 10; ++k) evaluator.Feed(Refresh(TMode::Cascade, 30, 30), LevelTuning);
  ASSERT_EQ(evaluator.Events().size(), 2u);
  EXPECT_EQ(evaluator.Events()[1].Loop, TLoopId::Flow);
  EXPECT_EQ(evaluator.Events()[1].Kind, TEventKind::Automatic);
  EXPECT_EQ(evaluator.Events()[1].StartRefresh, 10);
  EXPECT_TRUE(evaluator.Events()[1].Open);
  // Cascade to internal changes what the flow's error is taken against: its event ends there, and
  // the level leaves automatic.
  for (int k = 0; k < 10; ++k) evaluator.Feed(Refresh(TMode::Internal, 30, 30), LevelTuning);
  EXPECT_FALSE(evaluator.Events()[0].Open);
  EXPECT_FALSE(evaluator.Events()[1].Open);
  EXPECT_EQ(evaluator.Events()[1].Duration, 10 * Dt);
  // Back to the simple loop: nothing of the flow's is measured.
  for (int k = 0; k < 10; ++k) evaluator.Feed(Refresh(TMode::Simple, 30, 30, 70), LevelTuning);
  ASSERT_EQ(evaluator.Events().size(), 3u);
  EXPECT_EQ(evaluator.Events()[2].Loop, TLoopId::Level);
  EXPECT_EQ(evaluator.Events()[2].Kind, TEventKind::Automatic);
  evaluator.CloseEvent();
  for (const TEvent& event : evaluator.Events()) EXPECT_FALSE(event.Open);
}

TEST(FlowEvaluationTest, ANonFiniteFlowValueIsRefusedAndChangesNothing) {
  TEvaluator evaluator;
  evaluator.StartRun();
  evaluator.Feed(Refresh(TMode::Internal, 30, 30), LevelTuning);
  TEvalSample bad = Refresh(TMode::Internal, 35, 30);
  bad.Flow.Flow = std::nan("");
  EXPECT_THROW(evaluator.Feed(bad, LevelTuning), std::invalid_argument);
  bad = Refresh(TMode::Internal, 35, 30, INFINITY);
  EXPECT_THROW(evaluator.Feed(bad, LevelTuning), std::invalid_argument);
  ASSERT_EQ(evaluator.Events().size(), 1u);
  EXPECT_EQ(evaluator.Events()[0].Duration, Dt);
}

}  // namespace
}  // namespace vasorel
