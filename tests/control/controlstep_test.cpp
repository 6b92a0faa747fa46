#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "control/controlloop.h"
#include "loop_fixture.h"

namespace vasorel::test {
namespace {

constexpr double Level = 40;  // the measured level of every step below

class ControlStepTest : public LoopFixture {
 protected:
  void SetUp() override {
    LoopFixture::SetUp();
    HoldLevel(Level);
    ArmSynchronousSteps();
  }

  void SetGains(double kp, double ki, double kd) {
    loop.Kp = kp;
    loop.Ki = ki;
    loop.Kd = kd;
  }

  // A step whose error (setpoint minus level) is `error`.
  std::int32_t StepWithError(double error) { return Step(Level + error); }
};

TEST_F(ControlStepTest, DoesNothingUnlessARunIsActiveAndTheTimerIsMarkedStarted) {
  struct Gate {
    bool running;
    bool started;
  };
  for (const Gate gate : {Gate{false, true}, Gate{true, false}, Gate{false, false}}) {
    SCOPED_TRACE(testing::Message() << "running " << gate.running << ", started " << gate.started);
    loop.Running = gate.running;
    loop.HRTimer.IsStarted = gate.started;
    loop.Auto = true;
    loop.Kp = 40;
    loop.SetpointTh->SetLevel(60);
    loop.HRTimerCallback();
    EXPECT_EQ(steps.load(), 0);
    EXPECT_EQ(loop.SetpointTh->Level(), 0);
    EXPECT_EQ(loop.SpVal, 0);
    EXPECT_EQ(loop.ErrPer, 0u);
    EXPECT_EQ(loop.FFpsCount, 0u);
  }
}

struct PidCase {
  std::string name;
  double kp, ki, kd;
  double errInt, errCurBak;
  bool actIsCharge;
  double error;
  double errTotal, output, errIntAfter, errDerAfter;
};

void PrintTo(const PidCase& c, std::ostream* os) { *os << c.name; }

class PidLawTest : public ControlStepTest, public testing::WithParamInterface<PidCase> {};

TEST_P(PidLawTest, ComputesTheOutputAndWritesItToTheDrivenValveOnly) {
  const PidCase& c = GetParam();
  TTank& tank = *loop.TankTh;
  tank.SetCharge(30);
  tank.SetDischarge(30);
  tank.Update();
  SetGains(c.kp, c.ki, c.kd);
  loop.ErrInt = c.errInt;
  loop.ErrCurBak = c.errCurBak;
  loop.ActIsCharge = c.actIsCharge;
  loop.Auto = true;

  StepWithError(c.error);

  EXPECT_NEAR(loop.ErrTotal, c.errTotal, 1e-9);
  EXPECT_NEAR(loop.OuVal, c.output, 1e-9);
  EXPECT_NEAR(loop.ErrInt, c.errIntAfter, 1e-12);
  EXPECT_NEAR(loop.ErrDer, c.errDerAfter, 1e-9);
  EXPECT_EQ(loop.ErrPro, c.error);
  EXPECT_EQ(loop.ErrCurBak, c.error);
  EXPECT_EQ(loop.SpVal, Level + c.error);
  EXPECT_EQ(loop.InVal, Level);

  // The demand takes effect at the next plant cycle.
  tank.Update();
  EXPECT_EQ(c.actIsCharge ? tank.Charge() : tank.Discharge(), loop.OuVal);
  EXPECT_EQ(c.actIsCharge ? tank.Discharge() : tank.Charge(), 30);
}

INSTANTIATE_TEST_SUITE_P(Cases, PidLawTest,
                         testing::Values(
                             // P 40 × 0.5, I 8 × 0.005, D 0 against an equal previous error.
                             PidCase{"SmallErrorInlet", 40, 8, 8, 0, 0.5, true, 0.5, 20.04, 20.04, 0.005, 0},
                             PidCase{"SmallErrorOutletActsInReverse", 40, 8, 8, 0, 0.5, false, 0.5, -20.04, 0, 0.005,
                                     0},
                             PidCase{"LargeErrorInletSaturates", 40, 8, 8, 0, 5, true, 5, 100, 100, 0.05, 0},
                             PidCase{"LargeErrorOutletSaturates", 40, 8, 8, 0, 5, false, 5, -100, 0, 0.05, 0},
                             // A jump of 0.5 in one cycle is a derivative of 50, limited to 100 / Kd.
                             PidCase{"DerivativeLimitedUpwards", 0, 0, 8, 0, 0, true, 0.5, 100, 100, 0.005, 12.5},
                             PidCase{"DerivativeLimitedDownwards", 0, 0, 8, 0, 0, true, -0.5, -100, 0, -0.005, -12.5},
                             PidCase{"NegativeOutputClosesTheInlet", 40, 0, 0, 0, -1, true, -1, -40, 0, -0.01, 0}),
                         [](const testing::TestParamInfo<PidCase>& info) { return info.param.name; });

// The message carries the step's own state, so a refresh handled late shows its own moment.
TEST_F(ControlStepTest, EachStepHandsOverItsOwnNumberedSnapshot) {
  HoldLevel(40);
  TTank& tank = *loop.TankTh;
  tank.SetDisturbCharge(12.5);
  tank.SetDisturbNoise(2);
  loop.ApplyTuning(2, 0, 0, 0, 0);
  loop.Auto = true;
  ArmSynchronousSteps();
  loop.BeginRun();
  for (std::uint64_t n = 1; n <= 3; ++n) {
    Step(90.0 + static_cast<double>(n));
    const TStepSnapshot& shot = lastMessage.Snapshot;
    EXPECT_EQ(shot.Step, n);
    EXPECT_DOUBLE_EQ(shot.SpVal, 90.0 + static_cast<double>(n));
    EXPECT_DOUBLE_EQ(shot.SpRequest, 90.0 + static_cast<double>(n));
    EXPECT_DOUBLE_EQ(shot.InVal, tank.PercMeasLoad());
    EXPECT_DOUBLE_EQ(shot.Tank.PercLoad, tank.PercLoad());
    EXPECT_TRUE(shot.Automatic);
    EXPECT_TRUE(shot.ChargeDriven);
    // The output this step wrote is the driven valve's demand in the snapshot.
    EXPECT_GT(shot.OuVal, 0);
    EXPECT_DOUBLE_EQ(shot.OuVal, 2 * (shot.SpVal - shot.InVal));
    EXPECT_DOUBLE_EQ(shot.Tank.Demands[0], shot.OuVal);
    EXPECT_DOUBLE_EQ(shot.Tank.Demands[2], 12.5);
    EXPECT_DOUBLE_EQ(shot.Tank.Noise, 2);
    EXPECT_EQ(loop.LastSnapshot().Step, n);
  }
  loop.BeginRun();
  Step(50);
  EXPECT_EQ(lastMessage.Snapshot.Step, 1u);
}

TEST_F(ControlStepTest, IntegralStopsAtTheLimitAndUnwindsAtOnce) {
  SetGains(0, 8, 0);
  loop.ErrInt = 12.49;
  loop.Auto = true;
  for (int i = 0; i < 4; ++i) StepWithError(0.5);
  EXPECT_EQ(loop.ErrInt, 12.5);  // Ki × ErrInt = 100
  for (int i = 0; i < 20; ++i) StepWithError(0.5);
  EXPECT_EQ(loop.ErrInt, 12.5);
  EXPECT_EQ(loop.ErrTotal, 100);

  StepWithError(-0.5);
  EXPECT_NEAR(loop.ErrInt, 12.495, 1e-12);
  EXPECT_LT(loop.ErrTotal, 100);
}

TEST_F(ControlStepTest, IntegralWithoutKiGrowsUnboundedUntilAGainIsApplied) {
  SetGains(0, 0, 0);
  loop.ErrInt = 12.5;
  loop.Auto = true;
  for (int i = 0; i < 100; ++i) StepWithError(0.5);
  EXPECT_NEAR(loop.ErrInt, 13, 1e-9);
  EXPECT_EQ(loop.ErrTotal, 0);

  {
    const TControlLoop::TStateGuard guard(loop);
    loop.Ki = 8;
  }
  StepWithError(0.5);
  EXPECT_EQ(loop.ErrInt, 12.5);
  EXPECT_EQ(loop.ErrTotal, 100);
}

TEST_F(ControlStepTest, TrendCodeFollowsChangesOfTheOutputBeyondTheBand) {
  struct TrendCase {
    double first, second;
    std::int32_t code;
  };
  SetGains(1, 0, 0);  // ErrTotal is the error itself
  loop.Auto = true;
  for (const TrendCase c : {TrendCase{1, 1.05, TrendSteady}, TrendCase{1, 0.95, TrendSteady},
                            TrendCase{1, 1.2, TrendRising}, TrendCase{1, 0.8, TrendFalling}}) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    StepWithError(c.first);
    EXPECT_EQ(StepWithError(c.second), c.code);
    EXPECT_EQ(loop.ErrTotalBak, loop.ErrTotal);
  }
  // Driving the outlet, the output is the negated sum: a growing error is a falling output.
  loop.ActIsCharge = false;
  for (const TrendCase c : {TrendCase{-1, -1.05, TrendSteady}, TrendCase{-1, -1.2, TrendRising},
                            TrendCase{-1, -0.8, TrendFalling}, TrendCase{0.5, 0.8, TrendFalling}}) {
    SCOPED_TRACE(testing::Message() << "outlet: " << c.first << " then " << c.second);
    StepWithError(c.first);
    EXPECT_DOUBLE_EQ(loop.ErrTotal, -c.first);
    EXPECT_EQ(StepWithError(c.second), c.code);
  }
}

TEST_F(ControlStepTest, PeriodRunsFromOneUpwardCrossingToTheNext) {
  SetGains(1, 0, 0);
  loop.Auto = true;

  // The first crossing after a reset counts from the reset.
  StepWithError(0.5);
  EXPECT_TRUE(loop.ErrToUp);
  EXPECT_EQ(loop.ErrPerMax, 10u);
  EXPECT_EQ(loop.ErrPer, 0u);

  StepWithError(0.5);
  StepWithError(0.5);
  StepWithError(-0.5);
  EXPECT_FALSE(loop.ErrToUp);
  EXPECT_EQ(loop.ErrPerMax, 10u);
  StepWithError(-0.5);
  EXPECT_EQ(loop.ErrPer, 40u);

  StepWithError(0.5);
  EXPECT_TRUE(loop.ErrToUp);
  EXPECT_EQ(loop.ErrPerMax, 50u);
  EXPECT_EQ(loop.ErrPer, 0u);
}

TEST_F(ControlStepTest, ErrorInsideTheDeadBandNeitherArmsNorDisarmsThePeriod) {
  SetGains(1, 0, 0);
  loop.Auto = true;
  for (const bool armed : {false, true}) {
    for (const double error : {0.0, 5e-7, -5e-7}) {
      SCOPED_TRACE(testing::Message() << "armed " << armed << ", error " << error);
      loop.ErrToUp = armed;
      loop.ErrPer = 30;
      loop.ErrPerMax = 70;
      StepWithError(error);
      EXPECT_EQ(loop.ErrToUp, armed);
      EXPECT_EQ(loop.ErrPerMax, 70u);
      EXPECT_EQ(loop.ErrPer, 40u);
    }
  }
}

TEST_F(ControlStepTest, AnErrorThatOnlyDithersKeepsTheLastPeriod) {
  SetGains(1, 0, 0);
  loop.Auto = true;
  // A real oscillation of 4 s: 2 s above, 2 s below.
  for (int cycle = 0; cycle < 3; ++cycle) {
    for (int k = 0; k < 400; ++k) StepWithError(k < 200 ? 0.5 : -0.5);
  }
  ASSERT_EQ(loop.ErrPerMax, 4000u);
  // At rest: the error flips sign every step (or every few) but stays within ±0.05 points.
  for (const double swing : {0.05, 0.03, 0.001}) {
    SCOPED_TRACE(testing::Message() << "dither ±" << swing);
    for (int k = 0; k < 1000; ++k) StepWithError((k % 2 == 0 ? swing : -swing) * (k % 3 == 0 ? 0.5 : 1));
    EXPECT_EQ(loop.ErrPerMax, 4000u);
  }
  // A half-period that leaves the band counts again.
  for (int cycle = 0; cycle < 2; ++cycle) {
    for (int k = 0; k < 300; ++k) StepWithError(k < 150 ? 0.2 : -0.2);
  }
  EXPECT_EQ(loop.ErrPerMax, 3000u);
}

TEST_F(ControlStepTest, ManualModeFollowsTheValveTravelAndKeepsThePeriod) {
  for (const bool actIsCharge : {true, false}) {
    SCOPED_TRACE(actIsCharge ? "inlet" : "outlet");
    TTank& tank = *loop.TankTh;
    tank.SetV1Speed(2);  // 0.5 % per cycle
    tank.SetV2Speed(2);
    loop.Auto = false;
    loop.ActIsCharge = actIsCharge;
    SetGains(40, 8, 8);
    loop.ErrInt = 5;
    loop.ErrCurBak = 1;
    loop.ErrToUp = true;
    loop.ErrPer = 30;
    loop.ErrPerMax = 70;
    loop.ErrTotal = 12;
    loop.ErrTotalBak = 50;
    if (actIsCharge) {
      tank.SetCharge(2);
    } else {
      tank.SetDischarge(2);
    }

    std::vector<double> outputs;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(StepWithError(20), TrendSteady);
      outputs.push_back(loop.OuVal);
    }
    EXPECT_EQ(outputs, (std::vector<double>{0.5, 1, 1.5, 2, 2}));
    EXPECT_EQ(loop.ErrInt, 0);
    EXPECT_EQ(loop.ErrPro, 0);
    EXPECT_EQ(loop.ErrDer, 0);
    EXPECT_EQ(loop.ErrCurBak, 0);
    EXPECT_TRUE(loop.ErrToUp);
    EXPECT_EQ(loop.ErrPer, 30u);
    EXPECT_EQ(loop.ErrPerMax, 70u);
    EXPECT_EQ(loop.ErrTotal, 12);
    EXPECT_EQ(loop.ErrTotalBak, 50);

    tank.SetCharge(0);
    tank.SetDischarge(0);
    tank.SetV1Speed(0);
    tank.SetV2Speed(0);
    tank.Update();
  }
}

TEST_F(ControlStepTest, ClearStateZeroesTheControllerButLeavesTheActuatorChoice) {
  SetGains(40, 8, 8);
  loop.TI = 5000;
  loop.TD = 200;
  loop.Auto = true;
  loop.ActIsCharge = false;
  for (int i = 0; i < 3; ++i) StepWithError(0.5 * (i + 1));
  loop.UsedCycle = 99;
  loop.UsedTime = 0.2;
  loop.UTime = 1.5;

  loop.ClearState();

  for (const double value :
       {loop.Kp, loop.Ki, loop.Kd, loop.SpVal, loop.InVal, loop.OuVal, loop.UsedTime.load(), loop.UTime, loop.ErrCurBak,
        loop.ErrPro, loop.ErrInt, loop.ErrDer, loop.ErrTotal, loop.ErrTotalBak}) {
    EXPECT_EQ(value, 0);
  }
  for (const std::uint32_t value : {loop.TI, loop.TD, loop.ErrPer, loop.ErrPerMax, loop.UsedCycle.load()}) {
    EXPECT_EQ(value, 0u);
  }
  EXPECT_FALSE(loop.Auto);
  EXPECT_FALSE(loop.ErrToUp);
  EXPECT_FALSE(loop.ActIsCharge);
}

// The console's copy-in/copy-out calls: what each one touches and what it leaves alone.
TEST_F(ControlStepTest, ConsoleCallsTouchOnlyTheirOwnFields) {
  const auto fill = [this] {
    loop.ErrPro = 1;
    loop.ErrInt = 2;
    loop.ErrDer = 3;
    loop.ErrToUp = true;
    loop.ErrPer = 40;
    loop.ErrPerMax = 900;
    loop.ErrCurBak = 4;
    loop.ErrTotal = 5;
    loop.SpVal = 6;
    loop.InVal = 7;
    loop.OuVal = 8;
    SetGains(9, 10, 11);
  };

  fill();
  loop.ResetPid();
  EXPECT_EQ(loop.ErrPro, 0);
  EXPECT_EQ(loop.ErrInt, 0);
  EXPECT_EQ(loop.ErrDer, 0);
  EXPECT_FALSE(loop.ErrToUp);
  EXPECT_EQ(loop.ErrPer, 0u);
  EXPECT_EQ(loop.ErrPerMax, 0u);
  EXPECT_EQ(loop.ErrCurBak, 0);
  EXPECT_EQ(loop.ErrTotal, 5);
  EXPECT_EQ(loop.Kp, 9);
  EXPECT_EQ(loop.OuVal, 8);

  fill();
  loop.ApplyTuning(4, 0.8, 0.8, 5000, 200);
  EXPECT_EQ(loop.Kp, 4);
  EXPECT_EQ(loop.Ki, 0.8);
  EXPECT_EQ(loop.Kd, 0.8);
  EXPECT_EQ(loop.TI, 5000u);
  EXPECT_EQ(loop.TD, 200u);
  EXPECT_EQ(loop.ErrCurBak, 0);
  EXPECT_EQ(loop.ErrInt, 2);  // the integral and the period measurement carry on
  EXPECT_EQ(loop.ErrPerMax, 900u);
  EXPECT_TRUE(loop.ErrToUp);

  fill();
  loop.ActIsCharge = true;
  const TControlLoop::TDisplayState shown = loop.PublishActuator(false);
  EXPECT_EQ(shown.SpVal, 6);
  EXPECT_EQ(shown.InVal, 7);
  EXPECT_EQ(shown.OuVal, 8);
  EXPECT_EQ(shown.ErrPerMax, 900u);
  EXPECT_FALSE(loop.ActIsCharge);

  loop.ClearOutputs();
  EXPECT_EQ(loop.SpVal, 0);
  EXPECT_EQ(loop.InVal, 0);
  EXPECT_EQ(loop.OuVal, 0);
  EXPECT_EQ(loop.ErrInt, 2);
}

}  // namespace
}  // namespace vasorel::test
