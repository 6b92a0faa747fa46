#include <gtest/gtest.h>

#include <limits>

#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"

namespace vasorel {
namespace {

TEST(PlantTest, RefusesWhatTheTankModelIsNotDefinedFor) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double volume, diameter, flow;
    TPlantFault fault;
  };
  const Case cases[] = {
      {1, 1, 0.1, TPlantFault::None},       {1, 1, 0, TPlantFault::None},  // a flow of 0 is a tank no valve moves
      {1e-9, 1e-9, 1e9, TPlantFault::None}, {0, 1, 0.1, TPlantFault::Volume},
      {-1, -1, -1, TPlantFault::Volume},  // the first fault in field order wins
      {1, 0, -1, TPlantFault::Diameter},    {1, -0.5, 0.1, TPlantFault::Diameter},
      {1, 1, -0.001, TPlantFault::MaxFlow}, {nan, 1, 0.1, TPlantFault::Volume},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckPlant(c.volume, c.diameter, c.flow), c.fault) << c.volume << " " << c.diameter << " " << c.flow;
  }
  EXPECT_EQ(PlantFaultMessage(TPlantFault::Volume), "El volumen del tanque debe ser mayor que cero.");
  EXPECT_EQ(PlantFaultMessage(TPlantFault::Diameter), "El diámetro del tanque debe ser mayor que cero.");
  EXPECT_EQ(PlantFaultMessage(TPlantFault::MaxFlow), "El caudal máximo no puede ser negativo.");
  EXPECT_TRUE(PlantFaultMessage(TPlantFault::None).empty());
}

TEST(PlantTest, DefaultPlantGivesTheShownHeightAndPipeArea) {
  CycleRate = 100;
  TTank tank;
  ApplyPlant(tank, DefaultPlant);
  EXPECT_DOUBLE_EQ(tank.Volume(), 1);
  EXPECT_DOUBLE_EQ(tank.Radius(), 0.5);
  EXPECT_DOUBLE_EQ(tank.MaxFlow(), 0.1);
  EXPECT_FALSE(tank.IsGravityDischarge());
  EXPECT_DOUBLE_EQ(tank.V1Speed(), 2);
  EXPECT_DOUBLE_EQ(tank.V2Speed(), 0.5);
  EXPECT_DOUBLE_EQ(tank.V34Speed(), 0.1);
  EXPECT_NEAR(tank.GetMaxHeight(), 1.2732, 1e-4);
  EXPECT_NEAR(tank.GetMaxPipeArea() * 10000, 200.2, 0.05);
}

}  // namespace
}  // namespace vasorel
