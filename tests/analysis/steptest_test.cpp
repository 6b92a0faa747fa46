#include <gtest/gtest.h>

#include "analysis/steptest.h"
#include "filltank.h"
#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"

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
      const TStepTest::TAction action = test.Feed(tank.PercMeasLoad(), tank.Charge());
      if (action.MoveValve) {
        tank.SetCharge(action.Opening);
        demand = action.Opening;
        ++moves;
      }
    }
    return moves;
  }

  TTank tank;
  TStepTest test{0.04};
  double demand = 0;  // the inlet's demand as the test last set it
};

TEST_F(StepTestCourse, ConstantDischargeWaitsForASteadyLevelThenFitsAnIntegrator) {
  Plant(false, 30, 30, 20);  // inflow = outflow once the inlet has closed to 30 %
  test.Start();
  EXPECT_EQ(Drive(80), 2);  // the move, and the move back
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
}

TEST_F(StepTestCourse, GravityDischargeFitsAFirstOrderLag) {
  Plant(true, 70, 100);
  for (int k = 0; k < 20000; ++k) tank.Update();  // to its own balance
  test.Start();
  Drive(90);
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
  Plant(false, 30, 30);
  test.Start();
  // The integrator climbs 1 %/s after the move: from 50 % it passes 95 % well within 60 s.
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

}  // namespace
}  // namespace vasorel
