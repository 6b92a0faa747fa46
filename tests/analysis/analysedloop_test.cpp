#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "analysis/analysedloop.h"
#include "analysis/loopanalysis.h"
#include "analysis/loopmodel.h"
#include "control/flowloop.h"

// Which model and controller the loop analysis takes for the loop chosen and the structure.
namespace vasorel {
namespace {

TOperatingPoint Point(bool charge) {
  TOperatingPoint point;
  point.Openings = {30, 30, 0, 0};
  point.ChargeDriven = charge;
  point.Pressure = 60;
  return point;
}

bool SameModel(const TLoopModelResult& a, const TLoopModelResult& b) {
  return a.Fault == b.Fault && a.Model.Kind == b.Model.Kind && a.Model.Gain == b.Model.Gain &&
         a.Model.Tau == b.Model.Tau && a.Model.Theta == b.Model.Theta && a.Model.Tv == b.Model.Tv;
}

TEST(AnalysedLoopTest, EachLoopAndStructureTakesItsModelAndController) {
  const TLoopController level = LoopController(TTuning{4, 10000, 0});
  const TLoopController flow = LoopController(DefaultFlowTuning);
  struct TCase {
    const char* Name;
    TAnalysedLoop Loop;
    TCascadeMode Mode;
    bool Charge;
    TLoopModelResult Expected;  // Fault None and an empty model where refused
    bool Refused;
    const TLoopController* Controller;
  };
  const TCase cases[] = {
      {"level, simple", TAnalysedLoop::Level, TCascadeMode::Simple, true, PlantLoopModel(Point(true)), false, &level},
      {"level, cascade", TAnalysedLoop::Level, TCascadeMode::Cascade, true, CascadeLoopModel(Point(true), flow), false,
       &level},
      {"level, internal", TAnalysedLoop::Level, TCascadeMode::Internal, true, CascadeLoopModel(Point(true), flow),
       false, &level},
      {"level on V2", TAnalysedLoop::Level, TCascadeMode::Cascade, false, PlantLoopModel(Point(false)), false, &level},
      {"flow, cascade", TAnalysedLoop::Flow, TCascadeMode::Cascade, true, FlowLoopModel(Point(true)), false, &flow},
      {"flow, internal", TAnalysedLoop::Flow, TCascadeMode::Internal, true, FlowLoopModel(Point(true)), false, &flow},
      {"flow, simple", TAnalysedLoop::Flow, TCascadeMode::Simple, true, {}, true, &flow},
      {"flow on V2", TAnalysedLoop::Flow, TCascadeMode::Internal, false, {}, true, &flow},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TAnalysedModel analysed = AnalysedPlantModel(c.Loop, c.Mode, Point(c.Charge), level, flow);
    EXPECT_EQ(analysed.Refusal.empty(), !c.Refused) << analysed.Refusal;
    if (!c.Refused) {
      EXPECT_TRUE(SameModel(analysed.Result, c.Expected));
    }
    EXPECT_EQ(analysed.Controller.Kp, c.Controller->Kp);
    EXPECT_EQ(analysed.Controller.Ki, c.Controller->Ki);
  }
  // The outer loop over the inner one is not the bare plant's.
  EXPECT_FALSE(SameModel(CascadeLoopModel(Point(true), flow), PlantLoopModel(Point(true))));
}

// The lab's tests on the flow loop: the relay only with FC alone, the step only with FC out of the
// loop, neither while V2 is driven; each refusal says where to choose what the test needs.
TEST(AnalysedLoopTest, TheLabsFlowTestsAskForTheirStructureAndV1) {
  struct TCase {
    TLabTestKind Test;
    TCascadeMode Mode;
    bool Charge;
    const char* Refusal;  // a part of it; empty: the test may start
  };
  const TCase cases[] = {
      {TLabTestKind::Relay, TCascadeMode::Internal, true, ""},
      {TLabTestKind::Relay, TCascadeMode::Simple, true, "«Lazo interno FC» en «Cascada» (F12)"},
      {TLabTestKind::Relay, TCascadeMode::Cascade, true, "«Lazo interno FC» en «Cascada» (F12)"},
      {TLabTestKind::Relay, TCascadeMode::Internal, false, "elija V1 (carga)"},
      {TLabTestKind::Step, TCascadeMode::Simple, true, ""},
      {TLabTestKind::Step, TCascadeMode::Cascade, true, "«Simple» en «Cascada» (F12)"},
      {TLabTestKind::Step, TCascadeMode::Internal, true, "«Simple» en «Cascada» (F12)"},
      {TLabTestKind::Step, TCascadeMode::Simple, false, "elija V1 (carga)"},
  };
  for (const TCase& c : cases) {
    const std::string_view refusal = FlowLabRefusal(c.Test, c.Mode, c.Charge);
    SCOPED_TRACE(std::string(CascadeModeName(c.Mode)) + (c.Test == TLabTestKind::Relay ? " relay" : " step") +
                 (c.Charge ? " V1" : " V2"));
    if (*c.Refusal == 0) {
      EXPECT_TRUE(refusal.empty()) << refusal;
    } else {
      EXPECT_NE(refusal.find(c.Refusal), std::string_view::npos) << refusal;
    }
  }
}

// The level's step test moves the valve by hand: only in the simple loop, where FC does not drive it.
TEST(AnalysedLoopTest, TheLevelsStepTestAsksForTheSimpleLoop) {
  EXPECT_TRUE(LevelStepRefusal(TCascadeMode::Simple).empty());
  for (const TCascadeMode mode : {TCascadeMode::Cascade, TCascadeMode::Internal}) {
    EXPECT_NE(LevelStepRefusal(mode).find("«Simple» en «Cascada» (F12)"), std::string_view::npos)
        << CascadeModeName(mode);
  }
}

}  // namespace
}  // namespace vasorel
