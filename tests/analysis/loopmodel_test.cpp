#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "analysis/loopmodel.h"
#include "analysis/steptest.h"
#include "control/loopbuilder.h"
#include "model/capacitor.h"
#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

TEST(ValveLagTest, IsHalfTheRampOfTheStepTestsMove) {
  EXPECT_DOUBLE_EQ(ValveLag(2), 0.1);  // 10 % of a 2 s stroke: a 0.2 s ramp
  EXPECT_DOUBLE_EQ(ValveLag(0.5), 0.025);
  EXPECT_DOUBLE_EQ(ValveLag(2, -20), 0.2);
  EXPECT_DOUBLE_EQ(ValveLag(0), 0);  // a valve without stroke time jumps
  EXPECT_DOUBLE_EQ(ValveLag(-1), 0);
}

TEST(PlantLoopModelTest, FollowsThePlantsEquationsAtTheOperatingPoint) {
  TOperatingPoint point;
  point.Plant = DefaultPlant;
  point.Level = 49;
  point.Openings = {70, 100, 0, 0};
  point.DeadTime = 1;

  const TLoopModelResult inlet = PlantLoopModel(point);
  ASSERT_EQ(inlet.Fault, TLoopModelFault::None);
  EXPECT_EQ(inlet.Model.Source, TLoopModelSource::Plant);
  EXPECT_EQ(inlet.Model.Kind, TModelKind::Integrating);
  EXPECT_DOUBLE_EQ(inlet.Model.Gain, 0.1);  // 10 %/s through a fully open valve
  EXPECT_DOUBLE_EQ(inlet.Model.Theta, 1);
  EXPECT_DOUBLE_EQ(inlet.Model.Tv, 0.1);

  point.ChargeDriven = false;
  const TLoopModelResult outlet = PlantLoopModel(point);
  EXPECT_DOUBLE_EQ(outlet.Model.Gain, -0.1);
  EXPECT_DOUBLE_EQ(outlet.Model.Tv, 0.025);

  // Gravity at 49 % with V2 fully open: √0.49 = 0.7, τ = 20000·0.7/(10·100) = 14 s, K = 200·0.7/100.
  point.Plant.GravityDischarge = true;
  point.ChargeDriven = true;
  const TLoopModelResult gravity = PlantLoopModel(point);
  ASSERT_EQ(gravity.Fault, TLoopModelFault::None);
  EXPECT_EQ(gravity.Model.Kind, TModelKind::Fopdt);
  EXPECT_NEAR(gravity.Model.Tau, 14, 1e-12);
  EXPECT_NEAR(gravity.Model.Gain, 1.4, 1e-12);
  point.ChargeDriven = false;
  EXPECT_NEAR(PlantLoopModel(point).Model.Gain, -0.98, 1e-12);  // −2·49/100

  // V4 drains too: the outlets add up.
  point.Openings = {70, 60, 0, 40};
  EXPECT_NEAR(PlantLoopModel(point).Model.Tau, 14, 1e-12);

  // Gravity with every outlet shut: nothing regulates the level, an integrator.
  point.Openings = {20, 0, 0, 0};
  const TLoopModelResult shut = PlantLoopModel(point);
  EXPECT_EQ(shut.Model.Kind, TModelKind::Integrating);
  EXPECT_NEAR(shut.Model.Gain, -0.07, 1e-12);  // opening V2 drains R/100·√0.49
}

TEST(PlantLoopModelTest, RefusesPointsWithoutAModel) {
  TOperatingPoint point;
  point.Plant = DefaultPlant;
  point.Plant.GravityDischarge = true;
  point.Openings = {30, 30, 0, 0};
  point.Level = 0;
  EXPECT_EQ(PlantLoopModel(point).Fault, TLoopModelFault::EmptyTank);
  point.Level = 50;
  point.Plant.MaxFlow = 0;
  EXPECT_EQ(PlantLoopModel(point).Fault, TLoopModelFault::NoFlow);
  point.Plant.MaxFlow = 0.1;
  point.Plant.Volume = 0;
  EXPECT_EQ(PlantLoopModel(point).Fault, TLoopModelFault::BadPlant);
  point.Plant.Volume = 1;
  point.Level = NAN;
  EXPECT_EQ(PlantLoopModel(point).Fault, TLoopModelFault::BadLevel);
  point.Level = 50;
  point.Openings[3] = 120;
  EXPECT_EQ(PlantLoopModel(point).Fault, TLoopModelFault::BadLevel);
  point.Openings[3] = 0;
  point.DeadTime = -1;
  EXPECT_EQ(PlantLoopModel(point).Fault, TLoopModelFault::BadTheta);
  EXPECT_FALSE(LoopModelFaultMessage(TLoopModelFault::EmptyTank).empty());
}

TEST(ManualLoopModelTest, TakesTheMagnitudeAndGivesTheDrivenValvesSign) {
  const TLoopModelResult inlet = ManualLoopModel(TModelKind::Fopdt, 1, 10, 2, 0, true);
  ASSERT_EQ(inlet.Fault, TLoopModelFault::None);
  EXPECT_EQ(inlet.Model.Source, TLoopModelSource::Manual);
  EXPECT_DOUBLE_EQ(inlet.Model.Gain, 1);
  EXPECT_DOUBLE_EQ(inlet.Model.Tau, 10);
  EXPECT_DOUBLE_EQ(ManualLoopModel(TModelKind::Integrating, 0.1, 99, 1, 0.1, false).Model.Gain, -0.1);
  EXPECT_DOUBLE_EQ(ManualLoopModel(TModelKind::Integrating, 0.1, 99, 1, 0.1, false).Model.Tau, 0);

  EXPECT_EQ(ManualLoopModel(TModelKind::Integrating, -0.1, 0, 1, 0, true).Fault, TLoopModelFault::BadGain);
  EXPECT_EQ(ManualLoopModel(TModelKind::Integrating, 0, 0, 1, 0, true).Fault, TLoopModelFault::BadGain);
  EXPECT_EQ(ManualLoopModel(TModelKind::Fopdt, 1, 0, 1, 0, true).Fault, TLoopModelFault::BadTau);
  EXPECT_EQ(ManualLoopModel(TModelKind::Fopdt, 1, 10, INFINITY, 0, true).Fault, TLoopModelFault::BadTheta);
  EXPECT_EQ(ManualLoopModel(TModelKind::Fopdt, 1, 10, 1, -0.1, true).Fault, TLoopModelFault::BadTv);
  EXPECT_EQ(StepTestLoopModel({TModelKind::Integrating, 0, 0, 1}).Fault, TLoopModelFault::BadGain);
  const TLoopModelResult fit = StepTestLoopModel({TModelKind::Integrating, -0.1, 7, 1.09});
  EXPECT_EQ(fit.Model.Source, TLoopModelSource::StepTest);
  EXPECT_DOUBLE_EQ(fit.Model.Tau, 0);
  EXPECT_DOUBLE_EQ(fit.Model.Tv, 0);
}

// The lab's step test run on the control loop in manual mode (the transmitter 1 s late), and the
// model the plant's equations give at the point where the test started.
class PlantModelAgainstStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RandSeed(3);
    // The setpoint lag as a new one stands; the transmitter 1 s late.
    loop = test::PlantLoop(DefaultPlant, 0.01).Build();
    loop->SetTransportDelay(1);
  }

  void TearDown() override { test::Disarm(*loop); }

  void SetValve(bool charge, double demand) { loop->SetDemand(charge ? TValveId::V1 : TValveId::V2, demand); }

  struct Outcome {
    TStepFit Fit;
    TLoopModel Model;
    TOperatingPoint Point;
    double Move = 0;
  };

  std::optional<Outcome> Run(bool gravity, bool chargeDriven, double inlet, double outlet, double level) {
    TPlant plant = DefaultPlant;
    plant.GravityDischarge = gravity;
    loop->SetPlant(plant);
    loop->EmptyTank();
    loop->BeginRun();
    test::FillTank(*loop, level);
    loop->SetDemand(TValveId::V1, inlet);
    loop->SetDemand(TValveId::V2, outlet);
    loop->SetDrivenValve(chargeDriven);
    test::ArmSynchronousSteps(*loop);
    for (int k = 0; k < (gravity ? 20000 : 300); ++k) loop->HRTimerCallback();  // at rest

    TStepTest stepTest(0.04);
    stepTest.Start();
    std::optional<TOperatingPoint> point;
    for (int refresh = 0; refresh < 90 * 25 && stepTest.Running(); ++refresh) {
      for (std::uint32_t k = 0; k < StepsPerRefresh; ++k) loop->HRTimerCallback();
      const TStepSnapshot snapshot = loop->LastSnapshot();
      const double demand = snapshot.Tank.Demands[chargeDriven ? 0 : 1];
      if (stepTest.Phase() == TStepTest::TPhase::Waiting) {
        point = TOperatingPoint{plant, snapshot.Tank.PercLoad, snapshot.Tank.Openings, chargeDriven, 1};
      }
      const TStepTest::TAction action = stepTest.Feed(snapshot.InVal, demand);
      if (action.MoveValve) SetValve(chargeDriven, action.Opening);
    }
    if (!stepTest.Fit() || !point) return std::nullopt;
    const TLoopModelResult model = PlantLoopModel(*point);
    if (model.Fault != TLoopModelFault::None) return std::nullopt;
    return Outcome{*stepTest.Fit(), model.Model, *point, stepTest.Move()};
  }

  std::unique_ptr<TControlLoop> loop;
};

TEST_F(PlantModelAgainstStepTest, ConstantDischargeGivesTheFittedIntegratorForEitherValve) {
  for (const bool chargeDriven : {true, false}) {
    const std::optional<Outcome> outcome = Run(false, chargeDriven, 30, 30, 50);
    ASSERT_TRUE(outcome.has_value()) << chargeDriven;
    const TProcessModel& fit = outcome->Fit.KeptFit().Model;
    const TLoopModel& model = outcome->Model;
    ASSERT_EQ(fit.Kind, TModelKind::Integrating) << chargeDriven;
    ASSERT_EQ(model.Kind, TModelKind::Integrating) << chargeDriven;
    EXPECT_NEAR(model.Gain, fit.Gain, 0.01 * std::abs(fit.Gain)) << chargeDriven;
    // A lag Tv on a ramp trails it by Tv: the fit's dead time holds the transmitter's and the valve's.
    // The test's pulse returns by twice its step, a ramp twice as long, which the fit's dead time
    // takes in too: up to a tenth of a second more than the 10 % step's Tv.
    EXPECT_GE(fit.Theta, model.Theta + model.Tv - 0.01) << chargeDriven;
    EXPECT_LE(fit.Theta, model.Theta + 3 * model.Tv + 0.01) << chargeDriven;
  }
}

TEST_F(PlantModelAgainstStepTest, GravityDischargeGivesAFirstOrderBetweenTheStepsEnds) {
  struct Case {
    bool chargeDriven;
    double inlet, outlet;
  };
  // The inlet at 70 % against a fully open outlet (level 49 %, stepping to 64 %); the inlet at 50 %
  // against the outlet at 80 % (level 39 %), whose test opens the outlet to 90 % (level 31 %).
  for (const Case& c : {Case{true, 70, 100}, Case{false, 50, 80}}) {
    const std::string what = c.chargeDriven ? "V1" : "V2";
    const std::optional<Outcome> outcome = Run(true, c.chargeDriven, c.inlet, c.outlet, 40);
    ASSERT_TRUE(outcome.has_value()) << what;
    const TProcessModel& fit = outcome->Fit.KeptFit().Model;
    const TLoopModel& start = outcome->Model;
    ASSERT_EQ(fit.Kind, TModelKind::Fopdt) << what;
    ASSERT_EQ(start.Kind, TModelKind::Fopdt) << what;
    // The outlet's law is a square root: a 10 % step moves the slope, so the fit is an average of the
    // linear models along the way. It lies between the one at the start and the one at the new rest.
    TOperatingPoint rest = outcome->Point;
    rest.Openings[c.chargeDriven ? 0 : 1] += outcome->Move;
    const double ratio = (rest.Openings[0] + rest.Openings[2]) / (rest.Openings[1] + rest.Openings[3]);
    rest.Level = 100 * ratio * ratio;
    const TLoopModel end = PlantLoopModel(rest).Model;
    const auto between = [](double value, double a, double b) {
      return value >= std::min(a, b) * 0.98 && value <= std::max(a, b) * 1.02;
    };
    EXPECT_TRUE(between(std::abs(fit.Gain), std::abs(start.Gain), std::abs(end.Gain)))
        << what << ": K " << fit.Gain << " not between " << start.Gain << " and " << end.Gain;
    EXPECT_TRUE(between(fit.Tau, start.Tau, end.Tau))
        << what << ": τ " << fit.Tau << " not between " << start.Tau << " and " << end.Tau;
    EXPECT_EQ(fit.Gain < 0, start.Gain < 0) << what;
    // A lag much longer than Tv: the fit's dead time is about the transmitter's plus the valve's; the
    // square root's bend over the whole record, which a first order cannot follow, adds up to 0.3 s.
    EXPECT_GE(fit.Theta, start.Theta + start.Tv - 0.1) << what;
    EXPECT_LE(fit.Theta, start.Theta + start.Tv + 0.3) << what;
  }
}

}  // namespace
}  // namespace vasorel
