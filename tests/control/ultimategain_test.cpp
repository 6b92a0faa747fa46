#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "control/loopbuilder.h"
#include "model/globals.h"
#include "model/plant.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

// Proportional control of the default tank (constant discharge: an integrator with k = 0.1 %/s
// per % of valve) through a transmitter θ seconds late. Textbook: k·e^(-θs)/s has its ultimate
// gain at π/(2kθ) ≈ 16 and its ultimate period at 4θ, a little lower and longer with the inlet
// valve's stroke.
class UltimateGainTest : public ::testing::Test {
 protected:
  // The error (setpoint - actual level) of every step of a 120 s run after a step from 40 to 50 %.
  std::vector<double> Run(double kp, double theta) {
    RandSeed(1);
    const auto loop = test::PlantLoop(DefaultPlant, 1).Build();
    test::FillTank(*loop, 40);
    loop->SetDemand(TValveId::V2, 30);  // the load
    loop->SetTransportDelay(theta);
    loop->ApplyTuning({kp, 0, 0, 0, 0});
    loop->SetAutomatic(true);
    test::ArmSynchronousSteps(*loop);
    loop->SetSetpoint(50);
    std::vector<double> error;
    for (int k = 0; k < 12000; ++k) {
      loop->HRTimerCallback();
      error.push_back(50 - loop->LastSnapshot().Tank.PercLoad);
    }
    test::Disarm(*loop);
    return error;
  }

  // Peak to peak of the error between two times, s.
  static double Swing(const std::vector<double>& error, double from, double to) {
    const auto first = error.begin() + static_cast<std::ptrdiff_t>(from * 100);
    const auto last = error.begin() + static_cast<std::ptrdiff_t>(to * 100);
    const auto [low, high] = std::minmax_element(first, last);
    return *high - *low;
  }

  // Mean time between upward crossings of the error's mean over the last 60 s.
  static double Period(const std::vector<double>& error) {
    const std::size_t from = error.size() - 6000;
    double mean = 0;
    for (std::size_t k = from; k < error.size(); ++k) mean += error[k];
    mean /= 6000;
    std::vector<std::size_t> ups;
    for (std::size_t k = from + 1; k < error.size(); ++k) {
      if (error[k - 1] < mean && error[k] >= mean) ups.push_back(k);
    }
    if (ups.size() < 2) return 0;
    return static_cast<double>(ups.back() - ups.front()) / 100 / static_cast<double>(ups.size() - 1);
  }
};

TEST_F(UltimateGainTest, WithOneSecondOfDeadTimeKp10DecaysAndKp25DoesNot) {
  const std::vector<double> below = Run(10, 1);
  EXPECT_LT(Swing(below, 60, 120), 0.01 * Swing(below, 5, 30));
  const std::vector<double> above = Run(25, 1);
  EXPECT_GT(Swing(above, 90, 120), 0.9 * Swing(above, 10, 30));
  EXPECT_GT(Swing(above, 90, 120), 1.0);
}

TEST_F(UltimateGainTest, AtTheUltimateGainTheOscillationHoldsWithAPeriodNearFourDeadTimes) {
  const std::vector<double> error = Run(16, 1);
  EXPECT_GT(Swing(error, 90, 120), 0.9 * Swing(error, 10, 30));
  EXPECT_NEAR(Period(error), 4.0, 0.15 * 4.0);
}

TEST_F(UltimateGainTest, WithoutDeadTimeEvenAHugeGainSettles) {
  // A fast valve adds almost no lag: no finite ultimate gain, which is why the exercise needs θ.
  const std::vector<double> error = Run(200, 0);
  EXPECT_LT(Swing(error, 60, 120), 0.01);
}

}  // namespace
}  // namespace vasorel
