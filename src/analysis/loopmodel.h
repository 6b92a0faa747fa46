#pragma once

#include <array>
#include <string_view>

#include "analysis/stepfit.h"
#include "model/plant.h"

namespace vasorel {

// Where the loop analysis takes its process model from.
enum class TLoopModelSource {
  Plant,     // derived from the plant definition at the operating point
  StepTest,  // the lab's last step-test fit
  Manual,    // typed by the student
};

// The name the analysis panel shows: "Planta", "Ensayo escalón", "Manual" (UTF-8).
std::string_view LoopModelSourceName(TLoopModelSource source);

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
};

// The longest time constant or dead time a model may hold, s: a longer one is a typing slip.
inline constexpr double MaxModelTime = 1e5;

enum class TLoopModelFault {
  None,
  BadPlant,   // the plant definition is refused by CheckPlant
  NoFlow,     // no flow through the driven valve: the level does not answer it
  EmptyTank,  // gravity discharge with the outlet open and no liquid: no slope to linearise on
  BadLevel,   // the level or an opening is not a number in 0..100
  BadGain,    // not a number above zero
  BadTau,     // not a number above zero (first order only)
  BadTheta,   // not a number from 0 to MaxModelTime
  BadTv,      // not a number from 0 to MaxModelTime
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
  double Level = 50;                 // %, the tank's actual level
  std::array<double, 4> Openings{};  // %, V1, V2, V3, V4 as they stand
  bool ChargeDriven = true;          // the controller drives V1 (else V2)
  double DeadTime = 0;               // s, the level transmitter's
  double StepSize = StepTestSize;    // %, the move Tv is sized for
};

// The model of the plant's equations at the operating point. With R = MaxFlow/Volume·100 the
// level's rate through one fully open valve (%/s):
//   constant discharge: dy/dt = R/100·(V1 + V3 − V2 − V4): an integrator k = ±R/100;
//   gravity discharge: dy/dt = R/100·(V1 + V3) − R/100·(V2 + V4)·√(y/100), linearised at the level y:
//     1/τ = R·(V2 + V4)/(20000·√(y/100)); K = 200·√(y/100)/(V2 + V4) driving V1 and −2·y/(V2 + V4)
//     driving V2; with the outlets shut it is an integrator (k = R/100 driving V1,
//     −R/100·√(y/100) driving V2).
// Both with the transmitter's dead time and the driven valve's ValveLag (and its Stroke).
TLoopModelResult PlantLoopModel(const TOperatingPoint& point);

// The lab's fit as the loop's model: its Theta already holds the valve's stroke, so Tv is 0.
TLoopModelResult StepTestLoopModel(const TProcessModel& fit);

// A textbook model typed by the student: the gain's magnitude (the driven valve gives its sign),
// Tau for a first order, Theta and Tv.
TLoopModelResult ManualLoopModel(TModelKind kind, double gain, double tau, double theta, double tv, bool chargeDriven);

}  // namespace vasorel
