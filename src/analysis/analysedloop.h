#pragma once

#include <string>
#include <string_view>

#include "analysis/loopanalysis.h"
#include "analysis/loopmodel.h"
#include "control/controlmode.h"

namespace vasorel {

// Which loop the loop analysis looks at: the level's (over the inner closed loop while the
// structure is not simple) or the flow loop's (FC on V1 and FT).
enum class TAnalysedLoop { Level, Flow };

// The plant's model of the loop chosen and the controller that closes it, or why there is none.
struct TAnalysedModel {
  TLoopModelResult Result;
  TLoopController Controller;
  std::string Refusal;  // Spanish; non-empty: no model, and Result means nothing
};

// The level loop: the plant's model in simple mode, else the outer loop over the inner one
// (CascadeLoopModel), closed by the level controller. The flow loop: FlowLoopModel closed by FC,
// refused in simple mode (FC does not act) and with V2 driven (a cascade drives V1).
TAnalysedModel AnalysedPlantModel(TAnalysedLoop loop, TCascadeMode mode, const TOperatingPoint& point,
                                  const TLoopController& level, const TLoopController& flow);

// The tuning lab's tests on the flow loop.
enum class TLabTestKind { Relay, Step };

// Why the lab's test cannot run on the flow loop in this structure (Spanish, UTF-8); empty when it
// can. Both move V1. The relay replaces FC, so it needs FC alone on its own setpoint (internal); the
// step moves V1 by hand and reads FT, so it needs FC out of the loop (simple), where V1 is the
// operator's.
std::string_view FlowLabRefusal(TLabTestKind test, TCascadeMode mode, bool chargeDriven);
// Why the level's step test cannot run in this structure: it moves the valve by hand, which FC
// drives while the structure is not simple. Empty when it can.
std::string_view LevelStepRefusal(TCascadeMode mode);

}  // namespace vasorel
