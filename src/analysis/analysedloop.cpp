/*
 * Chooses which model the analysis of a loop works on, and words the refusals when the chosen
 * valve or cascade mode rules out an analysis or a lab test. The functions keep no state: each
 * answer depends only on its arguments.
 */
#include "analysis/analysedloop.h"

namespace vasorel {

TAnalysedModel AnalysedPlantModel(TAnalysedLoop loop, TCascadeMode mode, const TOperatingPoint& point,
                                  const TLoopController& level, const TLoopController& flow) {
  TAnalysedModel analysed;
  if (loop == TAnalysedLoop::Level) {
    analysed.Controller = level;
    // The flow controller enters the level's model only when V1 is driven and the mode is not
    // Simple.
    analysed.Result =
        mode == TCascadeMode::Simple || !point.ChargeDriven ? PlantLoopModel(point) : CascadeLoopModel(point, flow);
    return analysed;
  }
  analysed.Controller = flow;
  // The valve is checked before the mode, so when both are wrong the operator is told about the
  // valve first. A refusal leaves Result as constructed.
  if (!point.ChargeDriven) {
    analysed.Refusal = "el lazo de caudal mueve V1: elija V1 (carga) como válvula del controlador.";
  } else if (mode == TCascadeMode::Simple) {
    analysed.Refusal = "el lazo de caudal solo actúa en cascada o con el lazo interno: elija uno en «Cascada» (F12).";
  } else {
    analysed.Result = FlowLoopModel(point);
  }
  return analysed;
}

// An empty view means the test may run. The two tests need opposite modes: Relay passes only in
// Internal, Step only in Simple.
std::string_view FlowLabRefusal(TLabTestKind test, TCascadeMode mode, bool chargeDriven) {
  if (!chargeDriven) return "El lazo de caudal mueve V1: elija V1 (carga) como válvula del controlador.";
  if (test == TLabTestKind::Relay && mode != TCascadeMode::Internal) {
    return "El ensayo de relé del lazo de caudal sustituye a FC cuando actúa solo: elija «Lazo interno FC» en "
           "«Cascada» (F12).";
  }
  if (test == TLabTestKind::Step && mode != TCascadeMode::Simple) {
    return "El ensayo escalón del lazo de caudal mueve V1 a mano, con FC fuera del lazo: elija «Simple» en "
           "«Cascada» (F12) y el control en manual.";
  }
  return {};
}

std::string_view LevelStepRefusal(TCascadeMode mode) {
  if (mode == TCascadeMode::Simple) return {};
  return "El ensayo escalón del nivel mueve la válvula a mano, y en cascada o con el lazo interno la mueve FC: "
         "elija «Simple» en «Cascada» (F12).";
}

}  // namespace vasorel
