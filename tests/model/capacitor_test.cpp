#include "model/capacitor.h"

#include <gtest/gtest.h>

#include "model/globals.h"

namespace vasorel {
namespace {

class LagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CycleRate = 100;
    RandSeed(7);
    lag.SetLevel(0);
    lag.SetAutoDischarge(false);
    lag.SetK(0.005);
  }

  void Run(int cycles) {
    for (int i = 0; i < cycles; ++i) lag.Update();
  }

  TCapac lag;
};

TEST_F(LagTest, ConsoleFactorFollowsTheFirstOrderCurve) {
  lag.SetLevel(100);
  EXPECT_EQ(lag.Level(), 0);  // the request is not the lagged level
  Run(100);
  EXPECT_NEAR(lag.Level(), 39.4, 0.05);
  Run(299);
  EXPECT_LE(lag.Level(), 86.5);
  lag.Update();
  EXPECT_GT(lag.Level(), 86.5);
}

TEST_F(LagTest, ApproachStopsShortOfTheRequestOnTheSideItCameFrom) {
  lag.SetLevel(60);
  Run(20000);
  EXPECT_LT(lag.Level(), 60);
  EXPECT_GT(lag.Level(), 60 - Epsilon / 0.005 - 1e-9);

  lag.SetLevel(0);
  Run(20000);
  EXPECT_GT(lag.Level(), 0);
  EXPECT_LT(lag.Level(), Epsilon / 0.005 + 1e-9);
}

TEST_F(LagTest, FactorAboveOneStopsARiseExactlyAndOvershootsAFall) {
  lag.SetK(1.5);
  lag.SetLevel(50);
  lag.Update();
  EXPECT_EQ(lag.Level(), 50);
  lag.SetLevel(20);
  lag.Update();
  EXPECT_EQ(lag.Level(), 5);  // 50 - 1.5 × 30
  lag.Update();
  EXPECT_EQ(lag.Level(), 20);
}

TEST_F(LagTest, SettledLevelStaysPutAndStillDrawsOneNumberPerCycle) {
  lag.SetK(1);
  lag.SetLevel(30);
  lag.Update();
  RandSeed(99);
  Random();
  const double second = Random();
  RandSeed(99);
  lag.Update();
  EXPECT_EQ(lag.Level(), 30);
  EXPECT_EQ(Random(), second);
}

TEST_F(LagTest, AutoDischargeLowersBothLevelsWithoutLimit) {
  lag.SetAutoDischarge(true);
  for (int i = 1; i <= 3; ++i) {
    lag.Update();
    EXPECT_DOUBLE_EQ(lag.Level(), -0.005);
    EXPECT_DOUBLE_EQ(lag.Request(), -0.005 * i);
  }
  // The request fell by 0.005 per cycle: the lag is now drawn below zero and clipped back each cycle.
  lag.SetAutoDischarge(false);
  lag.SetK(1);
  lag.Update();
  EXPECT_EQ(lag.Level(), 0);
}

TEST_F(LagTest, NoiseEntersTheLaggedLevelWithinItsBound) {
  lag.SetK(1);
  lag.SetLevel(50);
  lag.Update();
  lag.SetK(0);
  lag.SetNoise(10);
  for (int i = 0; i < 200; ++i) {
    const double before = lag.Level();
    lag.Update();
    ASSERT_LE(std::abs(lag.Level() - before), 0.05);
  }
  EXPECT_NE(lag.Level(), 50);
}

TEST(LagThau, MeasuresTheTimeConstantAndEndsForEveryFactor) {
  struct Case {
    double k;
    std::uint32_t ms;
  };
  for (const Case& c : {Case{0.01, 1000}, Case{0.005, 2000}, Case{0.5, 15}, Case{1, 5}, Case{2, 5}, Case{0, 0},
                        Case{-0.3, 0}, Case{Epsilon / 14, 0}, Case{1e-12, 0}}) {
    TCapac lag;
    lag.SetK(c.k);
    EXPECT_EQ(lag.MeasureThau(), c.ms) << "K " << c.k;
  }
}

TEST_F(LagTest, SetSettledStartsTheLagAtItsRequest) {
  lag.SetSettled(50);
  EXPECT_EQ(lag.Level(), 50);
  EXPECT_EQ(lag.Request(), 50);
  Run(100);
  EXPECT_EQ(lag.Level(), 50);
}

}  // namespace
}  // namespace vasorel
