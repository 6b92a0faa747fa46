#include "analysis/analysedloop.h"

namespace vasorel {

TAnalysedModel AnalysedPlantModel(TAnalysedLoop loop, TCascadeMode mode, const TOperatingPoint& point,
                                  const TLoopController& level, const TLoopController& flow) {
  TAnalysedModel analysed;
  if (loop == TAnalysedLoop::Level) {
    analysed.Controller = level;
    analysed.Result =
        mode == TCascadeMode::Simple || !point.ChargeDriven ? PlantLoopModel(point) : CascadeLoopModel(point, flow);
    return analysed;
  }
  analysed.Controller = flow;
  if (!point.ChargeDriven) {
    analysed.Refusal = "el lazo de caudal mueve V1: elija V1 (carga) como válvula del controlador.";
  } else if (mode == TCascadeMode::Simple) {
    analysed.Refusal = "el lazo de caudal solo actúa en cascada o con el lazo interno: elija uno en «Cascada» (F12).";
  } else {
    analysed.Result = FlowLoopModel(point);
  }
  return analysed;
}

}  // namespace vasorel
