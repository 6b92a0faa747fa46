#include <gtest/gtest.h>

#include "analysis/steptest.h"
#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"
#include "support/filltank.h"

namespace vasorel {
namespace {

// The step test driving the real tank by hand, one refresh every 4 cycles of 10 ms.
class StepTestCourse : public ::testing::Test {
 protected:
  void SetUp() override {
    CycleRate = 100;
    RandSeed(2);
  }

  void Plant(bool gravity, double inlet, double outlet, double level = 50) {
    TPlant plant = DefaultPlant;
    plant.GravityDischarge = gravity;
    ApplyPlant(tank, plant);
    test::FillTank(tank, level);
    tank.SetCharge(inlet);
    tank.SetDischarge(outlet);
  }

  // Refreshes until the test ends or `limit` seconds pass; returns how many valve moves it asked.
  int Drive(double limit) {
    int moves = 0;
    for (int refresh = 0; refresh < limit * 25 && (refresh == 0 || test.Running()); ++refresh) {
      for (int cycle = 0; cycle < 4; ++cycle) tank.Update();
      const TStepTest::TAction action = test.Feed(tank.PercMeasLoad(), tank.Charge(), conditions);
      if (action.MoveValve) {
        EXPECT_TRUE(action.ChargeValve);
        tank.SetCharge(action.Opening);
        demand = action.Opening;
        ++moves;
      }
    }
    return moves;
  }

  TTank tank;
  TLabConditions conditions;  // the inlet driven, constant discharge
  TStepTest test{0.04};
  double demand = 0;  // the inlet's demand as the test last set it
};

TEST_F(StepTestCourse, ConstantDischargeWaitsForASteadyLevelThenFitsAnIntegratorToAPulse) {
  Plant(false, 30, 30, 20);  // inflow = outflow once the inlet has closed to 30 %
  test.Start();
  EXPECT_EQ(Drive(80), 3);  // the move, the move as far the other way half-way, and the move back
  EXPECT_TRUE(test.Pulse());
  ASSERT_EQ(test.Moves().size(), 2u);
  EXPECT_DOUBLE_EQ(test.Moves()[1].Move, -20);
  EXPECT_NEAR(test.Moves()[1].Time, 30, 0.05);
  // The level comes back near where it started (the inlet's stroke makes the two halves differ).
  EXPECT_NEAR(test.Samples().back().Level, test.SteadyLevel(), 0.5);
  EXPECT_EQ(test.Phase(), TStepTest::TPhase::Done);
  EXPECT_EQ(test.End(), TStepTest::TEnd::Completed);
  // The inlet takes 1.4 s to close from 100 to 30 %; then one 5 s window of steady level.
  EXPECT_GT(test.WaitedTime(), 5.0);
  EXPECT_LT(test.WaitedTime(), 7.0);
  EXPECT_DOUBLE_EQ(test.Move(), 10);
  EXPECT_DOUBLE_EQ(demand, 30);  // back where it was
  ASSERT_TRUE(test.Fit().has_value());
  EXPECT_EQ(test.Fit()->Kept, TModelKind::Integrating);
  EXPECT_NEAR(test.Fit()->KeptFit().Model.Gain, 0.1, 0.005);
  EXPECT_NEAR(test.Fit()->KeptFit().Model.Theta, 0.2, 0.1);  // the inlet's stroke, 2 s for its whole travel
}

TEST_F(StepTestCourse, GravityDischargeFitsAFirstOrderLag) {
  Plant(true, 70, 100);
  for (int k = 0; k < 20000; ++k) tank.Update();  // to its own balance
  conditions.Plant.GravityDischarge = true;
  test.Start(conditions);
  EXPECT_EQ(Drive(90), 2);  // a plain step and the move back
  EXPECT_FALSE(test.Pulse());
  ASSERT_EQ(test.Phase(), TStepTest::TPhase::Done);
  ASSERT_TRUE(test.Fit().has_value());
  EXPECT_EQ(test.Fit()->Kept, TModelKind::Fopdt);
  EXPECT_GT(test.Fit()->KeptFit().Model.Tau, 5);
}

TEST_F(StepTestCourse, AValveAboveNinetyPercentStepsDown) {
  Plant(false, 95, 95);
  test.Start();
  Drive(80);
  EXPECT_DOUBLE_EQ(test.Move(), -10);
  EXPECT_DOUBLE_EQ(demand, 95);
}

TEST_F(StepTestCourse, ALevelLeavingItsBandEndsTheRecordAndStillFits) {
  Plant(false, 30, 30, 70);
  test.Start();
  // The integrator climbs 1 %/s after the move: from 70 % it passes 95 % before the pulse turns.
  Drive(80);
  EXPECT_EQ(test.End(), TStepTest::TEnd::LevelOut);
  EXPECT_LT(test.RecordedTime(), 50);
  EXPECT_EQ(test.Phase(), TStepTest::TPhase::Done);
  EXPECT_DOUBLE_EQ(demand, 30);
}

TEST_F(StepTestCourse, CancellingPutsAMovedValveBack) {
  Plant(false, 30, 30);
  test.Start();
  EXPECT_FALSE(test.Cancel(TStepTest::TEnd::Operator).MoveValve);  // still waiting: nothing moved
  EXPECT_EQ(test.Phase(), TStepTest::TPhase::Cancelled);
  test.Start();
  Drive(7);  // moved after 5 s
  ASSERT_EQ(test.Phase(), TStepTest::TPhase::Recording);
  const TStepTest::TAction back = test.Cancel(TStepTest::TEnd::Automatic);
  EXPECT_TRUE(back.MoveValve);
  EXPECT_DOUBLE_EQ(back.Opening, 30);
  EXPECT_EQ(test.End(), TStepTest::TEnd::Automatic);
}

TEST_F(StepTestCourse, ADriftingLevelIsNotSteady) {
  // One slider notch apart: the level drifts 0.05 %/s, which the fit would take for the step's.
  Plant(false, 30.5, 30, 40);
  test.Start();
  Drive(40);
  EXPECT_EQ(test.Phase(), TStepTest::TPhase::Waiting);
  EXPECT_DOUBLE_EQ(test.SteadyBand(), 0.025);
}

TEST_F(StepTestCourse, NoiseWidensTheSteadyBandByItsSpread) {
  Plant(false, 30, 30, 40);
  tank.SetDisturbNoise(10);  // ±0.05 % on the measured level
  test.Start(conditions, NoiseSpread(10, CycleRate));
  EXPECT_NEAR(test.SteadyBand(), 0.15, 1e-12);
  Drive(8);
  EXPECT_EQ(test.Phase(), TStepTest::TPhase::Recording);
}

TEST_F(StepTestCourse, AChangeUnderTheTestEndsItAndDiscardsTheRecord) {
  struct Case {
    const char* what;
    void (*change)(TLabConditions&);
    TLabChange expected;
    TStepTest::TEnd end;
  };
  const Case cases[] = {
      {"dead time", [](TLabConditions& c) { c.DelayCycles = 100; }, TLabChange::DeadTime, TStepTest::TEnd::Operator},
      {"discharge law", [](TLabConditions& c) { c.Plant.GravityDischarge = true; }, TLabChange::DischargeLaw,
       TStepTest::TEnd::Operator},
      {"plant", [](TLabConditions& c) { c.Plant.Volume = 2; }, TLabChange::Plant, TStepTest::TEnd::Operator},
      {"valve's stiction", [](TLabConditions& c) { c.Valves[0].StictionS = 5; }, TLabChange::Valves,
       TStepTest::TEnd::Operator},
      {"outlet's characteristic",
       [](TLabConditions& c) { c.Valves[1].Characteristic = TCharacteristic::EqualPercentage; }, TLabChange::Valves,
       TStepTest::TEnd::Operator},
      {"driven valve", [](TLabConditions& c) { c.ChargeDriven = false; }, TLabChange::DrivenValve,
       TStepTest::TEnd::Operator},
      {"automatic", [](TLabConditions& c) { c.Automatic = true; }, TLabChange::Automatic, TStepTest::TEnd::Automatic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plant(false, 30, 30);
    conditions = TLabConditions{};
    test.Start(conditions);
    Drive(10);
    ASSERT_EQ(test.Phase(), TStepTest::TPhase::Recording);
    TLabConditions changed = conditions;
    c.change(changed);
    const TStepTest::TAction back = test.Feed(tank.PercMeasLoad(), tank.Charge(), changed);
    // The valve the test moved goes back, whichever is driven now.
    EXPECT_TRUE(back.MoveValve);
    EXPECT_TRUE(back.ChargeValve);
    EXPECT_DOUBLE_EQ(back.Opening, 30);
    EXPECT_EQ(test.Phase(), TStepTest::TPhase::Cancelled);
    EXPECT_EQ(test.End(), c.end);
    EXPECT_EQ(test.Change(), c.expected);
    EXPECT_TRUE(test.Samples().empty());
    EXPECT_FALSE(test.Fit().has_value());
    EXPECT_FALSE(LabChangeMessage(test.Change()).empty());
  }
}

}  // namespace
}  // namespace vasorel
