// The inlet line's supply pressure: V1's flow is its opening's flow, after the characteristic,
// scaled by √(p / 100); the other valves never see it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"
#include "model/valve.h"

namespace vasorel {
namespace {

struct TPressureCase {
  const char* Name;
  double Pressure;  // set
  double Expected;  // kept, % of nominal
  TCharacteristic Characteristic;
};

class SupplyPressureTest : public ::testing::TestWithParam<TPressureCase> {
 protected:
  void SetUp() override {
    CycleRate = 100;
    RandSeed(1);
    TPlant plant = DefaultPlant;
    plant.V1Speed = 0;
    ApplyPlant(tank, plant);
    tank.SetPercLoad(50);
  }
  TTank tank;
};

TEST_P(SupplyPressureTest, ScalesV1sFlowByTheRootOfThePressureAfterTheCharacteristic) {
  const TPressureCase& c = GetParam();
  TValveSettings valve;
  valve.Characteristic = c.Characteristic;
  tank.SetValveSettings(0, valve);
  tank.SetOpenings({40, 30, 10, 0});
  tank.SetSupplyPressure(c.Pressure);
  tank.Update();
  const TTank::TState state = tank.State();
  EXPECT_EQ(state.SupplyPressure, c.Expected);
  const double opening = FlowFraction(c.Characteristic, 40) / 100 * DefaultPlant.MaxFlow;
  EXPECT_NEAR(state.Flows[0], opening * std::sqrt(c.Expected / 100), 1e-15);
  // The outlet and the other inlet are not on the supply line.
  EXPECT_DOUBLE_EQ(state.Flows[1], 0.3 * DefaultPlant.MaxFlow);
  EXPECT_DOUBLE_EQ(state.Flows[2], 0.1 * DefaultPlant.MaxFlow);
}

INSTANTIATE_TEST_SUITE_P(Pressures, SupplyPressureTest,
                         ::testing::Values(TPressureCase{"Nominal", 100, 100, TCharacteristic::Linear},
                                           TPressureCase{"Drop", 60, 60, TCharacteristic::Linear},
                                           TPressureCase{"Quarter", 25, 25, TCharacteristic::Linear},
                                           TPressureCase{"None", 0, 0, TCharacteristic::Linear},
                                           TPressureCase{"Above", 150, 150, TCharacteristic::Linear},
                                           TPressureCase{"BeyondTheMost", 400, MaxSupplyPressure,
                                                         TCharacteristic::Linear},
                                           TPressureCase{"Negative", -20, 0, TCharacteristic::Linear},
                                           TPressureCase{"EqualPercentage", 60, 60, TCharacteristic::EqualPercentage},
                                           TPressureCase{"QuickOpening", 36, 36, TCharacteristic::QuickOpening}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SupplyFlowFactorTest, IsExactlyOneAtTheNominalPressureSoTheLoopIsTodaysBitForBit) {
  EXPECT_EQ(SupplyFlowFactor(NominalSupplyPressure), 1.0);
  EXPECT_EQ(SupplyFlowFactor(64), 0.8);
  EXPECT_EQ(SupplyFlowFactor(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(SupplyPressureLevelTest, ADropCutsTheInflowAtTheSameOpeningAndTheLevelFallsByTheDifference) {
  CycleRate = 100;
  RandSeed(1);
  TTank tank;
  ApplyPlant(tank, DefaultPlant);  // constant discharge, R = 10 %/s through a fully open valve
  tank.SetPercLoad(50);
  tank.SetOpenings({30, 30, 0, 0});
  tank.SetSupplyPressure(std::numeric_limits<double>::quiet_NaN());  // ignored
  for (int i = 0; i < 100; ++i) tank.Update();
  EXPECT_DOUBLE_EQ(tank.PercLoad(), 50);
  tank.SetSupplyPressure(64);
  for (int i = 0; i < 100; ++i) tank.Update();
  // One second of 30 % × 0.8 in against 30 % out: 10 %/s × (24 − 30) / 100.
  EXPECT_NEAR(tank.PercLoad(), 50 - 0.6, 1e-9);
  // A stated start takes the pressure too: the flow shown belongs to the opening at that pressure.
  tank.SetOpenings({50, 30, 0, 0});
  EXPECT_DOUBLE_EQ(tank.CurChargeFlow(), 0.5 * 0.8 * DefaultPlant.MaxFlow);
}

}  // namespace
}  // namespace vasorel
