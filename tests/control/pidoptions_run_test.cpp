#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "control/controlloop.h"
#include "control/pidlaw.h"
#include "model/plant.h"
#include "support/filltank.h"
#include "support/loopfixture.h"
#include "support/plantrun.h"

namespace vasorel::test {
namespace {

// Ku 16, Pu 4 s: Kp 9.408, TI 2000 ms, TD 500 ms.
constexpr double ZnKp = 9.408, ZnKi = 4.704, ZnKd = 4.704;

// The default plant held at `level` by the ZN PID through a transmitter 1 s late, V2 at 30 %.
void SettleZn(PlantRun& run, const TPidOptions& options) {
  run.loop->SetDemand(TValveId::V2, 30);
  run.loop->SetTransportDelay(1);
  run.loop->ApplyTuning({ZnKp, ZnKi, ZnKd, 2000, 500});
  run.loop->SetPidOptions(options);
  run.loop->SetAutomatic(true);
  run.Run(60);
}

// The level's overshoot of the step from 60 % down to 50 %, in % of the step.
double StepDownOvershoot(TAntiWindup antiWindup) {
  PlantRun run(1, 60);
  TPidOptions options;
  options.AntiWindup = antiWindup;
  SettleZn(run, options);
  run.loop->SetSetpoint(50);
  double lowest = 100;
  run.Run(40, [&] { lowest = std::min(lowest, run.Shot().Tank.PercLoad); });
  return (50 - lowest) / 10 * 100;
}

// Going down, V1 closes and only V2 drains: the clamped integral runs far below its need meanwhile.
TEST(PidOptionsRunTest, TheStepDownWindsUpUnderTheClampAndNotUnderItsCures) {
  const double clamp = StepDownOvershoot(TAntiWindup::Clamp);
  EXPECT_NEAR(clamp, 47, 2);
  EXPECT_LT(StepDownOvershoot(TAntiWindup::Conditional), 15);
  EXPECT_LT(StepDownOvershoot(TAntiWindup::BackCalculation), 20);
}

// The standard deviation of the output's change from one step to the next, with noise 10.
double OutputSpread(double filterN) {
  PlantRun run(3, 50);
  run.loop->SetNoise(10);
  TPidOptions options;
  options.FilterN = filterN;
  SettleZn(run, options);
  std::vector<double> changes;
  double last = run.Shot().OuVal;
  run.Run(30, [&] {
    const double output = run.Shot().OuVal;
    changes.push_back(output - last);
    last = output;
  });
  double mean = 0;
  for (const double change : changes) mean += change;
  mean /= static_cast<double>(changes.size());
  double sum = 0;
  for (const double change : changes) sum += (change - mean) * (change - mean);
  return std::sqrt(sum / static_cast<double>(changes.size()));
}

TEST(PidOptionsRunTest, AFilterOfTenCalmsTheNoisyOutputFivefold) { EXPECT_GT(OutputSpread(0), 5 * OutputSpread(10)); }

struct LoadResponse {
  double iae = 0;         // % s over the 30 s after V3 opens 20 %
  double finalError = 0;  // mean of the last 5 s
};

LoadResponse V3Step(bool feedforward) {
  PlantRun run(5, 50);
  TPidOptions options;
  options.Feedforward = feedforward;
  SettleZn(run, options);
  run.loop->SetDemand(TValveId::V3, 20);
  LoadResponse response;
  int step = 0;
  run.Run(30, [&] {
    const double error = 50 - run.Shot().Tank.PercLoad;
    response.iae += std::abs(error) * 0.01;
    if (++step > 2500) response.finalError += error / 500;
  });
  return response;
}

TEST(PidOptionsRunTest, FeedforwardOfV3CutsTheLoadsErrorAndLeavesNoOffset) {
  const LoadResponse without = V3Step(false);
  const LoadResponse with = V3Step(true);
  EXPECT_LT(with.iae, without.iae / 3);
  EXPECT_NEAR(with.finalError, 0, 0.01);
  EXPECT_NEAR(without.finalError, 0, 0.01);
}

// The balancing change, put on the driven valve by hand, holds the level against V3 or V4 for
// either valve and either discharge law: the derivation agrees with the tank's own equations.
TEST(PidOptionsRunTest, TheBalancingChangeHoldsTheTanksLevel) {
  for (const bool gravity : {false, true}) {
    for (const bool chargeDriven : {true, false}) {
      for (const bool inlet : {true, false}) {
        SCOPED_TRACE(testing::Message() << "gravity " << gravity << ", charge driven " << chargeDriven << ", V3 "
                                        << inlet);
        RandSeed(1);
        TTank tank;
        TPlant plant = DefaultPlant;
        plant.GravityDischarge = gravity;
        plant.V1Speed = plant.V2Speed = plant.V34Speed = 0;
        ApplyPlant(tank, plant);
        FillTank(tank, 50);
        // Balanced at 40 % of the driven valve.
        const double outflowShare = gravity ? tank.AvailGravityFlow() / tank.MaxFlow() : 1;
        tank.SetCharge(chargeDriven ? 40 : 40 * outflowShare);
        tank.SetDischarge(chargeDriven ? 40 / outflowShare : 40);
        tank.Update();
        tank.SetDisturbCharge(inlet ? 10 : 0);
        tank.SetDisturbDischarge(inlet ? 0 : 10);
        tank.Update();
        const TTank::TState state = tank.State();
        TFlowBalance flows;
        flows.ChargeDriven = chargeDriven;
        flows.InletCapacity = tank.MaxFlow();
        flows.OutletCapacity = gravity ? tank.AvailGravityFlow() : tank.MaxFlow();
        flows.OtherFlow = chargeDriven ? state.Flows[1] : state.Flows[0];
        flows.DisturbIn = state.Flows[2];
        flows.DisturbOut = state.Flows[3];
        const TFeedforward feedforward = BalanceFeedforward(flows);
        EXPECT_GT(std::abs(feedforward.Change), 5);
        if (chargeDriven) {
          tank.SetCharge(feedforward.Balancing);
        } else {
          tank.SetDischarge(feedforward.Balancing);
        }
        const double before = tank.PercLoad();
        for (int k = 0; k < 100; ++k) tank.Update();
        EXPECT_NEAR(tank.PercLoad(), before, 0.02);
      }
    }
  }
}

class PidOptionsLoopTest : public LoopFixture {
 protected:
  void SetUp() override {
    LoopFixture::SetUp();
    HoldLevel(40);
    ArmSynchronousSteps();
    loop->ApplyTuning({2, 1, 0, 2000, 0});
  }
};

TEST_F(PidOptionsLoopTest, RefusedOptionsThrowTheirSpanishReasonAndChangeNothing) {
  TPidOptions accepted;
  accepted.AntiWindup = TAntiWindup::BackCalculation;
  accepted.FilterN = 8;
  loop->SetPidOptions(accepted);
  TPidOptions refused = accepted;
  refused.SetpointWeight = 2;
  try {
    loop->SetPidOptions(refused);
    ADD_FAILURE() << "accepted b = 2";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "El peso de consigna b debe estar entre 0 y 1.");
  }
  EXPECT_EQ(loop->PidOptions(), accepted);
}

TEST_F(PidOptionsLoopTest, ContributionsOfTheNewestStepAddUpToTheOutput) {
  loop->SetAutomatic(true);
  Step(50);  // error 10: P 20, I 0.1
  TPidContributions parts = loop->LastSnapshot().Pid;
  EXPECT_TRUE(parts.LawActive);
  EXPECT_NEAR(parts.P, 20, 1e-9);
  EXPECT_NEAR(parts.I, 0.1, 1e-9);
  EXPECT_EQ(parts.D, 0);
  EXPECT_EQ(parts.Feedforward, 0);
  EXPECT_NEAR(parts.Total, 20.1, 1e-9);
  EXPECT_EQ(parts.Output, loop->Controller().OuVal);

  // The outlet sees the controller's sum reversed.
  loop->SetDrivenValve(false);
  Step(30);
  parts = loop->LastSnapshot().Pid;
  EXPECT_NEAR(parts.P, 20, 1e-9);
  EXPECT_NEAR(parts.Total, 20 + parts.I, 1e-9);
  EXPECT_EQ(parts.Output, loop->Controller().OuVal);

  loop->SetAutomatic(false);
  Step(30);
  parts = loop->LastSnapshot().Pid;
  EXPECT_FALSE(parts.LawActive);
  EXPECT_EQ(parts.Total, 0);
  EXPECT_EQ(parts.Output, loop->Controller().OuVal);
}

TEST_F(PidOptionsLoopTest, AnOptionTakesEffectFromTheNextStep) {
  loop->SetAutomatic(true);
  ChangeController([](TControllerState& s) { s.Kd = 0.1; });
  Step(40);
  Step(50);  // the error jumps by 10: D kicks
  EXPECT_EQ(loop->Controller().OuVal, 100);
  TPidOptions options;
  options.DerivativeOnMeasurement = true;
  loop->SetPidOptions(options);
  Step(40);
  Step(50);  // the level did not move: no derivative
  const TControllerState state = loop->Controller();
  EXPECT_NEAR(state.OuVal, 20 + state.ErrInt, 1e-9);
}

// Switching the feedforward on or off in the middle of a load leaves the output where it was.
TEST(PidOptionsRunTestBump, SwitchingTheFeedforwardDoesNotBumpTheOutput) {
  PlantRun run(5, 50);
  SettleZn(run, {});
  run.loop->SetDemand(TValveId::V3, 20);
  run.Run(30);
  TPidOptions options;
  options.Feedforward = true;
  for (const bool on : {true, false}) {
    const double before = run.Shot().OuVal;
    options.Feedforward = on;
    run.loop->SetPidOptions(options);
    run.Run(0.01);
    EXPECT_NEAR(run.Shot().OuVal, before, 0.5);
    EXPECT_NEAR(run.Shot().Pid.Feedforward, on ? -20 : 0, 1e-9);
    run.Run(10);
  }
}

// The console flips every switch and reads the contributions while the timer thread steps.
TEST_F(PidOptionsLoopTest, OptionsCrossTheLockWithoutARace) {
  loop->SetPlant(DefaultPlant);
  loop->SetNoise(1);
  loop->SetDemand(TValveId::V3, 10);
  loop->ApplyTuning({ZnKp, ZnKi, ZnKd, 2000, 500});
  loop->SetAutomatic(true);
  loop->SetTimerActive(false);
  loop->SetTimerDriver(TTimerDriver::Threaded);
  loop->OpenLoopClock();
  loop->SetTimerActive(true);

  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  const TAntiWindup choices[] = {TAntiWindup::Clamp, TAntiWindup::Conditional, TAntiWindup::BackCalculation};
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
    TPidOptions options;
    options.AntiWindup = choices[i % 3];
    options.FilterN = i % 4 == 0 ? 0 : 10;
    options.DerivativeOnMeasurement = i % 5 == 0;
    options.SetpointWeight = i % 2 == 0 ? 1 : 0.5;
    options.Feedforward = i % 7 < 3;
    loop->SetPidOptions(options);
    EXPECT_EQ(loop->PidOptions(), options);
    const TPidContributions parts = loop->LastSnapshot().Pid;
    EXPECT_GE(parts.Output, 0);
    EXPECT_LE(parts.Output, 100);
    if (parts.LawActive) {
      EXPECT_NEAR(parts.P + parts.I + parts.D + parts.Feedforward, parts.Total, 1e-6);
    }
    loop->SetSetpoint(30 + i % 40);
    if (i % 40 == 0) loop->SetDrivenValve(i % 80 == 0);
  }
  loop->SetTimerActive(false);
  EXPECT_GT(recorder.Steps.load(), 10);
}

}  // namespace
}  // namespace vasorel::test
