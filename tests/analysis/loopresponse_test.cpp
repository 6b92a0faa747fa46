#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/loopanalysis.h"
#include "analysis/loopmodel.h"
#include "analysis/loopresponse.h"
#include "control/loopbuilder.h"
#include "control/tuningrules.h"
#include "model/globals.h"
#include "model/plant.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

// The control loop run step by step on a plant, in automatic mode with the default setpoint lag.
class RealLoopRun {
 public:
  RealLoopRun(const TPlant& plant, bool chargeDriven, double otherValve, double deadTime)
      : FChargeDriven(chargeDriven) {
    RandSeed(5);
    FLoop = test::PlantLoop(plant, DefaultSetpointLagK).Build();
    FPlant = plant;
    test::FillTank(*FLoop, 50);
    FLoop->SetDemand(chargeDriven ? TValveId::V2 : TValveId::V1, otherValve);
    FLoop->SetTransportDelay(deadTime);
    FLoop->SetDrivenValve(chargeDriven);
    test::ArmSynchronousSteps(*FLoop);
  }

  ~RealLoopRun() { test::Disarm(*FLoop); }

  void Tune(const TTuning& tuning) {
    FLoop->ApplyTuning(
        {tuning.Kp, DerivedKi(tuning.Kp, tuning.TI), DerivedKd(tuning.Kp, tuning.TD), tuning.TI, tuning.TD});
    FLoop->SetAutomatic(true);
  }

  void Hold(double setpoint, double seconds) {
    FLoop->SetSetpoint(setpoint);
    for (int k = 0; k < seconds * 100; ++k) FLoop->HRTimerCallback();
  }

  // The step as the loop meets it, and the level at every display refresh for `seconds`.
  TSetpointStep Step(double to, double seconds, std::vector<double>& levels) {
    const TStepSnapshot rest = FLoop->LastSnapshot();
    TSetpointStep step;
    step.From = rest.SpVal;
    step.To = to;
    step.Level = rest.Tank.PercLoad;
    step.Output = rest.OuVal;
    step.ChargeDriven = FChargeDriven;
    step.Duration = seconds;
    FLoop->SetSetpoint(to);
    levels.push_back(rest.Tank.PercLoad);
    for (int k = 1; k <= seconds * 100; ++k) {
      FLoop->HRTimerCallback();
      if (k % 4 == 0) levels.push_back(FLoop->LastSnapshot().Tank.PercLoad);
    }
    return step;
  }

  TOperatingPoint Point(double deadTime) const {
    const TStepSnapshot rest = FLoop->LastSnapshot();
    return {FPlant, rest.Tank.PercLoad, rest.Tank.Openings, FChargeDriven, deadTime};
  }

 private:
  std::unique_ptr<TControlLoop> FLoop;
  TPlant FPlant;
  bool FChargeDriven;
};

// The largest |predicted − measured| level over the refreshes, %.
double WorstGap(const TResponsePrediction& prediction, const std::vector<double>& levels) {
  EXPECT_EQ(prediction.Points.size(), levels.size());
  double worst = 0;
  for (std::size_t i = 0; i < std::min(prediction.Points.size(), levels.size()); ++i) {
    worst = std::max(worst, std::abs(prediction.Points[i].Level - levels[i]));
  }
  return worst;
}

// The prediction on the model the plant's equations give, against the loop itself on that plant:
// the tank with constant discharge is exactly an integrator and the model moves the valve at its
// stroke speed, so the law's clamps and the windup of the step down are predicted too.
TEST(PredictedResponseTest, FallsOnTheLoopsOwnRunWithinTwoPercentOfTheStep) {
  struct Case {
    const char* what;
    bool chargeDriven;
    TTuning tuning;
    double from, to;
  };
  const Case cases[] = {
      {"Ziegler-Nichols PID up", true, {9.408, 2000, 500}, 50, 60},
      // The step down closes V1 and the integral winds up: the clamps are in the prediction.
      {"Ziegler-Nichols PID down", true, {9.408, 2000, 500}, 60, 50},
      {"SIMC PI up", true, {3.236, 12360, 0}, 50, 60},
      {"P only, driving the outlet", false, {8, 0, 0}, 50, 60},
      {"Ziegler-Nichols PID driving the outlet", false, {9.408, 2000, 500}, 50, 60},
  };
  for (const Case& c : cases) {
    RealLoopRun run(DefaultPlant, c.chargeDriven, 30, 1);
    run.Tune(c.tuning);
    run.Hold(c.from, 150);
    const TLoopModelResult model = PlantLoopModel(run.Point(1));
    std::vector<double> levels;
    const TSetpointStep step = run.Step(c.to, 30, levels);
    ASSERT_EQ(model.Fault, TLoopModelFault::None) << c.what;
    const TResponsePrediction prediction = PredictSetpointResponse(model.Model, LoopController(c.tuning), step);
    ASSERT_EQ(prediction.Fault, TResponseFault::None) << c.what;
    const double worst = WorstGap(prediction, levels);
    EXPECT_LT(worst, 0.02 * std::abs(c.to - c.from)) << c.what;
  }
}

// The prediction's figures, counted by the evaluation's own rules, are those the loop's run earns:
// a student reads them beside the measured event.
TEST(PredictedResponseTest, ItsFiguresAreTheEvaluationsOfTheLoopsRun) {
  struct Case {
    const char* what;
    TTuning tuning;
    double from, to;
  };
  const Case cases[] = {
      {"Ziegler-Nichols PID, 5 points up", {9.408, 2000, 500}, 50, 55},
      {"Ziegler-Nichols PID, 10 points up", {9.408, 2000, 500}, 50, 60},
      {"SIMC PI, 5 points up", {3.236, 12360, 0}, 50, 55},
  };
  for (const Case& c : cases) {
    RealLoopRun run(DefaultPlant, true, 30, 1);
    run.Tune(c.tuning);
    run.Hold(c.from, 150);
    const TLoopModelResult model = PlantLoopModel(run.Point(1));
    std::vector<double> levels;
    const TSetpointStep step = run.Step(c.to, 60, levels);
    const TResponsePrediction prediction = PredictSetpointResponse(model.Model, LoopController(c.tuning), step);
    ASSERT_EQ(prediction.Fault, TResponseFault::None) << c.what;
    const TEventFigures predicted = PredictedFigures(prediction.Points, step);
    TFigureTally measured(TEventKind::Setpoint, c.from, c.to, 0.04, step.Output);
    for (std::size_t i = 0; i < levels.size(); ++i) measured.Add(levels[i], prediction.Points[i].Output);
    const TEventFigures m = measured.Figures();
    ASSERT_TRUE(predicted.RiseTime && predicted.Overshoot && predicted.SettlingTime) << c.what;
    ASSERT_TRUE(m.RiseTime && m.Overshoot && m.SettlingTime) << c.what;
    EXPECT_NEAR(*predicted.RiseTime, *m.RiseTime, 0.05) << c.what;
    EXPECT_NEAR(*predicted.Overshoot, *m.Overshoot, 0.3) << c.what;
    EXPECT_NEAR(*predicted.SettlingTime, *m.SettlingTime, 0.5) << c.what;
  }
}

// Without the valve's stroke (the step test's model) a calm tuning is still predicted closely. Not
// exactly: the fit's dead time holds the ramp of a 10 % move, and the tuning's moves are smaller.
TEST(PredictedResponseTest, TheStepTestsModelPredictsACalmTuning) {
  const TTuning simc{3.236, 12360, 0};
  RealLoopRun run(DefaultPlant, true, 30, 1);
  run.Tune(simc);
  run.Hold(50, 150);
  std::vector<double> levels;
  const TSetpointStep step = run.Step(60, 30, levels);
  // The lab's fit of this plant (see the step test's own tests): k 0.1 %/s per %, θ 1.095 s.
  const TLoopModelResult model = StepTestLoopModel({TModelKind::Integrating, 0.1, 0, 1.095});
  const double worst = WorstGap(PredictSetpointResponse(model.Model, LoopController(simc), step), levels);
  EXPECT_LT(worst, 0.025 * 10);
}

// Gravity discharge: the model is the plant linearised at the level before the step; a 5 % step
// stays close to that line.
TEST(PredictedResponseTest, TheLinearisedGravityTankPredictsItsOwnRun) {
  TPlant plant = DefaultPlant;
  plant.GravityDischarge = true;
  for (const TTuning tuning : {TTuning{3, 10000, 0}, TTuning{9.408, 2000, 500}}) {
    RealLoopRun run(plant, true, 100, 1);
    run.Tune(tuning);
    run.Hold(49, 300);
    const TLoopModelResult model = PlantLoopModel(run.Point(1));
    ASSERT_EQ(model.Model.Kind, TModelKind::Fopdt);
    std::vector<double> levels;
    const TSetpointStep step = run.Step(54, 30, levels);
    const double worst = WorstGap(PredictSetpointResponse(model.Model, LoopController(tuning), step), levels);
    EXPECT_LT(worst, 0.02 * 5) << tuning.Kp;
  }
}

TEST(PredictedResponseTest, StartsAtRestAndSamplesAtTheRefresh) {
  const TLoopModel model{TLoopModelSource::Manual, TModelKind::Integrating, 0.1, 0, 1, 0.1};
  TSetpointStep step;
  step.Duration = 10;
  const TResponsePrediction p = PredictSetpointResponse(model, {5, 0.5, 0, 0}, step);
  ASSERT_EQ(p.Fault, TResponseFault::None);
  ASSERT_EQ(p.Points.size(), 251u);  // t = 0 and every 40 ms for 10 s
  EXPECT_DOUBLE_EQ(p.Points[0].Level, 50);
  EXPECT_DOUBLE_EQ(p.Points[0].Output, 30);
  EXPECT_NEAR(p.Points[250].Time, 10, 1e-9);
  // The dead time: nothing reaches the transmitter for the first second.
  for (const TResponsePoint& point : p.Points) {
    if (point.Time < 0.999) {
      EXPECT_DOUBLE_EQ(point.Measured, 50) << point.Time;
    }
  }
  EXPECT_GT(p.Points[50].Measured, 50);  // 2 s
  // A step to where the loop already is changes nothing.
  step.To = 50;
  for (const TResponsePoint& point : PredictSetpointResponse(model, {5, 0.5, 0, 0}, step).Points) {
    EXPECT_NEAR(point.Level, 50, 1e-12);
    EXPECT_NEAR(point.Output, 30, 1e-12);
  }
}

TEST(PredictedResponseTest, RefusesWhatItCannotSimulate) {
  const TLoopModel model{TLoopModelSource::Manual, TModelKind::Integrating, 0.1, 0, 1, 0.1};
  TSetpointStep step;
  EXPECT_EQ(PredictSetpointResponse({}, {1, 0, 0, 0}, step).Fault, TResponseFault::BadModel);
  EXPECT_EQ(PredictSetpointResponse(model, {-1, 0, 0, 0}, step).Fault, TResponseFault::BadController);
  step.To = 120;
  EXPECT_EQ(PredictSetpointResponse(model, {1, 0, 0, 0}, step).Fault, TResponseFault::BadStep);
  step.To = 60;
  step.Duration = 0;
  EXPECT_EQ(PredictSetpointResponse(model, {1, 0, 0, 0}, step).Fault, TResponseFault::BadDuration);
  step.Duration = 30;
  step.StepsPerSample = 0;
  EXPECT_EQ(PredictSetpointResponse(model, {1, 0, 0, 0}, step).Fault, TResponseFault::BadRate);
  EXPECT_FALSE(ResponseFaultMessage(TResponseFault::BadRate).empty());
}

}  // namespace
}  // namespace vasorel
