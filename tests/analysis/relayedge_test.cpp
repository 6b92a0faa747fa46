#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "analysis/relay.h"
#include "control/loopbuilder.h"
#include "control/relaylaw.h"
#include "model/globals.h"
#include "model/plant.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

TEST(RelaySwingTest, IsTheRoomLeftOnBothSidesOfU0) {
  struct Case {
    double d, u0, swing;
    TRelayRefusal refusal;
  };
  for (const Case c : {Case{10, 50, 10, TRelayRefusal::None}, Case{10, 95, 5, TRelayRefusal::None},
                       Case{10, 7, 7, TRelayRefusal::None}, Case{10, 98, 2, TRelayRefusal::None},
                       Case{10, 98.5, 1.5, TRelayRefusal::NoRoom}, Case{1, 50, 1, TRelayRefusal::NoRoom},
                       Case{10, 100, 0, TRelayRefusal::Saturated}, Case{10, 0, 0, TRelayRefusal::Saturated}}) {
    SCOPED_TRACE(testing::Message() << "d " << c.d << " u0 " << c.u0);
    EXPECT_DOUBLE_EQ(RelaySwing(c.d, c.u0), c.swing);
    EXPECT_EQ(CheckRelayStart(c.d, c.u0, c.u0), c.refusal);
  }
  // An output of the moment at a limit refuses too, whatever its mean.
  EXPECT_EQ(CheckRelayStart(10, 60, 100), TRelayRefusal::Saturated);
  EXPECT_EQ(CheckRelayStart(10, 60, std::nan("")), TRelayRefusal::Saturated);
  EXPECT_EQ(RelaySwingReducedMessage("7,0"), "d reducido a 7,0 %: la válvula está cerca de su límite");
  EXPECT_TRUE(RelaySwingReduced(10, 5));
  EXPECT_FALSE(RelaySwingReduced(5, 5));
}

// The default plant with a transmitter one second late, the inlet driven by a PID, settled at 50 %.
class RelayEdgeTest : public ::testing::Test {
 protected:
  void Settle(double outlet, double kp, double ki, double kd) {
    RandSeed(1);
    loop = test::PlantLoop(DefaultPlant, 1).Build();
    loop->SetSetpoint(50);
    test::FillTank(*loop, 50);
    loop->SetDemand(TValveId::V2, outlet);
    loop->SetDrivenValve(true);
    loop->SetTransportDelay(1);
    loop->ApplyTuning({kp, ki, kd, 0, 0});
    loop->SetAutomatic(true);
    test::ArmSynchronousSteps(*loop);
    Steps(30000);
  }
  void TearDown() override {
    if (loop) test::Disarm(*loop);
  }
  void Steps(int n) { test::Steps(*loop, n); }
  double Output() const { return loop->Controller().OuVal; }
  // Runs the relay until its cycles agree; the status at that moment.
  std::optional<TRelayResult> RunRelay(double d, double h, TRelayStatus& status) {
    loop->StartRelay(d, h);
    for (int k = 0; k < static_cast<int>(RelayTimeLimit * 100); ++k) {
      Steps(1);
      status = loop->RelayStatus();
      if (!status.Active && !status.Pending) return std::nullopt;
      const auto result = RelayResult(std::span(status.Cycles.data(), status.KeptCount), status.D);
      if (result) return result;
    }
    return std::nullopt;
  }
  std::unique_ptr<TControlLoop> loop;
};

TEST_F(RelayEdgeTest, NearTheValvesLimitTheSwingShrinksAndKuMatchesAnUnclippedTest) {
  // V2 at 95 %: the inlet balances it at 95 %, with room for 5 % above.
  Settle(95, 5, 0.25, 0);
  TRelayStatus clipped;
  const auto reduced = RunRelay(10, 0.1, clipped);
  ASSERT_TRUE(reduced.has_value());
  EXPECT_NEAR(clipped.U0, 95, 0.01);
  EXPECT_NEAR(clipped.D, 5, 0.01);
  EXPECT_DOUBLE_EQ(clipped.RequestedD, 10);
  EXPECT_TRUE(RelaySwingReduced(clipped.RequestedD, clipped.D));
  loop->StopRelay(TRelayEnd::Completed);
  Steps(30000);

  TRelayStatus plain;
  const auto unclipped = RunRelay(5, 0.1, plain);
  ASSERT_TRUE(unclipped.has_value());
  EXPECT_FALSE(RelaySwingReduced(plain.RequestedD, plain.D));
  // Both are the same test; with d = 10 taken at its word Ku would read 9.04/5·10 ≈ 13.9.
  EXPECT_NEAR(reduced->Ku, unclipped->Ku, 0.03 * unclipped->Ku);
  EXPECT_NEAR(reduced->Ku, 10.19, 0.5);
  EXPECT_NEAR(reduced->Pu, unclipped->Pu, 0.1);
}

TEST_F(RelayEdgeTest, ASaturatedOutputRefusesTheStartAndChangesNothing) {
  Settle(30, 5, 0.25, 0);
  loop->SetSetpoint(90);  // far above: the inlet opens fully
  Steps(100);
  ASSERT_DOUBLE_EQ(Output(), 100);
  loop->StartRelay(10, 0.1);
  Steps(1);
  const TRelayStatus status = loop->RelayStatus();
  EXPECT_FALSE(status.Active);
  EXPECT_FALSE(status.Pending);
  EXPECT_EQ(status.Refusal, TRelayRefusal::Saturated);
  EXPECT_FALSE(RelayRefusalMessage(status.Refusal).empty());
  EXPECT_DOUBLE_EQ(Output(), 100);  // the PID went on
}

TEST_F(RelayEdgeTest, TheHandBackDoesNotJumpOnTheStepsAfterIt) {
  // The Ziegler-Nichols PID of this plant: Kp 9.408, Ki 4.704, Kd 4.704.
  Settle(30, 9.408, 4.704, 4.704);
  loop->StartRelay(10, 0.1);
  Steps(1234);  // stopped at some moment of a cycle, with the level moving
  ASSERT_TRUE(loop->RelayStatus().Active);
  const double u0 = loop->RelayStatus().U0;
  loop->StopRelay(TRelayEnd::Completed);
  Steps(1);
  EXPECT_NEAR(Output(), u0, 1e-6);
  double previous = Output();
  for (int k = 0; k < 10; ++k) {
    Steps(1);
    EXPECT_NEAR(Output(), previous, 0.5) << "step " << k + 1 << " after the hand-back";
    previous = Output();
  }
}

TEST_F(RelayEdgeTest, AChangeUnderTheTestEndsItDiscardsItsCyclesAndHandsBack) {
  struct Case {
    const char* name;
    std::function<void(TControlLoop&)> change;
    TLabChange expected;
  };
  const Case cases[] = {
      {"dead time", [](TControlLoop& l) { l.SetTransportDelay(2); }, TLabChange::DeadTime},
      {"discharge law",
       [](TControlLoop& l) { test::ChangePlant(l, [](TPlant& plant) { plant.GravityDischarge = true; }); },
       TLabChange::DischargeLaw},
      {"plant",
       [](TControlLoop& l) {
         l.SetPlant({2, 1, 0.1, false, 2, 0.5, 0.1});
       },
       TLabChange::Plant},
      {"driven valve", [](TControlLoop& l) { l.SetDrivenValve(false); }, TLabChange::DrivenValve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settle(30, 5, 0.25, 0);
    loop->StartRelay(10, 0.1);
    Steps(1500);
    ASSERT_TRUE(loop->RelayStatus().Active);
    ASSERT_GT(loop->RelayStatus().KeptCount, 0u);
    c.change(*loop);
    const double opening =
        c.expected == TLabChange::DrivenValve ? loop->Process().Tank.Openings[1] : loop->RelayStatus().U0;
    Steps(1);
    const TRelayStatus status = loop->RelayStatus();
    EXPECT_FALSE(status.Active);
    EXPECT_EQ(status.Change, c.expected);
    EXPECT_EQ(status.KeptCount, 0u);
    EXPECT_FALSE(RelayResult(std::span(status.Cycles.data(), status.KeptCount), status.D).has_value());
    EXPECT_NEAR(Output(), opening, 1e-6);  // the PID took over from where the valve stands
    EXPECT_FALSE(LabChangeMessage(status.Change).empty());
    TearDown();
  }
  EXPECT_EQ(LabChangeMessage(TLabChange::DeadTime), "Ensayo cancelado: cambió el retardo θ durante el ensayo.");
}

TEST_F(RelayEdgeTest, ThePlantPanelsApplyOfTheSamePlantChangesNothing) {
  Settle(30, 5, 0.25, 0);
  loop->StartRelay(10, 0.1);
  Steps(500);
  loop->SetPlant(DefaultPlant);
  Steps(1);
  EXPECT_TRUE(loop->RelayStatus().Active);
  EXPECT_EQ(loop->RelayStatus().Change, TLabChange::None);
}

TEST_F(RelayEdgeTest, ANewTuningAppliedWithoutABumpBarelyMovesTheOutputAtRest) {
  Settle(30, 5, 0.25, 0);
  const double before = Output();
  ASSERT_NEAR(before, 30, 0.01);
  struct Case {
    double kp, ki, kd;
  };
  for (const Case c : {Case{9.408, 4.704, 4.704}, Case{3.2, 0.27, 0}, Case{5, 0.25, 0}}) {
    SCOPED_TRACE(testing::Message() << "Kp " << c.kp << " Ki " << c.ki);
    loop->ApplyTuningBumpless({c.kp, c.ki, c.kd, 0, 0});
    for (int k = 0; k < 50; ++k) {
      Steps(1);
      EXPECT_NEAR(Output(), before, 0.5);
    }
  }
  // The plain apply keeps the integral itself, so the output jumps with the new Ki.
  loop->ApplyTuning({5, 2.5, 0, 0, 0});
  Steps(1);
  EXPECT_GT(Output(), before + 50);
}

TEST_F(RelayEdgeTest, WithoutAnIntegralGainTheIntegralIsKeptAndANewGainStartsItFromNothing) {
  Settle(30, 5, 0.25, 0);
  loop->ApplyTuningBumpless({10, 0, 0, 0, 0});
  EXPECT_NEAR(loop->Controller().ErrInt * 0.25, 30, 0.01);  // ∫e as it was
  // The step would go on integrating without a bound.
  TControllerState manual = loop->Controller();
  manual.Auto = false;
  loop->SetController(manual);
  Steps(1);
  loop->ApplyTuningBumpless({5, 0.25, 0, 0, 0});
  EXPECT_DOUBLE_EQ(loop->Controller().ErrInt, 0);  // Ki·∫e was 0 and stays 0 at the switch
}

}  // namespace
}  // namespace vasorel
