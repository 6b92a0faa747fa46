#pragma once

#include <array>
#include <string_view>

#include "analysis/stepfit.h"
#include "model/plant.h"
#include "model/tanque.h"
#include "model/valve.h"

namespace vasorel {

// Where the loop analysis takes its process model from.
enum class TLoopModelSource {
  Plant,     // derived from the plant definition at the operating point
  StepTest,  // the lab's last step-test fit
  Manual,    // typed by the student
};

// The name the analysis panel shows: "Planta", "Ensayo escalón", "Manual" (UTF-8).
std::string_view LoopModelSourceName(TLoopModelSource source);

// The controller of the loop as the analysis sees it: the parallel PID Kp + Ki/s + Kd·s, with the
// derivative filtered as Kd·s/(1 + s·TD/N) when FilterN > 0, TD = Kd/Kp the derivative time the
// gains imply.
struct TLoopController {
  double Kp = 0;
  double Ki = 0;       // 1/s
  double Kd = 0;       // s
  double FilterN = 0;  // 0: no filter

  // The filter's time constant TD/N, s; 0 without a filter.
  double FilterTime() const;
};

// A cascade's inner loop as its outer loop sees it: the flow controller FC (Controller) on V1, whose
// flow answers its opening by Gain (% of the maximum flow per % of opening: √(p/100) times the
// characteristic's slope) through its stroke as a lag Tv, with FT's lag Tf in the feedback path.
// Its closed loop from FC's setpoint to V1's actual flow,
//   Ti(s) = C(s)·V(s) / (1 + C(s)·V(s)·F(s)),  V(s) = Gain / (1 + Tv·s),  F(s) = 1 / (1 + Tf·s),
// stands in series with the tank's model, whose gain is then per % of the maximum flow.
struct TInnerLoopModel {
  bool Present = false;
  TLoopController Controller;
  double Gain = 1;
  double Tv = 0;       // s
  double Tf = 0;       // s
  double Stroke = 0;   // V1's, s from 0 to 100 %: the time-domain prediction moves it at this speed
  double Opening = 0;  // V1's opening at rest, %: the prediction's starting point
};

// The process between the controller's output and the measured level, in the lab's units:
//   Integrating: G(s) = Gain·e^(−Theta·s) / (s·(1 + Tv·s)), Gain in %/s per % of valve;
//   Fopdt:       G(s) = Gain·e^(−Theta·s) / ((1 + Tau·s)·(1 + Tv·s)), Gain in % per %.
// Gain carries the driven valve's sign: the outlet lowers the level.
struct TLoopModel {
  TLoopModelSource Source = TLoopModelSource::Manual;
  TModelKind Kind = TModelKind::Integrating;
  double Gain = 0;
  double Tau = 0;    // s; Fopdt only
  double Theta = 0;  // s
  double Tv = 0;     // s; the driven valve's stroke as a first-order lag
  // s from 0 to 100 %; the plant's only: the time-domain prediction moves the valve at this constant
  // speed, as the tank does, instead of through the lag Tv that stands for it in L(jω). 0: none known.
  double Stroke = 0;
  // In cascade: the inner loop between the controller's output (FC's setpoint) and the tank, whose
  // Gain is then per % of the maximum flow and Tv 0.
  TInnerLoopModel Inner = {};
};

// The longest time constant or dead time a model may hold, s: a longer one is a typing slip.
inline constexpr double MaxModelTime = 1e5;

enum class TLoopModelFault {
  None,
  BadPlant,     // the plant definition is refused by CheckPlant
  NoFlow,       // no flow through the driven valve: the level does not answer it
  EmptyTank,    // gravity discharge with the outlet open and no liquid: no slope to linearise on
  BadLevel,     // the level or an opening is not a number in 0..100
  BadGain,      // not a number above zero
  BadTau,       // not a number above zero (first order only)
  BadTheta,     // not a number from 0 to MaxModelTime
  BadTv,        // not a number from 0 to MaxModelTime
  BadInner,     // a cascade's inner loop: a gain not above zero, a time out of range, no FT lag, or no controller
  CascadeOnV2,  // a cascade's model asked with V2 driven
};

// The gain is a number other than zero and the times fit their ranges: what every source checks.
TLoopModelFault CheckLoopModel(const TLoopModel& model);

// The operator's text for a fault, in UTF-8; empty for None.
std::string_view LoopModelFaultMessage(TLoopModelFault fault);

struct TLoopModelResult {
  TLoopModelFault Fault = TLoopModelFault::None;
  TLoopModel Model;  // meaningful when Fault is None
};

// The driven valve's stroke as a first-order lag. The valve runs at a constant 100/stroke %/s, so
// a move of `move` % is a ramp of |move|·stroke/100 s that trails the step by half its length on
// average: its area behind the step is move·(|move|·stroke/100)/2. A lag of time constant Tv trails
// a step by move·Tv, so the same area gives Tv = |move|·stroke/200. Smaller moves are followed
// faster; the lab's step test (StepTestSize, 10 %) sets the size the model is checked against:
// Tv = stroke/20, 0.1 s for the default V1 (2 s) and 0.025 s for V2 (0.5 s).
double ValveLag(double strokeTime, double move = StepTestSize);

// Where the plant stands when the model is taken.
struct TOperatingPoint {
  TPlant Plant;
  double Level = 50;                        // %, the tank's actual level
  std::array<double, 4> Openings{};         // %, V1, V2, V3, V4 as they stand
  bool ChargeDriven = true;                 // the controller drives V1 (else V2)
  double DeadTime = 0;                      // s, the level transmitter's
  double StepSize = StepTestSize;           // %, the move Tv is sized for
  double Pressure = NominalSupplyPressure;  // %, the inlet's supply pressure: V1's flow per opening
  TValveSettings InletValve = {};           // V1's: its characteristic sets the flow loop's gain
};

// The model of the plant's equations at the operating point. With R = MaxFlow/Volume·100 the
// level's rate through one fully open valve (%/s):
//   constant discharge: dy/dt = R/100·(V1 + V3 − V2 − V4): an integrator k = ±R/100;
//   gravity discharge: dy/dt = R/100·(V1 + V3) − R/100·(V2 + V4)·√(y/100), linearised at the level y:
//     1/τ = R·(V2 + V4)/(20000·√(y/100)); K = 200·√(y/100)/(V2 + V4) driving V1 and −2·y/(V2 + V4)
//     driving V2; with the outlets shut it is an integrator (k = R/100 driving V1,
//     −R/100·√(y/100) driving V2).
// Both with the transmitter's dead time and the driven valve's ValveLag (and its Stroke). Driving
// V1, the gain falls with the supply pressure as V1's flow does, by √(p/100).
TLoopModelResult PlantLoopModel(const TOperatingPoint& point);

// The flow loop alone, FC's process: V1's flow against its opening, Gain √(p/100) times the
// characteristic's slope at the opening, V1's stroke as its lag Tv and Stroke, FT's lag as Tau.
// NoFlow when V1 passes nothing at that opening and pressure.
TLoopModelResult FlowLoopModel(const TOperatingPoint& point);
// The inner loop of a cascade at the operating point, with FC's controller.
TInnerLoopModel InnerLoopModel(const TOperatingPoint& point, const TLoopController& flowController);
// The outer loop's process in cascade: the inner closed loop in series with the tank's model per %
// of the maximum flow (the plant's model at the nominal pressure, its valve lag left to the inner
// loop). A cascade drives V1: with V2 driven there is none (CascadeOnV2).
TLoopModelResult CascadeLoopModel(const TOperatingPoint& point, const TLoopController& flowController);

// The lab's fit as the loop's model: its Theta already holds the valve's stroke, so Tv is 0.
TLoopModelResult StepTestLoopModel(const TProcessModel& fit);

// A textbook model typed by the student: the gain's magnitude (the driven valve gives its sign),
// Tau for a first order, Theta and Tv.
TLoopModelResult ManualLoopModel(TModelKind kind, double gain, double tau, double theta, double tv, bool chargeDriven);

}  // namespace vasorel
