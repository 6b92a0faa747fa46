// The flow loop on the inlet: FT and FC as parts of the step, the three structures and their
// switches at the valve, the outer loop's integral against FC's saturation, and what a cascade
// buys against a drop of the supply pressure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/flowloop.h"
#include "control/loopbuilder.h"
#include "control/process.h"
#include "model/globals.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

TAppliedTuning Applied(const TTuning& t) { return {t.Kp, DerivedKi(t.Kp, t.TI), DerivedKd(t.Kp, t.TD), t.TI, t.TD}; }

// A gentle level tuning, a few times slower than the inner loop, as a cascade's outer loop wants.
constexpr TTuning OuterTuning{10, 5000, 0};

// A loop on the default plant (constant discharge, V1 2 s, V2 0.5 s) whose steps run on the test's
// thread, at rest at 50 % with V1 and V2 at 30 %, the level controller in automatic.
class CascadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RandSeed(5);
    loop = test::PlantLoop(Plant()).Driver(TTimerDriver::Manual).Build();
  }
  void TearDown() override { test::Disarm(*loop); }
  virtual TPlant Plant() const { return DefaultPlant; }

  void Start(TCascadeMode mode, bool automatic = true, double noise = 0) {
    loop->ApplyTuning(Applied(OuterTuning));
    loop->SetProcess({50, {30, 30, 0, 0}, noise, 50});
    loop->SetAutomatic(automatic);
    if (automatic) loop->PresetOutput(30);
    ASSERT_TRUE(loop->SetCascadeMode(mode));
    loop->BeginRun();
    test::ArmSynchronousSteps(*loop);
  }
  TStepSnapshot Step() {
    loop->HRTimerCallback();
    return loop->LastSnapshot();
  }
  // Steps for `seconds`, each snapshot handed to `see`.
  template <class See>
  void Run(double seconds, See see) {
    const long steps = std::lround(seconds * 100);
    for (long k = 0; k < steps; ++k) see(Step());
  }
  void Run(double seconds) {
    Run(seconds, [](const TStepSnapshot&) {});
  }

  std::unique_ptr<TControlLoop> loop;
};

TEST_F(CascadeTest, StartsAtRestInEveryModeWithFtReadingV1sFlowAndFcOnV1sDemand) {
  for (const TCascadeMode mode : {TCascadeMode::Simple, TCascadeMode::Cascade, TCascadeMode::Internal}) {
    SCOPED_TRACE(std::string(CascadeModeName(mode)));
    SetUp();
    Start(mode);
    Run(5, [&](const TStepSnapshot& s) {
      ASSERT_DOUBLE_EQ(s.Tank.PercLoad, 50);
      ASSERT_DOUBLE_EQ(s.Tank.Demands[0], 30);
      ASSERT_DOUBLE_EQ(s.Flow.Measurement, 30);
      ASSERT_DOUBLE_EQ(s.Flow.Setpoint, 30);
      ASSERT_DOUBLE_EQ(s.Flow.Output, 30);
      ASSERT_EQ(s.Flow.Mode, mode);
      ASSERT_EQ(s.Flow.Active, mode != TCascadeMode::Simple);
      // In cascade and internal the level controller's output is the flow setpoint.
      ASSERT_DOUBLE_EQ(s.OuVal, 30);
    });
    TearDown();
  }
}

TEST_F(CascadeTest, FtFollowsV1sFlowThroughItsLagAndReadsInPercentOfTheMaximumFlow) {
  Start(TCascadeMode::Simple, false);
  Run(1);
  loop->SetSupplyPressure(64);  // V1's 30 % now passes 24 % of the maximum flow
  TStepSnapshot s = Step();
  EXPECT_DOUBLE_EQ(s.Flow.Flow, 24);
  EXPECT_DOUBLE_EQ(s.Tank.SupplyPressure, 64);
  // After one lag time constant FT has covered 1 − 1/e of the way.
  Run(FlowTransmitterLag - 0.01, [&](const TStepSnapshot& now) { s = now; });
  EXPECT_NEAR(s.Flow.Measurement, 30 - 6 * (1 - std::exp(-1.0)), 1e-9);
  Run(2);
  EXPECT_NEAR(loop->Flow().Measurement, 24, 1e-3);
}

TEST_F(CascadeTest, FtsNoiseSpreadsTheTenthOfNAndLeavesThePlantsGeneratorAlone) {
  Start(TCascadeMode::Simple, false, 10);
  double low = 100, high = 0;
  Run(20, [&](const TStepSnapshot& s) {
    low = std::min(low, s.Flow.Measurement);
    high = std::max(high, s.Flow.Measurement);
  });
  // ±0.5 % before the lag, much less after it, and not nothing.
  EXPECT_GT(high - low, 0.02);
  EXPECT_LT(high - low, FlowNoiseSpread(10));
  EXPECT_DOUBLE_EQ(MinFlowRelayHysteresis(10), 1.5);
}

// Two loops, one given every flow command a simple loop ignores: the level, the output and the
// valves are the same bit for bit, noise included.
TEST_F(CascadeTest, InTheSimpleLoopTheFlowLoopChangesNothingOfTheStep) {
  std::vector<TStepSnapshot> plain;
  Start(TCascadeMode::Simple, true, 8);
  loop->SetSetpoint(60);
  Run(10, [&](const TStepSnapshot& s) { plain.push_back(s); });
  TearDown();

  RandSeed(5);
  loop = test::PlantLoop(Plant()).Driver(TTimerDriver::Manual).Build();
  loop->ApplyFlowTuning(Applied({3, 700, 50}));
  loop->SetFlowPidOptions({.AntiWindup = TAntiWindup::BackCalculation, .FilterN = 10});
  loop->SetFlowNoiseSeed(99);
  Start(TCascadeMode::Simple, true, 8);
  loop->SetSetpoint(60);
  loop->SetFlowSetpoint(80);
  std::size_t k = 0;
  Run(10, [&](const TStepSnapshot& s) {
    ASSERT_EQ(s.Tank.PercLoad, plain[k].Tank.PercLoad) << k;
    ASSERT_EQ(s.InVal, plain[k].InVal) << k;
    ASSERT_EQ(s.OuVal, plain[k].OuVal) << k;
    ASSERT_EQ(s.Tank.Demands, plain[k].Tank.Demands) << k;
    ASSERT_EQ(s.Tank.Openings, plain[k].Tank.Openings) << k;
    ++k;
  });
}

// A switch, made while the level is on its way to a new setpoint and V1 (slow here) lags its
// demand: the step of the switch moves V1's demand no more than the steps around it do, and the
// level controller's output (the flow setpoint in a cascade) no more either.
struct TSwitchCase {
  const char* Name;
  TCascadeMode From;
  TCascadeMode To;
  bool Automatic;  // the level controller
};

class CascadeSwitchTest : public CascadeTest, public ::testing::WithParamInterface<TSwitchCase> {
 protected:
  TPlant Plant() const override {
    TPlant plant = DefaultPlant;
    plant.V1Speed = 20;
    return plant;
  }
};

TEST_P(CascadeSwitchTest, MovesNoValveAtTheSwitch) {
  const TSwitchCase& c = GetParam();
  Start(c.From, c.Automatic);
  loop->SetSupplyPressure(80);
  loop->SetSetpoint(53);
  // Something that moves V1 farther than it travels in the seconds before the switch.
  if (c.From != TCascadeMode::Simple) loop->SetFlowSetpoint(45);
  if (c.From == TCascadeMode::Simple && !c.Automatic) loop->SetDemand(TValveId::V1, 70);
  Run(3);
  double demandMove = 0, outputMove = 0;
  TStepSnapshot last = loop->LastSnapshot();
  Run(1, [&](const TStepSnapshot& s) {
    demandMove = std::max(demandMove, std::abs(s.Tank.Demands[0] - last.Tank.Demands[0]));
    outputMove = std::max(outputMove, std::abs(s.OuVal - last.OuVal));
    last = s;
  });
  ASSERT_GT(std::abs(last.Tank.Demands[0] - last.Tank.Openings[0]), 0.5) << "V1 should lag its demand";

  ASSERT_TRUE(loop->SetCascadeMode(c.To));
  const TStepSnapshot at = Step();
  EXPECT_EQ(at.Flow.Mode, c.To);
  // What the law's own step moves besides: the error moves a little from one step to the next, by
  // as much as 0.015 % here, times Kp.
  const double LawStep = 0.02 * OuterTuning.Kp;
  EXPECT_LE(std::abs(at.Tank.Demands[0] - last.Tank.Demands[0]), 2 * demandMove + LawStep);
  // Into or out of a cascade the level controller's output changes its unit, from an opening to a
  // flow: the flow setpoint it hands over, or takes over, is where the flow stands.
  const bool restructured = (c.From == TCascadeMode::Simple) != (c.To == TCascadeMode::Simple);
  if (!restructured) {
    EXPECT_LE(std::abs(at.OuVal - last.OuVal), 2 * outputMove + LawStep);
  }
  if (c.To != TCascadeMode::Simple) {
    EXPECT_NEAR(at.Flow.Setpoint, c.From == TCascadeMode::Simple ? last.Flow.Measurement : last.Flow.Setpoint, LawStep);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, CascadeSwitchTest,
    ::testing::Values(TSwitchCase{"SimpleToCascade", TCascadeMode::Simple, TCascadeMode::Cascade, true},
                      TSwitchCase{"CascadeToSimple", TCascadeMode::Cascade, TCascadeMode::Simple, true},
                      TSwitchCase{"CascadeToInternal", TCascadeMode::Cascade, TCascadeMode::Internal, true},
                      TSwitchCase{"InternalToCascade", TCascadeMode::Internal, TCascadeMode::Cascade, true},
                      TSwitchCase{"SimpleToInternal", TCascadeMode::Simple, TCascadeMode::Internal, true},
                      TSwitchCase{"InternalToSimple", TCascadeMode::Internal, TCascadeMode::Simple, true},
                      TSwitchCase{"ManualToInternal", TCascadeMode::Simple, TCascadeMode::Internal, false},
                      TSwitchCase{"ManualToCascade", TCascadeMode::Simple, TCascadeMode::Cascade, false},
                      TSwitchCase{"CascadeInManualToSimple", TCascadeMode::Cascade, TCascadeMode::Simple, false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace vasorel

namespace vasorel {
namespace {

// The pressure falls so far that V1 fully open cannot pass the outflow: FC sits at 100 % for
// twenty seconds while the level falls by some 18 points. The outer loop's integral stands still
// all that while (only its proportional part asks for more), where the simple loop's runs up to its
// clamp; so when the pressure comes back the level overshoots its setpoint by far less.
TEST_F(CascadeTest, TheOuterLoopDoesNotWindUpWhileV1IsFullyOpen) {
  const auto overshoot = [&](TCascadeMode mode, double& integralBefore, double& integralAfter) {
    SetUp();
    Start(mode);
    Run(2);
    loop->SetSupplyPressure(5);  // V1 fully open passes 22.4 % against 30 % out
    Run(1);
    integralBefore = loop->Controller().ErrInt;
    Run(20, [&](const TStepSnapshot& s) {
      if (mode == TCascadeMode::Cascade) {
        ASSERT_DOUBLE_EQ(s.Tank.Demands[0], 100);
        ASSERT_EQ(loop->Controller().ErrInt, integralBefore);
      }
    });
    integralAfter = loop->Controller().ErrInt;
    EXPECT_LT(loop->LastSnapshot().Tank.PercLoad, 35);
    loop->SetSupplyPressure(100);
    double highest = 0;
    Run(60, [&](const TStepSnapshot& s) { highest = std::max(highest, s.Tank.PercLoad); });
    EXPECT_NEAR(loop->LastSnapshot().Tank.PercLoad, 50, 0.05);
    TearDown();
    return highest - 50;
  };
  double before = 0, after = 0;
  const double cascade = overshoot(TCascadeMode::Cascade, before, after);
  EXPECT_EQ(after, before);
  const double simple = overshoot(TCascadeMode::Simple, before, after);
  // The simple loop's integral reaches the clamp of its contribution, 100 % / Ki.
  EXPECT_DOUBLE_EQ(after, 100 / DerivedKi(OuterTuning.Kp, OuterTuning.TI));
  std::printf("overshoot after the pressure returns: cascade %.2f %%, simple %.2f %%\n", cascade, simple);
  EXPECT_LT(cascade, 0.6 * simple);
}

// Accuracy: with FC fast (the inner closed loop's 63 % time well under a second) a supply pressure
// falling from 100 to 60 % moves the level at most a quarter as far in cascade as in the simple
// loop, with the same outer tuning.
TEST_F(CascadeTest, ACascadeSwallowsAPressureDropTheSimpleLoopLetsThrough) {
  Start(TCascadeMode::Internal);
  Run(2);
  loop->SetFlowSetpoint(40);
  double innerTime = 0;
  Run(3, [&](const TStepSnapshot& s) {
    if (innerTime == 0 && s.Flow.Flow >= 30 + (1 - std::exp(-1.0)) * 10) innerTime = s.Step / 100.0 - 2;
  });
  ASSERT_GT(innerTime, 0);
  EXPECT_LT(innerTime, 1.0);

  const auto peakError = [&](TCascadeMode mode) {
    SetUp();
    Start(mode);
    Run(5);
    loop->SetSupplyPressure(60);
    double peak = 0;
    Run(60, [&](const TStepSnapshot& s) { peak = std::max(peak, std::abs(50 - s.Tank.PercLoad)); });
    TearDown();
    return peak;
  };
  const double simple = peakError(TCascadeMode::Simple);
  const double cascade = peakError(TCascadeMode::Cascade);
  std::printf("inner loop's 63 %% time %.2f s; the level's peak error: simple %.3f %%, cascade %.3f %%\n", innerTime,
              simple, cascade);
  EXPECT_GT(simple, 0.3);
  EXPECT_LE(cascade, simple / 4);
}

// The valve's X-Y plot draws the signal that drives V1: FC's output while FC drives it, the level
// controller's otherwise; a change of that signal starts the plot afresh and tells which it is.
TEST_F(CascadeTest, TheValvePlotTakesFcsOutputWhileFcDrivesV1) {
  Start(TCascadeMode::Simple);
  Run(1);
  TValvePlot plot;
  loop->CopyValvePlot(plot);
  ASSERT_EQ(plot.Samples.Size(), 25u);
  EXPECT_FALSE(plot.FlowDriven);
  ASSERT_TRUE(loop->SetCascadeMode(TCascadeMode::Cascade));
  loop->SetSupplyPressure(60);
  TStepSnapshot last;
  Run(2, [&](const TStepSnapshot& s) { last = s; });
  loop->CopyValvePlot(plot);
  EXPECT_TRUE(plot.FlowDriven);
  EXPECT_TRUE(plot.ChargeDriven);
  // Afresh at the switch: two seconds' refreshes, the first taken after it.
  ASSERT_EQ(plot.Samples.Size(), 50u);
  EXPECT_EQ(plot.NewestStep, last.Step);
  // FC opened V1 past the flow the level asks for, which the level controller's output is.
  ASSERT_GT(last.Flow.Output, last.OuVal + 3);
  EXPECT_EQ(plot.Samples[49].Output, last.Flow.Output);
  EXPECT_EQ(plot.Samples[49].Output, last.Tank.Demands[0]);
  EXPECT_EQ(plot.Samples[49].Stem, last.Tank.Openings[0]);
  ASSERT_TRUE(loop->SetCascadeMode(TCascadeMode::Internal));
  Run(0.4, [&](const TStepSnapshot& s) { last = s; });
  loop->CopyValvePlot(plot);
  EXPECT_TRUE(plot.FlowDriven);
  EXPECT_EQ(plot.Samples.Size(), 60u);  // FC drives V1 still: the same plot goes on
  EXPECT_EQ(plot.Samples[59].Output, last.Flow.Output);
  ASSERT_TRUE(loop->SetCascadeMode(TCascadeMode::Simple));
  Run(0.4, [&](const TStepSnapshot& s) { last = s; });
  loop->CopyValvePlot(plot);
  EXPECT_FALSE(plot.FlowDriven);
  ASSERT_EQ(plot.Samples.Size(), 10u);
  EXPECT_EQ(plot.Samples[9].Output, last.OuVal);
}

TEST_F(CascadeTest, ACascadeDrivesV1OnlyAndNeverBesideAnOutsideController) {
  loop->SetDrivenValve(false);
  EXPECT_FALSE(loop->SetCascadeMode(TCascadeMode::Cascade));
  EXPECT_FALSE(loop->SetCascadeMode(TCascadeMode::Internal));
  EXPECT_EQ(loop->CascadeMode(), TCascadeMode::Simple);
  EXPECT_EQ(loop->CascadeRefusal(TCascadeMode::Cascade),
            "La cascada mueve V1: elija V1 (carga) como válvula del controlador antes de pasar a cascada o al lazo "
            "interno.");
  loop->SetDrivenValve(true);
  loop->SetMode(TControlMode::External);
  EXPECT_FALSE(loop->SetCascadeMode(TCascadeMode::Cascade));
  EXPECT_TRUE(loop->CascadeRefusal(TCascadeMode::Internal).starts_with("Con «Control externo»"));
  EXPECT_TRUE(loop->CascadeRefusal(TCascadeMode::Simple).empty());

  // Choosing V2 or «Control externo» takes the loop out of its cascade.
  loop->SetMode(TControlMode::Automatic);
  ASSERT_TRUE(loop->SetCascadeMode(TCascadeMode::Cascade));
  loop->SetMode(TControlMode::External);
  EXPECT_EQ(loop->CascadeMode(), TCascadeMode::Simple);
  loop->SetMode(TControlMode::Automatic);
  ASSERT_TRUE(loop->SetCascadeMode(TCascadeMode::Internal));
  loop->SetDrivenValve(false);
  EXPECT_EQ(loop->CascadeMode(), TCascadeMode::Simple);
}

TEST_F(CascadeTest, TheFlowControllersOptionsAreTheLevelsWithoutFeedforward) {
  EXPECT_EQ(loop->FlowPidOptions(), DefaultFlowOptions);
  EXPECT_EQ(loop->FlowTuning().Kp, DefaultFlowTuning.Kp);
  EXPECT_EQ(loop->FlowTuning().TI, DefaultFlowTuning.TI);
  try {
    loop->SetFlowPidOptions({.Feedforward = true});
    FAIL() << "feedforward taken";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "La prealimentación es del lazo de nivel (compensa V3 y V4): el controlador de caudal no la lleva.");
  }
  EXPECT_THROW(loop->SetFlowPidOptions({.SetpointWeight = 2}), std::invalid_argument);
  EXPECT_EQ(loop->FlowPidOptions(), DefaultFlowOptions);
  const std::uint32_t before = loop->SettingsChanges();
  loop->SetFlowPidOptions({.FilterN = 10});
  loop->ApplyFlowTuning(Applied({1, 300, 0}));
  loop->SetCascadeMode(TCascadeMode::Cascade);
  // A response measured across any of these belongs to neither setting.
  EXPECT_EQ(loop->SettingsChanges(), before + 3);
}

// In internal mode the flow loop takes its own setpoint at the step it lands in, and its relay test
// finds the inner loop's ultimate gain and period; asked in another mode, the relay does not start.
TEST_F(CascadeTest, TheFlowLoopsRelayRunsInInternalModeOnly) {
  Start(TCascadeMode::Cascade);
  Run(1);
  loop->StartFlowRelay(10, 0.5);
  Run(0.1);
  EXPECT_FALSE(loop->FlowRelayStatus().Active);
  EXPECT_EQ(loop->FlowRelayStatus().End, TRelayEnd::Manual);

  ASSERT_TRUE(loop->SetCascadeMode(TCascadeMode::Internal));
  loop->SetFlowSetpoint(35);
  Run(0.01, [](const TStepSnapshot& s) { EXPECT_EQ(s.Flow.Setpoint, 35); });
  Run(3);
  loop->StartFlowRelay(10, 0.5);
  bool labTest = false;
  Run(10, [&](const TStepSnapshot& s) { labTest = labTest || s.LabTest; });
  const TRelayStatus status = loop->FlowRelayStatus();
  ASSERT_TRUE(status.Active);
  EXPECT_TRUE(labTest);
  EXPECT_GE(status.CycleCount, 3u);
  // V1 swings 10 % around FC's recent mean output, on its way from 30 % to 35 %.
  EXPECT_GT(status.U0, 30);
  EXPECT_LT(status.U0, 35.1);
  const TRelayCycle& cycle = status.Cycles[status.KeptCount - 1];
  EXPECT_GT(cycle.Period, 0.2);
  EXPECT_LT(cycle.Period, 3);
  EXPECT_GT(cycle.High - cycle.Low, 1);

  // Out of internal mode the relay ends and FC takes V1 back from where the relay swung around.
  ASSERT_TRUE(loop->SetCascadeMode(TCascadeMode::Cascade));
  Run(0.01);
  EXPECT_FALSE(loop->FlowRelayStatus().Active);
  EXPECT_EQ(loop->FlowRelayStatus().End, TRelayEnd::Manual);
}

}  // namespace
}  // namespace vasorel
