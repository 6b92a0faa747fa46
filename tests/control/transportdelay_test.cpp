#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "control/loopbuilder.h"
#include "model/globals.h"
#include "model/plant.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

// A loop on the default plant, stepped on the test's thread.
class TransportDelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RandSeed(11);
    loop = test::PlantLoop(DefaultPlant, 1).Build();
    test::ArmSynchronousSteps(*loop);
  }
  void TearDown() override { test::Disarm(*loop); }

  // The measured level of each step as the tank gives it, and as the controller saw it.
  void Run(int steps, std::vector<double>& measured, std::vector<double>& seen) {
    for (int k = 0; k < steps; ++k) {
      loop->HRTimerCallback();
      const TStepSnapshot shot = loop->LastSnapshot();
      measured.push_back(shot.Tank.PercMeasLoad);
      seen.push_back(shot.InVal);
    }
  }

  std::unique_ptr<TControlLoop> loop;
};

TEST_F(TransportDelayTest, ZeroDelayIsTheMeasurementItself) {
  loop->SetNoise(10);
  loop->SetDemand(TValveId::V1, 60);
  std::vector<double> measured, seen;
  Run(300, measured, seen);
  EXPECT_EQ(seen, measured);  // bit for bit
}

TEST_F(TransportDelayTest, ADelayOfNCyclesShowsTheReadingOfNCyclesBefore) {
  loop->SetNoise(10);
  loop->SetDemand(TValveId::V1, 60);
  for (const int n : {1, 7, 100}) {
    SCOPED_TRACE(n);
    loop->BeginRun();  // the transmitter afresh
    loop->SetTransportDelay(n / 100.0);
    EXPECT_DOUBLE_EQ(loop->TransportDelay(), n / 100.0);
    std::vector<double> measured, seen;
    Run(300, measured, seen);
    for (int k = 0; k < 300; ++k) {
      // Before n readings exist, the transmitter reports the run's first one.
      ASSERT_EQ(seen[k], measured[std::max(0, k - n)]) << "step " << k;
    }
  }
}

TEST_F(TransportDelayTest, AChangeDuringARunTakesEffectAtTheNextStep) {
  loop->SetDemand(TValveId::V1, 100);
  std::vector<double> measured, seen;
  Run(200, measured, seen);
  loop->SetTransportDelay(0.5);
  Run(1, measured, seen);
  EXPECT_EQ(seen.back(), measured[measured.size() - 1 - 50]);
  loop->SetTransportDelay(0);
  Run(1, measured, seen);
  EXPECT_EQ(seen.back(), measured.back());
}

TEST_F(TransportDelayTest, TheDelayStaysWithinItsBoundsInWholeCycles) {
  struct Case {
    double asked, kept;
  };
  const Case cases[] = {
      {0, 0},   {1, 1},     {0.014, 0.01}, {0.016, 0.02}, {0.025, 0.02},
      {10, 10}, {10.5, 10}, {-1, 0},       {1e300, 10},   {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    loop->SetTransportDelay(c.asked);
    EXPECT_DOUBLE_EQ(loop->TransportDelay(), c.kept) << c.asked;
  }
}

}  // namespace
}  // namespace vasorel
