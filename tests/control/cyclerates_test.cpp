#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "control/loopbuilder.h"
#include "model/capacitor.h"
#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

// A timer that cannot tick every 10 ms slows the whole loop; every per-second quantity of the
// plant and the controller must follow the rate of the moment, not a fixed 100 Hz.
struct TRate {
  std::uint32_t MinTimerPeriod;  // ms
  std::uint8_t Rate;             // steps per second
  std::uint8_t Interval;         // ms per step
};

class CycleRateTest : public ::testing::TestWithParam<TRate> {
 protected:
  void SetUp() override {
    RandSeed(3);
    loop = TLoopBuilder().Cycle(CycleForTimer(GetParam().MinTimerPeriod)).SetpointLag(1).Build();
    ASSERT_EQ(CycleRate, GetParam().Rate);
    ASSERT_EQ(CycleInterval, GetParam().Interval);
  }
  void TearDown() override {
    CycleRate = 100;
    CycleInterval = 10;
  }
  std::unique_ptr<TControlLoop> loop;
};

TEST_P(CycleRateTest, TheTankFillsAndItsValvesTravelPerSecond) {
  TTank tank;
  ApplyPlant(tank, DefaultPlant);  // V1 travels 0..100 % in 2 s; a full V1 fills 10 %/s
  tank.SetCharge(100);
  for (int i = 0; i < CycleRate; ++i) tank.Update();
  EXPECT_NEAR(tank.Charge(), 50, 1e-9);  // half way after one second
  for (int i = 0; i < CycleRate; ++i) tank.Update();
  EXPECT_NEAR(tank.Charge(), 100, 1e-9);
  // While opening at a constant speed the valve let in the area of a triangle: 2 s × 10 %/s / 2.
  EXPECT_NEAR(tank.PercLoad(), 10, 10.0 / CycleRate);
  const double before = tank.PercLoad();
  for (int i = 0; i < CycleRate; ++i) tank.Update();
  EXPECT_NEAR(tank.PercLoad() - before, 10, 1e-9);
}

TEST_P(CycleRateTest, AStrokeTimeKeepsTheRateOfTheMomentItWasWritten) {
  TTank tank;
  ApplyPlant(tank, DefaultPlant);
  const std::uint8_t writtenAt = CycleRate;
  tank.SetV1Speed(2);
  CycleRate = 25;  // the rate changes afterwards; the valve's step per cycle does not
  tank.SetCharge(100);
  for (int i = 0; i < writtenAt; ++i) tank.Update();
  EXPECT_NEAR(tank.Charge(), 50, 1e-9);
}

TEST_P(CycleRateTest, MeasurementNoiseIsScaledPerCycle) {
  TCapac lag;
  lag.SetK(1);
  lag.SetLevel(50);
  lag.Update();
  lag.SetK(0);
  lag.SetNoise(10);
  double largest = 0;
  for (int i = 0; i < 500; ++i) {
    const double before = lag.Level();
    lag.Update();
    largest = std::max(largest, std::abs(lag.Level() - before));
  }
  EXPECT_LE(largest, 0.5 * 10 / CycleRate + 1e-12);
  EXPECT_GT(largest, 0.25 * 10 / CycleRate);
}

TEST_P(CycleRateTest, TheControllerIntegratesOverSecondsAndCountsThePeriodInItsInterval) {
  const TCycle& cycle = loop->Cycle();
  EXPECT_DOUBLE_EQ(cycle.DeltaT(), 1.0 / cycle.Rate);
  loop->SetSetpoint(0.5);
  test::ChangePlant(*loop, [](TPlant& plant) {
    plant.MaxFlow = 0;  // the empty tank stays empty whatever the valves do
    plant.V1Speed = 0;
  });
  loop->ApplyTuning({1, 1, 0, 1000, 0});
  loop->SetAutomatic(true);
  test::ArmSynchronousSteps(*loop);
  // A constant error of 0.5 for one second integrates to 0.5 % s, whatever the rate.
  for (int i = 0; i < cycle.Rate; ++i) loop->HRTimerCallback();
  const TControllerState state = loop->Controller();
  EXPECT_NEAR(state.ErrInt, 0.5, 1e-9);
  EXPECT_EQ(state.ErrPerMax, cycle.Interval);  // the first crossing counts one interval
  EXPECT_EQ(state.ErrPer, static_cast<std::uint32_t>((cycle.Rate - 1) * cycle.Interval));
  test::Disarm(*loop);
}

INSTANTIATE_TEST_SUITE_P(Rates, CycleRateTest,
                         ::testing::Values(TRate{1, 100, 10}, TRate{15, 67, 15}, TRate{20, 50, 20}),
                         [](const auto& info) { return "Hz" + std::to_string(info.param.Rate); });

}  // namespace
}  // namespace vasorel
