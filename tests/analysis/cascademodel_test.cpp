// The loop analysis of a cascade: the flow loop's own model, the inner closed loop in series with the
// tank as the outer loop's process, its figures and its predicted response against the loop's run.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "analysis/loopanalysis.h"
#include "analysis/loopmodel.h"
#include "analysis/loopresponse.h"
#include "control/flowloop.h"
#include "control/loopbuilder.h"
#include "model/globals.h"

namespace vasorel {
namespace {

using Complex = std::complex<double>;

TOperatingPoint RestingPoint(double pressure = 100) {
  TOperatingPoint point;
  point.Plant = DefaultPlant;
  point.Level = 50;
  point.Openings = {30, 30, 0, 0};
  point.Pressure = pressure;
  return point;
}

const TLoopController FlowController = LoopController(DefaultFlowTuning);

TEST(CascadeModelTest, ThePlantsGainFallsWithTheSupplyPressureOnV1Only) {
  const TLoopModelResult nominal = PlantLoopModel(RestingPoint());
  const TLoopModelResult low = PlantLoopModel(RestingPoint(64));
  ASSERT_EQ(low.Fault, TLoopModelFault::None);
  EXPECT_DOUBLE_EQ(nominal.Model.Gain, 0.1);  // R = 10 %/s through a fully open valve
  EXPECT_DOUBLE_EQ(low.Model.Gain, 0.08);
  TOperatingPoint outlet = RestingPoint(64);
  outlet.ChargeDriven = false;
  EXPECT_DOUBLE_EQ(PlantLoopModel(outlet).Model.Gain, -0.1);
  EXPECT_EQ(PlantLoopModel(RestingPoint(0)).Fault, TLoopModelFault::NoFlow);
}

TEST(CascadeModelTest, TheFlowLoopsModelIsV1sGainThroughItsStrokeAndFtsLag) {
  const TLoopModelResult linear = FlowLoopModel(RestingPoint(81));
  ASSERT_EQ(linear.Fault, TLoopModelFault::None);
  EXPECT_EQ(linear.Model.Kind, TModelKind::Fopdt);
  EXPECT_NEAR(linear.Model.Gain, 0.9, 1e-12);
  EXPECT_EQ(linear.Model.Tau, FlowTransmitterLag);
  EXPECT_DOUBLE_EQ(linear.Model.Tv, ValveLag(DefaultPlant.V1Speed));
  // An equal-percentage V1 at 30 %: the characteristic's slope there, 100·ln R·R^x/(R − 1)/100.
  TOperatingPoint point = RestingPoint();
  point.InletValve.Characteristic = TCharacteristic::EqualPercentage;
  const double r = DefaultRangeability;
  EXPECT_NEAR(FlowLoopModel(point).Model.Gain, std::log(r) * std::pow(r, 0.3) / (r - 1), 1e-4);
  EXPECT_EQ(FlowLoopModel(RestingPoint(0)).Fault, TLoopModelFault::NoFlow);
}

TEST(CascadeModelTest, TheOuterProcessIsTheInnerClosedLoopInSeriesWithTheTank) {
  const TLoopModelResult result = CascadeLoopModel(RestingPoint(60), FlowController);
  ASSERT_EQ(result.Fault, TLoopModelFault::None);
  const TLoopModel& model = result.Model;
  // The tank per % of the maximum flow, whatever the pressure; V1's lag is the inner loop's.
  EXPECT_EQ(model.Kind, TModelKind::Integrating);
  EXPECT_DOUBLE_EQ(model.Gain, 0.1);
  EXPECT_EQ(model.Tv, 0);
  ASSERT_TRUE(model.Inner.Present);
  EXPECT_NEAR(model.Inner.Gain, std::sqrt(0.6), 1e-12);
  EXPECT_EQ(model.Inner.Tf, FlowTransmitterLag);

  // Ti by hand at a few frequencies, and 1 at rest: FC's integral leaves no offset.
  for (const double w : {0.01, 0.7, 3.0, 40.0}) {
    const Complex s(0, w);
    const Complex c = FlowController.Kp + FlowController.Ki / s;
    const Complex v = model.Inner.Gain / (1.0 + s * model.Inner.Tv);
    const Complex ti = c * v / (1.0 + c * v / (1.0 + s * model.Inner.Tf));
    EXPECT_NEAR(std::abs(InnerLoopResponse(model.Inner, w) - ti), 0, 1e-12);
    EXPECT_NEAR(std::abs(ModelResponse(model, w) - 0.1 / s * ti), 0, 1e-12);
  }
  EXPECT_NEAR(std::abs(InnerLoopResponse(model.Inner, 1e-6) - 1.0), 0, 1e-5);

  TOperatingPoint outlet = RestingPoint();
  outlet.ChargeDriven = false;
  EXPECT_EQ(CascadeLoopModel(outlet, FlowController).Fault, TLoopModelFault::CascadeOnV2);
  TLoopModel noController = model;
  noController.Inner.Controller = {};
  EXPECT_EQ(CheckLoopModel(noController), TLoopModelFault::BadInner);
}

// The unwrapped phase the margins read agrees with L(jω) itself, turn for turn.
TEST(CascadeModelTest, TheLoopsPhaseIsTheArgumentOfItsResponse) {
  TOperatingPoint point = RestingPoint(60);
  point.DeadTime = 0.5;
  const TLoopModel model = CascadeLoopModel(point, FlowController).Model;
  const TLoopController outer = LoopController(TTuning{10, 5000, 200}, 10);
  for (double w = 0.001; w < 1000; w *= 1.3) {
    const Complex l = LoopResponse(model, outer, true, w);
    const double phase = LoopPhaseDegrees(model, outer, true, w) * std::numbers::pi / 180;
    EXPECT_NEAR(std::remainder(phase - std::arg(l), 2 * std::numbers::pi), 0, 1e-9) << w;
  }
}

// The outer loop in cascade reads about as the tank alone (no valve lag) with the outer tuning: the
// fast inner loop takes away V1's lag and the pressure's effect on the gain; a slow inner loop
// costs phase margin; an unstable one gives no figures.
TEST(CascadeModelTest, FiguresOfTheOuterLoopOverTheInnerOne) {
  const TLoopController outer = LoopController(TTuning{10, 5000, 0});
  const TLoopFigures cascade = AnalyseLoop(CascadeLoopModel(RestingPoint(60), FlowController).Model, outer, true);
  ASSERT_EQ(cascade.Status, TLoopStatus::Stable);
  TLoopModel bare = PlantLoopModel(RestingPoint()).Model;
  bare.Tv = 0;
  const TLoopFigures ideal = AnalyseLoop(bare, outer, true);
  ASSERT_TRUE(cascade.PhaseMargin && ideal.PhaseMargin && cascade.Wc && ideal.Wc);
  EXPECT_NEAR(*cascade.Wc, *ideal.Wc, 0.15 * *ideal.Wc);
  EXPECT_LT(*cascade.PhaseMargin, *ideal.PhaseMargin);
  EXPECT_GT(*cascade.PhaseMargin, *ideal.PhaseMargin - 15);

  const TLoopController slow = LoopController(TTuning{0.2, 3000, 0});
  const TLoopFigures sluggish = AnalyseLoop(CascadeLoopModel(RestingPoint(60), slow).Model, outer, true);
  ASSERT_TRUE(sluggish.PhaseMargin);
  EXPECT_LT(*sluggish.PhaseMargin, *cascade.PhaseMargin - 20);

  const TLoopController wild = LoopController(TTuning{60, 20, 0});
  const TLoopFigures unstable = AnalyseLoop(CascadeLoopModel(RestingPoint(), wild).Model, outer, true);
  EXPECT_EQ(unstable.Status, TLoopStatus::InnerUnstable);
  EXPECT_EQ(LoopStatusMessage(unstable.Status, 0),
            "Inestable el lazo de caudal con su sintonía: sintonice primero el controlador de caudal.");
  EXPECT_FALSE(unstable.PhaseMargin);
}

// The prediction on the cascade's model against the loop itself in cascade, a setpoint step of the
// level: the same law in both loops, V1 at its stroke speed, FT's lag; within 3 % of the step.
TEST(CascadeModelTest, ThePredictedResponseFallsOnTheCascadesOwnRun) {
  const TTuning outer{10, 5000, 0};
  std::unique_ptr<TControlLoop> loop = TLoopBuilder().Cycle(CycleForTimer(1)).Driver(TTimerDriver::Manual).Build();
  loop->ApplyTuning({outer.Kp, DerivedKi(outer.Kp, outer.TI), DerivedKd(outer.Kp, outer.TD), outer.TI, outer.TD});
  loop->SetProcess({50, {30, 30, 0, 0}, 0, 50});
  loop->SetSupplyPressure(60);
  loop->SetAutomatic(true);
  ASSERT_TRUE(loop->SetCascadeMode(TCascadeMode::Cascade));
  loop->BeginRun();
  loop->SetTimerActive(true);
  loop->SetRunning(true);
  for (int k = 0; k < 3000; ++k) loop->HRTimerCallback();
  const TStepSnapshot rest = loop->LastSnapshot();
  TOperatingPoint point = RestingPoint(60);
  point.Level = rest.Tank.PercLoad;
  point.Openings = rest.Tank.Openings;
  const TLoopModelResult model = CascadeLoopModel(point, LoopController(loop->FlowTuning()));
  ASSERT_EQ(model.Fault, TLoopModelFault::None);

  TSetpointStep step;
  step.From = rest.SpVal;
  step.To = 60;
  step.Level = rest.Tank.PercLoad;
  step.Output = rest.OuVal;
  step.Duration = 20;
  loop->SetSetpoint(60);
  std::vector<double> levels{rest.Tank.PercLoad};
  for (int k = 1; k <= 2000; ++k) {
    loop->HRTimerCallback();
    if (k % 4 == 0) levels.push_back(loop->LastSnapshot().Tank.PercLoad);
  }
  loop->SetTimerActive(false);
  const TResponsePrediction prediction = PredictSetpointResponse(model.Model, LoopController(outer), step);
  ASSERT_EQ(prediction.Fault, TResponseFault::None);
  ASSERT_EQ(prediction.Points.size(), levels.size());
  double worst = 0;
  for (std::size_t i = 0; i < levels.size(); ++i)
    worst = std::max(worst, std::abs(prediction.Points[i].Level - levels[i]));
  EXPECT_LT(worst, 0.03 * 10);
  EXPECT_GT(levels.back(), 59);
}

}  // namespace
}  // namespace vasorel
