#include "model/tanque.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/globals.h"
#include "model/plant.h"

namespace vasorel {
namespace {

class TankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CycleRate = 100;
    RandSeed(1);
  }

  // The plant that the console applies at first showing.
  void ApplyDefaultPlant(bool gravity = false) {
    TPlant plant = DefaultPlant;
    plant.GravityDischarge = gravity;
    ApplyPlant(tank, plant);
  }

  void Run(int cycles) {
    for (int i = 0; i < cycles; ++i) tank.Update();
  }

  // Fills the tank to `level` % through an instant V1, then shuts V1 again.
  void FillTo(double level) {
    tank.SetV1Speed(0);
    tank.SetCharge(100);
    while (tank.PercLoad() < level - 1e-9) tank.Update();
    tank.SetCharge(0);
    tank.Update();
  }

  TTank tank;
};

TEST_F(TankTest, DefaultPlantDerivesHeightAndPipeArea) {
  ApplyDefaultPlant();
  EXPECT_NEAR(tank.GetMaxHeight(), 1.2732, 1e-4);
  EXPECT_NEAR(tank.GetMaxPipeArea(), 0.020018, 1e-6);
}

TEST_F(TankTest, FullyOpenInletFillsOneTenthPercentPerCycleAndStaysFull) {
  ApplyDefaultPlant();
  tank.SetV1Speed(0);
  tank.SetCharge(100);
  tank.Update();
  EXPECT_NEAR(tank.PercLoad(), 0.1, 1e-12);
  Run(998);
  EXPECT_LT(tank.PercLoad(), 100);
  EXPECT_NEAR(tank.PercLoad(), 99.9, 1e-9);
  Run(2);
  EXPECT_EQ(tank.PercLoad(), 100);
  Run(100);
  EXPECT_EQ(tank.PercLoad(), 100);
  EXPECT_DOUBLE_EQ(tank.RealLoadVolume(), 1);
}

TEST_F(TankTest, ValveStepNeverPassesTheDemand) {
  ApplyDefaultPlant();  // V1: 0.5 % per cycle
  tank.SetCharge(0.3);
  tank.Update();
  EXPECT_EQ(tank.Charge(), 0.3);
  tank.SetCharge(2);
  Run(3);
  EXPECT_DOUBLE_EQ(tank.Charge(), 1.8);
  tank.Update();
  EXPECT_EQ(tank.Charge(), 2);
}

TEST_F(TankTest, InletAndOutletKeepTheirDeadBandWhileDisturbanceValvesLandExactly) {
  ApplyDefaultPlant();
  tank.SetCharge(0.5e-6);
  tank.SetDischarge(-0.5e-6);
  tank.SetDisturbCharge(0.5e-6);
  tank.SetDisturbDischarge(0.3);
  tank.Update();
  EXPECT_EQ(tank.Charge(), 0);
  EXPECT_EQ(tank.Discharge(), 0);
  EXPECT_EQ(tank.DisturbCharge(), 0.5e-6);
  EXPECT_EQ(tank.DisturbDischarge(), 0.3);

  tank.SetDisturbCharge(25);  // 10 % per cycle
  Run(3);
  EXPECT_EQ(tank.DisturbCharge(), 25);
  tank.SetDisturbCharge(0.125);
  Run(3);
  EXPECT_EQ(tank.DisturbCharge(), 0.125);
}

TEST_F(TankTest, ValveReadBackGivesTheOpeningNotTheDemand) {
  ApplyDefaultPlant();
  tank.SetCharge(40);
  EXPECT_EQ(tank.Charge(), 0);
  tank.Update();
  EXPECT_EQ(tank.Charge(), 0.5);
}

TEST_F(TankTest, ValvesStayShutUntilStrokeTimesAreWritten) {
  tank.SetCharge(100);
  tank.SetDischarge(100);
  tank.SetDisturbCharge(25);
  tank.SetDisturbDischarge(25);
  Run(50);
  EXPECT_EQ(tank.Charge(), 0);
  EXPECT_EQ(tank.Discharge(), 0);
  EXPECT_EQ(tank.DisturbCharge(), 0);
  EXPECT_EQ(tank.DisturbDischarge(), 0);
  EXPECT_EQ(tank.PercLoad(), 0);
}

TEST_F(TankTest, EqualOpeningsHoldTheLevelUnderConstantDischarge) {
  ApplyDefaultPlant();
  FillTo(50);
  const double level = tank.PercLoad();
  tank.SetV1Speed(0);
  tank.SetV2Speed(0);
  tank.SetCharge(40);
  tank.SetDischarge(40);
  Run(500);
  EXPECT_EQ(tank.PercLoad(), level);
}

TEST_F(TankTest, GravityOutletDrainsMaxFlowWhenFullAndHalfOfItAtAQuarter) {
  ApplyDefaultPlant(/*gravity=*/true);
  FillTo(100);
  tank.SetV2Speed(0);
  tank.SetDischarge(100);
  tank.Update();
  // The first cycle drains at the flow of the full tank: 0.1 m³/s is 10 % per second.
  EXPECT_NEAR(tank.PercLoad(), 100 - 0.1, 1e-9);
  EXPECT_NEAR(tank.AvailGravityFlow(), 0.1, 1e-4);

  while (tank.PercLoad() > 25) tank.Update();
  const double level = tank.PercLoad();
  EXPECT_NEAR(tank.AvailGravityFlow(), 0.1 * std::sqrt(level / 100), 1e-9);
  EXPECT_NEAR(tank.CurDischargeFlow(), 0.05, 1e-3);
}

TEST_F(TankTest, DisplayFlowsAreCutOffAtAnEmptyAndAFullTank) {
  ApplyDefaultPlant();
  tank.SetV2Speed(0);
  tank.SetDischarge(100);
  tank.SetV34Speed(0);
  tank.SetDisturbDischarge(25);
  Run(10);
  EXPECT_EQ(tank.PercLoad(), 0);
  EXPECT_EQ(tank.CurDischargeFlow(), 0);
  EXPECT_EQ(tank.CurDistDischargeFlow(), 0);

  tank.SetDischarge(0);
  tank.SetDisturbDischarge(0);
  tank.SetDisturbCharge(25);
  FillTo(100);
  tank.SetCharge(100);
  Run(10);
  EXPECT_EQ(tank.PercLoad(), 100);
  EXPECT_EQ(tank.CurChargeFlow(), 0);
  EXPECT_EQ(tank.CurDistChargeFlow(), 0);
}

TEST_F(TankTest, MeasuredLevelCarriesBoundedNoiseAndMayReadBelowZero) {
  ApplyDefaultPlant();
  tank.SetDisturbNoise(10);
  bool sawNegative = false;
  for (int i = 0; i < 2000; ++i) {
    tank.Update();
    const double error = tank.PercMeasLoad() - tank.PercLoad();
    ASSERT_LE(std::abs(error), 0.05);
    sawNegative = sawNegative || tank.PercMeasLoad() < 0;
  }
  EXPECT_TRUE(sawNegative);
  EXPECT_EQ(tank.PercLoad(), 0);
}

TEST_F(TankTest, EachUpdateDrawsExactlyOneRandomNumber) {
  ApplyDefaultPlant();
  RandSeed(42);
  Random();
  const double second = Random();
  RandSeed(42);
  tank.Update();
  EXPECT_EQ(Random(), second);
}

TEST_F(TankTest, ZeroLoadEmptiesTheTankButKeepsTheValves) {
  ApplyDefaultPlant();
  tank.SetV1Speed(0);
  tank.SetCharge(60);
  tank.SetDischarge(80);  // 2 % per cycle: still opening after 20 cycles
  Run(20);
  const double discharge = tank.Discharge();
  tank.SetZeroLoad();
  EXPECT_EQ(tank.PercLoad(), 0);
  EXPECT_EQ(tank.PercMeasLoad(), 0);
  EXPECT_EQ(tank.RealLoadVolume(), 0);
  EXPECT_EQ(tank.Charge(), 60);
  EXPECT_EQ(tank.Discharge(), discharge);
  tank.Update();
  EXPECT_GT(tank.Discharge(), discharge);  // still moving towards its demand
}

TEST_F(TankTest, StrokeTimesTurnIntoStepsPerCycle) {
  ApplyDefaultPlant();
  tank.SetCharge(100);
  tank.SetDischarge(100);
  tank.SetDisturbCharge(100);
  tank.Update();
  EXPECT_DOUBLE_EQ(tank.Charge(), 0.5);
  EXPECT_DOUBLE_EQ(tank.Discharge(), 2);
  EXPECT_DOUBLE_EQ(tank.DisturbCharge(), 10);
}

TEST_F(TankTest, DegeneratePlantsNeverProduceNaNOrInfinity) {
  struct Plant {
    double volume, diameter, maxFlow;
  };
  for (const Plant& p :
       {Plant{0, 1, 0.1}, Plant{-1, 1, 0.1}, Plant{1, 0, 0.1}, Plant{1, -2, 0.1}, Plant{1, 1, -0.1}, Plant{0, 0, 0}}) {
    for (bool gravity : {false, true}) {
      TTank t;
      t.SetVolume(p.volume);
      t.SetRadius(p.diameter / 2);
      t.SetMaxFlow(p.maxFlow);
      t.SetIsGravityDischarge(gravity);
      t.SetV1Speed(0);
      t.SetV2Speed(0);
      t.SetV34Speed(0);
      t.CalculateConstants();
      t.SetCharge(100);
      t.SetDischarge(50);
      t.SetDisturbDischarge(25);
      for (int i = 0; i < 100; ++i) t.Update();
      for (double v : {t.GetMaxHeight(), t.GetMaxPipeArea(), t.PercLoad(), t.PercMeasLoad(), t.RealLoadVolume(),
                       t.RealLoadHeight(), t.AvailGravityFlow(), t.CurChargeFlow(), t.CurDischargeFlow(),
                       t.CurDistDischargeFlow()}) {
        EXPECT_TRUE(std::isfinite(v)) << "volume " << p.volume << " diameter " << p.diameter << " flow " << p.maxFlow
                                      << " gravity " << gravity;
      }
      EXPECT_GE(t.PercLoad(), 0);
      EXPECT_LE(t.PercLoad(), 100);
    }
  }
}

TEST_F(TankTest, ZeroRadiusGivesNoHeightNoPipeAndNoGravityOutflow) {
  ApplyDefaultPlant(/*gravity=*/true);
  FillTo(50);
  tank.SetRadius(0);
  tank.CalculateConstants();
  EXPECT_EQ(tank.GetMaxHeight(), 0);
  EXPECT_EQ(tank.GetMaxPipeArea(), 0);
  EXPECT_EQ(tank.RealLoadHeight(), 0);
  tank.SetDischarge(100);
  const double level = tank.PercLoad();
  Run(100);
  EXPECT_EQ(tank.PercLoad(), level);
}

TEST_F(TankTest, SetPercLoadPlacesTheLevelAndItsMeasurementWithinZeroToHundred) {
  ApplyDefaultPlant();
  tank.SetVolume(2);
  tank.SetPercLoad(42.5);
  EXPECT_EQ(tank.PercLoad(), 42.5);
  EXPECT_EQ(tank.PercMeasLoad(), 42.5);
  EXPECT_EQ(tank.RealLoadVolume(), 0.85);
  tank.SetPercLoad(130);
  EXPECT_EQ(tank.PercLoad(), 100);
  tank.SetPercLoad(-5);
  EXPECT_EQ(tank.PercLoad(), 0);
  tank.SetPercLoad(std::nan(""));
  EXPECT_EQ(tank.PercLoad(), 0);
  // The level integrates on from there: balanced valves hold it.
  tank.SetPercLoad(50);
  tank.SetOpenings({30, 30, 0, 0});
  Run(100);
  EXPECT_EQ(tank.PercLoad(), 50);
}

TEST_F(TankTest, SetOpeningsPutsEachValveAtItsOpeningWithoutAStroke) {
  ApplyDefaultPlant();
  tank.SetOpenings({10, 20, 3, 4});
  const TTank::TState state = tank.State();
  EXPECT_EQ(state.Openings, (std::array<double, 4>{10, 20, 3, 4}));
  EXPECT_EQ(state.Demands, (std::array<double, 4>{10, 20, 3, 4}));
  tank.Update();
  EXPECT_EQ(tank.State().Openings, (std::array<double, 4>{10, 20, 3, 4}));
}

}  // namespace
}  // namespace vasorel
