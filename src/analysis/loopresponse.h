#pragma once

#include <string_view>
#include <vector>

#include "analysis/evaluation.h"
#include "analysis/loopanalysis.h"
#include "analysis/loopmodel.h"
#include "model/plant.h"

namespace vasorel {

// A setpoint step as the loop met it, from a loop at rest.
struct TSetpointStep {
  double From = 50;                           // %, the setpoint the controller had (the lagged setpoint) at the step
  double To = 60;                             // %, the operator's new request
  double Level = 50;                          // %, the level at the step (the measured one at rest)
  double Output = 30;                         // %, the controller's output at the step
  bool ChargeDriven = true;                   // the controller drives V1 (else V2)
  double SetpointLagK = DefaultSetpointLagK;  // the setpoint lag's share per cycle; 1: no lag
  double Duration = 30;                       // s
  double CycleRate = 100;                     // control steps per second
  int StepsPerSample = 4;                     // one point each this many steps (the display refresh)
};

struct TResponsePoint {
  double Time = 0;      // s after the step
  double Setpoint = 0;  // %, the lagged setpoint the controller sees
  double Level = 0;     // %, the model's output (the tank's level)
  double Measured = 0;  // %, the level as the controller reads it, the dead time later
  double Output = 0;    // %, the controller's output
};

enum class TResponseFault {
  None,
  BadModel,       // refused by CheckLoopModel
  BadController,  // a gain or N negative or not a number
  BadStep,        // a level, setpoint or output not a number in 0..100, or a lag factor not in (0, 1]
  BadDuration,    // not a number above zero, or more than MaxResponseDuration
  BadRate,        // cycle rate not in 1..1000, or StepsPerSample below 1
};
inline constexpr double MaxResponseDuration = 3600;  // s

// The operator's text for a fault, in UTF-8; empty for None.
std::string_view ResponseFaultMessage(TResponseFault fault);

struct TResponsePrediction {
  TResponseFault Fault = TResponseFault::None;
  std::vector<TResponsePoint> Points;  // the first at t = 0, the state before the first step
};

// The closed loop's response to the step, simulated on the model with the control step's own law
// at its rate. Each step moves the setpoint lag; then the valve towards the demand of the step
// before (at the model's Stroke speed when it has one, else through its lag Tv) and the model's
// level (input held: exact for the lags, forward for the integrator as the tank integrates); reads
// the level through a delay line of round(θ·rate) steps; and runs the parallel PID with the integral
// and derivative contributions clamped to ±100 %, the sum turned round for the outlet and clamped
// to ±100 %, the valve's demand to 0–100 %. With N > 0 the derivative is the backward-Euler lag of
// time constant TD/N on the error's difference quotient. The loop starts at rest: the integral holds
// the output, the derivative remembers the error of the moment. The level stays in 0..100 as the
// tank keeps it. With a cascade's inner loop (model.Inner) the output is FC's setpoint, the flow at
// rest: V1 moves towards FC's demand at its stroke speed, its flow answers linearly about the rest,
// FT's lag reads it, and FC's law runs on it after the outer's, each integral frozen while V1 sits
// at a limit it pushes against (FC's anti-windup by default, and the outer loop's in a cascade).
TResponsePrediction PredictSetpointResponse(const TLoopModel& model, const TLoopController& controller,
                                            const TSetpointStep& step);

// The figures the evaluation would give the predicted response (its points taken as the refreshes
// of a setpoint event from the step's setpoint to its request, the model's level as the level), so
// the prediction reads in the same terms as the measured event.
TEventFigures PredictedFigures(const std::vector<TResponsePoint>& points, const TSetpointStep& step);

}  // namespace vasorel
