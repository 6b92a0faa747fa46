#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "control/controlloop.h"
#include "support/loopfixture.h"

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
    ChangeController([&](TControllerState& s) {
      s.Kp = kp;
      s.Ki = ki;
      s.Kd = kd;
    });
  }

  TControllerState State() const { return loop->Controller(); }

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
    loop->SetRunning(gate.running);
    loop->SetTimerActive(gate.started);
    ChangeController([](TControllerState& s) {
      s.Auto = true;
      s.Kp = 40;
    });
    loop->SetSetpoint(60);
    loop->HRTimerCallback();
    EXPECT_EQ(recorder.Steps.load(), 0);
    EXPECT_EQ(loop->Process().Setpoint, 0);
    EXPECT_EQ(State().SpVal, 0);
    EXPECT_EQ(State().ErrPer, 0u);
    EXPECT_EQ(loop->LoopClock().FFpsCount, 0u);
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
  SetValves(*loop, {30, 30, 0, 0});
  SetGains(c.kp, c.ki, c.kd);
  ChangeController([&](TControllerState& s) {
    s.ErrInt = c.errInt;
    s.ErrCurBak = c.errCurBak;
    s.ActIsCharge = c.actIsCharge;
    s.Auto = true;
  });

  StepWithError(c.error);

  const TControllerState state = State();
  EXPECT_NEAR(state.ErrTotal, c.errTotal, 1e-9);
  EXPECT_NEAR(state.OuVal, c.output, 1e-9);
  EXPECT_NEAR(state.ErrInt, c.errIntAfter, 1e-12);
  EXPECT_NEAR(state.ErrDer, c.errDerAfter, 1e-9);
  EXPECT_EQ(state.ErrPro, c.error);
  EXPECT_EQ(state.ErrCurBak, c.error);
  EXPECT_EQ(state.SpVal, Level + c.error);
  EXPECT_EQ(state.InVal, Level);

  // The demand takes effect at the next plant cycle (a manual step only moves the plant).
  ChangeController([](TControllerState& s) { s.Auto = false; });
  StepWithError(c.error);
  const TTank::TState tank = loop->Process().Tank;
  EXPECT_EQ(c.actIsCharge ? tank.Openings[0] : tank.Openings[1], state.OuVal);
  EXPECT_EQ(c.actIsCharge ? tank.Openings[1] : tank.Openings[0], 30);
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
  loop->SetDemand(TValveId::V3, 12.5);
  loop->SetNoise(2);
  loop->ApplyTuning({2, 0, 0, 0, 0});
  loop->SetAutomatic(true);
  ArmSynchronousSteps();
  loop->BeginRun();
  for (std::uint64_t n = 1; n <= 3; ++n) {
    Step(90.0 + static_cast<double>(n));
    const TStepSnapshot& shot = recorder.LastMessage.Snapshot;
    const TTank::TState tank = loop->Process().Tank;
    EXPECT_EQ(shot.Step, n);
    EXPECT_DOUBLE_EQ(shot.SpVal, 90.0 + static_cast<double>(n));
    EXPECT_DOUBLE_EQ(shot.SpRequest, 90.0 + static_cast<double>(n));
    EXPECT_DOUBLE_EQ(shot.InVal, tank.PercMeasLoad);
    EXPECT_DOUBLE_EQ(shot.Tank.PercLoad, tank.PercLoad);
    EXPECT_TRUE(shot.Automatic);
    EXPECT_TRUE(shot.ChargeDriven);
    // The output this step wrote is the driven valve's demand in the snapshot.
    EXPECT_GT(shot.OuVal, 0);
    EXPECT_DOUBLE_EQ(shot.OuVal, 2 * (shot.SpVal - shot.InVal));
    EXPECT_DOUBLE_EQ(shot.Tank.Demands[0], shot.OuVal);
    EXPECT_DOUBLE_EQ(shot.Tank.Demands[2], 12.5);
    EXPECT_DOUBLE_EQ(shot.Tank.Noise, 2);
    EXPECT_EQ(loop->LastSnapshot().Step, n);
  }
  loop->BeginRun();
  Step(50);
  EXPECT_EQ(recorder.LastMessage.Snapshot.Step, 1u);
}

TEST_F(ControlStepTest, IntegralStopsAtTheLimitAndUnwindsAtOnce) {
  SetGains(0, 8, 0);
  ChangeController([](TControllerState& s) {
    s.ErrInt = 12.49;
    s.Auto = true;
  });
  for (int i = 0; i < 4; ++i) StepWithError(0.5);
  EXPECT_EQ(State().ErrInt, 12.5);  // Ki × ErrInt = 100
  for (int i = 0; i < 20; ++i) StepWithError(0.5);
  EXPECT_EQ(State().ErrInt, 12.5);
  EXPECT_EQ(State().ErrTotal, 100);

  StepWithError(-0.5);
  EXPECT_NEAR(State().ErrInt, 12.495, 1e-12);
  EXPECT_LT(State().ErrTotal, 100);
}

TEST_F(ControlStepTest, IntegralWithoutKiGrowsUnboundedUntilAGainIsApplied) {
  SetGains(0, 0, 0);
  ChangeController([](TControllerState& s) {
    s.ErrInt = 12.5;
    s.Auto = true;
  });
  for (int i = 0; i < 100; ++i) StepWithError(0.5);
  EXPECT_NEAR(State().ErrInt, 13, 1e-9);
  EXPECT_EQ(State().ErrTotal, 0);

  ChangeController([](TControllerState& s) { s.Ki = 8; });
  StepWithError(0.5);
  EXPECT_EQ(State().ErrInt, 12.5);
  EXPECT_EQ(State().ErrTotal, 100);
}

TEST_F(ControlStepTest, TrendCodeFollowsChangesOfTheOutputBeyondTheBand) {
  struct TrendCase {
    double first, second;
    std::int32_t code;
  };
  SetGains(1, 0, 0);  // ErrTotal is the error itself
  ChangeController([](TControllerState& s) { s.Auto = true; });
  for (const TrendCase c : {TrendCase{1, 1.05, TrendSteady}, TrendCase{1, 0.95, TrendSteady},
                            TrendCase{1, 1.2, TrendRising}, TrendCase{1, 0.8, TrendFalling}}) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    StepWithError(c.first);
    EXPECT_EQ(StepWithError(c.second), c.code);
    EXPECT_EQ(State().ErrTotalBak, State().ErrTotal);
  }
  // Driving the outlet, the output is the negated sum: a growing error is a falling output.
  ChangeController([](TControllerState& s) { s.ActIsCharge = false; });
  for (const TrendCase c : {TrendCase{-1, -1.05, TrendSteady}, TrendCase{-1, -1.2, TrendRising},
                            TrendCase{-1, -0.8, TrendFalling}, TrendCase{0.5, 0.8, TrendFalling}}) {
    SCOPED_TRACE(testing::Message() << "outlet: " << c.first << " then " << c.second);
    StepWithError(c.first);
    EXPECT_DOUBLE_EQ(State().ErrTotal, -c.first);
    EXPECT_EQ(StepWithError(c.second), c.code);
  }
}

TEST_F(ControlStepTest, PeriodRunsFromOneUpwardCrossingToTheNext) {
  SetGains(1, 0, 0);
  ChangeController([](TControllerState& s) { s.Auto = true; });

  // The first crossing after a reset counts from the reset.
  StepWithError(0.5);
  EXPECT_TRUE(State().ErrToUp);
  EXPECT_EQ(State().ErrPerMax, 10u);
  EXPECT_EQ(State().ErrPer, 0u);

  StepWithError(0.5);
  StepWithError(0.5);
  StepWithError(-0.5);
  EXPECT_FALSE(State().ErrToUp);
  EXPECT_EQ(State().ErrPerMax, 10u);
  StepWithError(-0.5);
  EXPECT_EQ(State().ErrPer, 40u);

  StepWithError(0.5);
  EXPECT_TRUE(State().ErrToUp);
  EXPECT_EQ(State().ErrPerMax, 50u);
  EXPECT_EQ(State().ErrPer, 0u);
}

TEST_F(ControlStepTest, ErrorInsideTheDeadBandNeitherArmsNorDisarmsThePeriod) {
  SetGains(1, 0, 0);
  ChangeController([](TControllerState& s) { s.Auto = true; });
  for (const bool armed : {false, true}) {
    for (const double error : {0.0, 5e-7, -5e-7}) {
      SCOPED_TRACE(testing::Message() << "armed " << armed << ", error " << error);
      ChangeController([&](TControllerState& s) {
        s.ErrToUp = armed;
        s.ErrPer = 30;
        s.ErrPerMax = 70;
      });
      StepWithError(error);
      EXPECT_EQ(State().ErrToUp, armed);
      EXPECT_EQ(State().ErrPerMax, 70u);
      EXPECT_EQ(State().ErrPer, 40u);
    }
  }
}

TEST_F(ControlStepTest, AnErrorThatOnlyDithersKeepsTheLastPeriod) {
  SetGains(1, 0, 0);
  ChangeController([](TControllerState& s) { s.Auto = true; });
  // A real oscillation of 4 s: 2 s above, 2 s below.
  for (int cycle = 0; cycle < 3; ++cycle) {
    for (int k = 0; k < 400; ++k) StepWithError(k < 200 ? 0.5 : -0.5);
  }
  ASSERT_EQ(State().ErrPerMax, 4000u);
  // At rest: the error flips sign every step (or every few) but stays within ±0.05 points.
  for (const double swing : {0.05, 0.03, 0.001}) {
    SCOPED_TRACE(testing::Message() << "dither ±" << swing);
    for (int k = 0; k < 1000; ++k) StepWithError((k % 2 == 0 ? swing : -swing) * (k % 3 == 0 ? 0.5 : 1));
    EXPECT_EQ(State().ErrPerMax, 4000u);
  }
  // A half-period that leaves the band counts again.
  for (int cycle = 0; cycle < 2; ++cycle) {
    for (int k = 0; k < 300; ++k) StepWithError(k < 150 ? 0.2 : -0.2);
  }
  EXPECT_EQ(State().ErrPerMax, 3000u);
}

TEST_F(ControlStepTest, ManualModeFollowsTheValveTravelAndKeepsThePeriod) {
  for (const bool actIsCharge : {true, false}) {
    SCOPED_TRACE(actIsCharge ? "inlet" : "outlet");
    ChangePlant(*loop, [](TPlant& plant) {
      plant.V1Speed = 2;  // 0.5 % per cycle
      plant.V2Speed = 2;
    });
    SetGains(40, 8, 8);
    ChangeController([&](TControllerState& s) {
      s.Auto = false;
      s.ActIsCharge = actIsCharge;
      s.ErrInt = 5;
      s.ErrCurBak = 1;
      s.ErrToUp = true;
      s.ErrPer = 30;
      s.ErrPerMax = 70;
      s.ErrTotal = 12;
      s.ErrTotalBak = 50;
    });
    loop->SetDemand(actIsCharge ? TValveId::V1 : TValveId::V2, 2);

    std::vector<double> outputs;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(StepWithError(20), TrendSteady);
      outputs.push_back(State().OuVal);
    }
    EXPECT_EQ(outputs, (std::vector<double>{0.5, 1, 1.5, 2, 2}));
    const TControllerState state = State();
    EXPECT_EQ(state.ErrInt, 0);
    EXPECT_EQ(state.ErrPro, 0);
    EXPECT_EQ(state.ErrDer, 0);
    EXPECT_EQ(state.ErrCurBak, 0);
    EXPECT_TRUE(state.ErrToUp);
    EXPECT_EQ(state.ErrPer, 30u);
    EXPECT_EQ(state.ErrPerMax, 70u);
    EXPECT_EQ(state.ErrTotal, 12);
    EXPECT_EQ(state.ErrTotalBak, 50);

    ChangePlant(*loop, [](TPlant& plant) {
      plant.V1Speed = 0;
      plant.V2Speed = 0;
    });
    SetValves(*loop, {0, 0, 0, 0});
  }
}

TEST_F(ControlStepTest, ClearStateZeroesTheControllerButLeavesTheActuatorChoice) {
  SetGains(40, 8, 8);
  ChangeController([](TControllerState& s) {
    s.TI = 5000;
    s.TD = 200;
    s.Auto = true;
    s.ActIsCharge = false;
  });
  for (int i = 0; i < 3; ++i) StepWithError(0.5 * (i + 1));
  TLoopClockState clock = loop->LoopClock();
  clock.UsedCycle = 99;
  clock.UsedTime = 0.2;
  clock.UTime = 1.5;
  loop->SetLoopClock(clock);

  loop->ClearState();

  const TControllerState s = State();
  clock = loop->LoopClock();
  for (const double value : {s.Kp, s.Ki, s.Kd, s.SpVal, s.InVal, s.OuVal, clock.UsedTime, clock.UTime, s.ErrCurBak,
                             s.ErrPro, s.ErrInt, s.ErrDer, s.ErrTotal, s.ErrTotalBak}) {
    EXPECT_EQ(value, 0);
  }
  for (const std::uint32_t value : {s.TI, s.TD, s.ErrPer, s.ErrPerMax, clock.UsedCycle}) {
    EXPECT_EQ(value, 0u);
  }
  EXPECT_FALSE(s.Auto);
  EXPECT_FALSE(s.ErrToUp);
  EXPECT_FALSE(s.ActIsCharge);
}

// The console's copy-in/copy-out calls: what each one touches and what it leaves alone.
TEST_F(ControlStepTest, ConsoleCallsTouchOnlyTheirOwnFields) {
  const auto fill = [this] {
    ChangeController([](TControllerState& s) {
      s.ErrPro = 1;
      s.ErrInt = 2;
      s.ErrDer = 3;
      s.ErrToUp = true;
      s.ErrPer = 40;
      s.ErrPerMax = 900;
      s.ErrCurBak = 4;
      s.ErrTotal = 5;
      s.SpVal = 6;
      s.InVal = 7;
      s.OuVal = 8;
    });
    SetGains(9, 10, 11);
  };

  fill();
  loop->ResetPid();
  TControllerState s = State();
  EXPECT_EQ(s.ErrPro, 0);
  EXPECT_EQ(s.ErrInt, 0);
  EXPECT_EQ(s.ErrDer, 0);
  EXPECT_FALSE(s.ErrToUp);
  EXPECT_EQ(s.ErrPer, 0u);
  EXPECT_EQ(s.ErrPerMax, 0u);
  EXPECT_EQ(s.ErrCurBak, 0);
  EXPECT_EQ(s.ErrTotal, 5);
  EXPECT_EQ(s.Kp, 9);
  EXPECT_EQ(s.OuVal, 8);

  fill();
  loop->ApplyTuning({4, 0.8, 0.8, 5000, 200});
  s = State();
  EXPECT_EQ(s.Kp, 4);
  EXPECT_EQ(s.Ki, 0.8);
  EXPECT_EQ(s.Kd, 0.8);
  EXPECT_EQ(s.TI, 5000u);
  EXPECT_EQ(s.TD, 200u);
  EXPECT_EQ(s.ErrCurBak, 0);
  EXPECT_EQ(s.ErrInt, 2);  // the integral and the period measurement carry on
  EXPECT_EQ(s.ErrPerMax, 900u);
  EXPECT_TRUE(s.ErrToUp);

  fill();
  ChangeController([](TControllerState& state) { state.ActIsCharge = true; });
  loop->SetDrivenValve(false);
  const TControllerState shown = State();
  EXPECT_EQ(shown.SpVal, 6);
  EXPECT_EQ(shown.InVal, 7);
  EXPECT_EQ(shown.OuVal, 8);
  EXPECT_EQ(shown.ErrPerMax, 900u);
  EXPECT_FALSE(shown.ActIsCharge);

  loop->ClearOutputs();
  s = State();
  EXPECT_EQ(s.SpVal, 0);
  EXPECT_EQ(s.InVal, 0);
  EXPECT_EQ(s.OuVal, 0);
  EXPECT_EQ(s.ErrInt, 2);
}

}  // namespace
}  // namespace vasorel::test
