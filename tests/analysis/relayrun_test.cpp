#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>

#include "analysis/relay.h"
#include "control/loopbuilder.h"
#include "model/globals.h"
#include "model/plant.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

// The relay test run in the control step on the default plant with a transmitter one second late
// (an integrator with dead time: the true ultimate gain is about 16 and the period about 4 s).
TEST(RelayRunTest, OnTheDeadTimePlantFindsAnUltimatePointInTheTextbooksRange) {
  RandSeed(1);
  const auto loop = test::PlantLoop(DefaultPlant, 1).Build();
  loop->SetSetpoint(50);
  test::FillTank(*loop, 50);
  loop->SetDemand(TValveId::V2, 30);
  loop->SetTransportDelay(1);
  loop->ApplyTuning({5, 0.25, 0, 20000, 0});  // a calm tuning to start from
  loop->SetAutomatic(true);
  test::ArmSynchronousSteps(*loop);
  test::Steps(*loop, 3000);

  loop->StartRelay(10, 0.1);
  std::optional<TRelayResult> result;
  double seconds = 0;
  while (!result && seconds < RelayTimeLimit) {
    loop->HRTimerCallback();
    seconds += 0.01;
    const TRelayStatus status = loop->RelayStatus();
    result = RelayResult(std::span(status.Cycles.data(), status.KeptCount), status.D);
  }
  ASSERT_TRUE(result.has_value());
  loop->StopRelay(TRelayEnd::Completed);
  loop->HRTimerCallback();
  EXPECT_LT(seconds, 40);
  // The describing function reads a triangle wave as a sine (19 % low), and the hysteresis and the
  // valve's stroke add their own lag: Ku a little lower, Pu a little longer than the textbook's.
  EXPECT_GT(result->Ku, 9);
  EXPECT_LT(result->Ku, 16);
  EXPECT_GT(result->Pu, 4);
  EXPECT_LT(result->Pu, 6);
  EXPECT_EQ(result->D, 10);
  test::Disarm(*loop);
}

}  // namespace
}  // namespace vasorel
