#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "control/loopbuilder.h"
#include "control/relaylaw.h"
#include "model/globals.h"
#include "model/plant.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

TEST(RelayLawTest, SwitchesWithHysteresisAroundTheStartingOutput) {
  struct Case {
    double direction, u0, d, h;
  };
  for (const Case c : {Case{1, 30, 10, 0.5}, Case{-1, 30, 10, 0.5}, Case{1, 95, 10, 0.5}, Case{1, 0, 5, 0}}) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction << " u0 " << c.u0);
    TRelayLaw relay;
    relay.Start(c.u0, c.d, c.h, c.direction, -0.1);  // a level just above the setpoint: low first
    const double high = std::clamp(c.u0 + c.direction * c.d, 0.0, 100.0);
    const double low = std::clamp(c.u0 - c.direction * c.d, 0.0, 100.0);
    struct StepCase {
      double error, output;
    };
    // Inside the band the relay keeps its state; it switches only beyond +h or -h.
    const StepCase steps[] = {{-0.1, low},  {c.h, low},         {c.h + 0.01, high},           {0, high},
                              {-c.h, high}, {-c.h - 0.01, low}, {0.2, c.h < 0.2 ? high : low}};
    for (const StepCase& s : steps) EXPECT_DOUBLE_EQ(relay.Step(s.error, 50, 50, 0.01), s.output) << s.error;
    EXPECT_TRUE(relay.Active());
  }
}

TEST(RelayLawTest, RecordsEachCycleBetweenSwitchesToTheHighState) {
  TRelayLaw relay;
  relay.Start(30, 10, 0.5, 1, 1);
  // A square wave of the error: 150 steps above +h, 250 below -h, with the level following.
  for (int cycle = 0; cycle < 12; ++cycle) {
    for (int k = 0; k < 400; ++k) {
      const double error = k < 150 ? 1 : -1;
      const double level = 50 + std::sin(2 * M_PI * k / 400) * (1 + 0.01 * cycle);
      relay.Step(error, level, 50, 0.01);
    }
  }
  // The start was already high, so the first switch up (at 4 s) opens the first cycle: the
  // switches at 4, 8, ..., 44 s close 10 whole cycles.
  EXPECT_EQ(relay.CycleCount(), 10u);
  std::size_t kept = 0;
  const auto cycles = relay.NewestCycles(kept);
  ASSERT_EQ(kept, TRelayLaw::KeptCycles);
  for (std::size_t i = 0; i < kept; ++i) EXPECT_NEAR(cycles[i].Period, 4.0, 1e-9);
  EXPECT_NEAR(cycles[kept - 1].High, 50 + 1.10, 0.01);  // the newest, amplitude growing 1 % a cycle
  EXPECT_NEAR(cycles[kept - 1].Low, 50 - 1.10, 0.01);
  EXPECT_LT(cycles[0].High, cycles[kept - 1].High);
}

TEST(RelayLawTest, EndsItselfOnTimeAndOnALevelOutOfItsBand) {
  struct Case {
    double level;
    int steps;
    TRelayEnd end;
  };
  for (const Case c : {Case{50, 12001, TRelayEnd::Timeout}, Case{4.9, 1, TRelayEnd::LevelOut},
                       Case{95.1, 1, TRelayEnd::LevelOut}, Case{50, 12000, TRelayEnd::None}}) {
    TRelayLaw relay;
    relay.Start(30, 10, 0.5, 1, 1);
    double u = 0;
    for (int k = 0; k < c.steps; ++k) u = relay.Step(1, 50, c.level, 0.01);
    EXPECT_EQ(relay.EndReason(), c.end) << c.level << " " << c.steps;
    EXPECT_EQ(relay.Active(), c.end == TRelayEnd::None);
    if (c.end != TRelayEnd::None) {
      EXPECT_EQ(u, 30);  // back to u0
    }
  }
}

// The relay in the control step, on the default plant.
class RelayStepTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    RandSeed(5);
    loop = test::PlantLoop(DefaultPlant, 1).Build();
    loop->SetSetpoint(50);
    test::FillTank(*loop, 50);
    const bool charge = GetParam();
    // The undriven valve is the load.
    loop->SetDemand(charge ? TValveId::V2 : TValveId::V1, 30);
    loop->SetDrivenValve(charge);
    loop->ApplyTuning({5, 0.5, 0, 10000, 0});
    loop->SetAutomatic(true);
    test::ArmSynchronousSteps(*loop);
    Steps(3000);
  }
  void TearDown() override { test::Disarm(*loop); }
  void Steps(int n) { test::Steps(*loop, n); }
  double Output() const { return loop->Controller().OuVal; }
  std::unique_ptr<TControlLoop> loop;
};

TEST_P(RelayStepTest, ReplacesThePidAndResumesItWithoutABump) {
  // It swings around the output's mean of the last seconds, not the output of the moment.
  const double u0 = loop->OutputMean();
  loop->StartRelay(10, 0.1);
  EXPECT_TRUE(loop->RelayStatus().Pending);
  Steps(1);
  TRelayStatus status = loop->RelayStatus();
  EXPECT_TRUE(status.Active);
  EXPECT_DOUBLE_EQ(status.U0, u0);
  Steps(2000);
  status = loop->RelayStatus();
  EXPECT_GE(status.CycleCount, 3u);
  // Every output of the relay is u0 + d or u0 - d.
  for (int k = 0; k < 200; ++k) {
    Steps(1);
    EXPECT_NEAR(std::abs(Output() - u0), 10, 1e-9);
  }
  loop->StopRelay(TRelayEnd::Completed);
  Steps(1);
  EXPECT_FALSE(loop->RelayStatus().Active);
  EXPECT_EQ(loop->RelayStatus().End, TRelayEnd::Completed);
  // The first PID step gives u0 again, and the next ones move on from there.
  EXPECT_NEAR(Output(), u0, 1e-9);
  Steps(1);
  EXPECT_NEAR(Output(), u0, 1.0);
}

TEST_P(RelayStepTest, GoingToManualEndsIt) {
  loop->StartRelay(10, 0.1);
  Steps(100);
  loop->SetAutomatic(false);
  Steps(1);
  EXPECT_FALSE(loop->RelayStatus().Active);
  EXPECT_EQ(loop->RelayStatus().End, TRelayEnd::Manual);
}

TEST_P(RelayStepTest, ACancelBeforeItsFirstStepStartsNothing) {
  const double u0 = Output();
  loop->StartRelay(10, 0.1);
  loop->StopRelay(TRelayEnd::Operator);
  Steps(1);
  EXPECT_FALSE(loop->RelayStatus().Active);
  EXPECT_EQ(loop->RelayStatus().End, TRelayEnd::Operator);
  EXPECT_NEAR(Output(), u0, 1.0);  // the PID went on
}

TEST_P(RelayStepTest, ARequestInManualModeStartsNothingAndSaysWhy) {
  loop->SetAutomatic(false);
  loop->StartRelay(10, 0.1);
  Steps(1);
  EXPECT_FALSE(loop->RelayStatus().Active);
  EXPECT_FALSE(loop->RelayStatus().Pending);
  EXPECT_EQ(loop->RelayStatus().End, TRelayEnd::Manual);
}

TEST_P(RelayStepTest, AStoppedRunAbandonsItSoTheNextRunStartsWithThePid) {
  loop->StartRelay(10, 0.1);
  Steps(100);
  loop->SetTimerActive(false);
  loop->AbandonRelay(TRelayEnd::Operator);
  EXPECT_FALSE(loop->RelayStatus().Active);
  EXPECT_EQ(loop->RelayStatus().End, TRelayEnd::Operator);
  loop->SetTimerActive(true);
  const double before = Output();
  Steps(1);
  EXPECT_FALSE(loop->RelayStatus().Active);
  EXPECT_NEAR(Output(), before, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Actuators, RelayStepTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Inlet" : "Outlet"; });

}  // namespace
}  // namespace vasorel
