#include "analysis/loopmodel.h"

#include <algorithm>
#include <cmath>

#include "control/flowloop.h"
#include "model/globals.h"

namespace vasorel {

namespace {

bool InRange(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

// Checks the times every source shares; None when they fit.
TLoopModelFault CheckTimes(const TLoopModel& model) {
  if (model.Kind == TModelKind::Fopdt && !(InRange(model.Tau, 0, MaxModelTime) && model.Tau > 0)) {
    return TLoopModelFault::BadTau;
  }
  if (!InRange(model.Theta, 0, MaxModelTime)) return TLoopModelFault::BadTheta;
  if (!InRange(model.Tv, 0, MaxModelTime)) return TLoopModelFault::BadTv;
  return TLoopModelFault::None;
}

TLoopModelResult Checked(const TLoopModel& model) {
  const TLoopModelFault fault = CheckLoopModel(model);
  if (fault != TLoopModelFault::None) return {fault, {}};
  return {TLoopModelFault::None, model};
}

}  // namespace

TLoopModelFault CheckLoopModel(const TLoopModel& model) {
  if (!std::isfinite(model.Gain) || model.Gain == 0) return TLoopModelFault::BadGain;
  if (const TLoopModelFault times = CheckTimes(model); times != TLoopModelFault::None) return times;
  const TInnerLoopModel& inner = model.Inner;
  if (inner.Present) {
    const TLoopController& c = inner.Controller;
    const auto gain = [](double g) { return std::isfinite(g) && g >= 0; };
    // FT's lag keeps the inner loop's gain finite at high frequency.
    const bool ok = std::isfinite(inner.Gain) && inner.Gain > 0 && InRange(inner.Tv, 0, MaxModelTime) &&
                    InRange(inner.Tf, 0, MaxModelTime) && inner.Tf > 0 && gain(c.Kp) && gain(c.Ki) && gain(c.Kd) &&
                    gain(c.FilterN) && (c.Kp > 0 || c.Ki > 0);
    if (!ok) return TLoopModelFault::BadInner;
  }
  return TLoopModelFault::None;
}

std::string_view LoopModelSourceName(TLoopModelSource source) {
  switch (source) {
    case TLoopModelSource::Plant:
      return "Planta";
    case TLoopModelSource::StepTest:
      return "Ensayo escalón";
    case TLoopModelSource::Manual:
      break;
  }
  return "Manual";
}

std::string_view LoopModelFaultMessage(TLoopModelFault fault) {
  switch (fault) {
    case TLoopModelFault::None:
      return "";
    case TLoopModelFault::BadPlant:
      return "Sin modelo: la definición de la planta no es válida.";
    case TLoopModelFault::NoFlow:
      return "Sin modelo: por la válvula que mueve el controlador no pasa caudal, el nivel no le responde.";
    case TLoopModelFault::EmptyTank:
      return "Sin modelo: con descarga por gravedad y el tanque vacío no se puede linealizar; llene el tanque.";
    case TLoopModelFault::BadLevel:
      return "Sin modelo: el nivel y las aperturas deben ser números entre 0 y 100.";
    case TLoopModelFault::BadGain:
      return "La ganancia debe ser un número mayor que cero.";
    case TLoopModelFault::BadTau:
      return "La constante de tiempo τ debe ser un número mayor que cero y no mayor que 100000 s.";
    case TLoopModelFault::BadTheta:
      return "El retardo θ debe ser un número entre 0 y 100000 s.";
    case TLoopModelFault::BadInner:
      return "Sin modelo: el lazo de caudal no es válido (su controlador necesita Kp o Ki, y V1 debe dejar pasar "
             "caudal).";
    case TLoopModelFault::CascadeOnV2:
      return "Sin modelo de cascada: la cascada mueve V1, y el controlador mueve V2.";
    case TLoopModelFault::BadTv:
      break;
  }
  return "El tiempo de la válvula Tv debe ser un número entre 0 y 100000 s.";
}

double ValveLag(double strokeTime, double move) {
  if (!(strokeTime > Epsilon)) return 0;  // a valve without stroke time jumps to its demand
  return std::abs(move) * strokeTime / 200;
}

TLoopModelResult PlantLoopModel(const TOperatingPoint& point) {
  const TPlant& plant = point.Plant;
  if (CheckPlant(plant.Volume, plant.Diameter, plant.MaxFlow) != TPlantFault::None) {
    return {TLoopModelFault::BadPlant, {}};
  }
  if (!InRange(point.Level, 0, 100)) return {TLoopModelFault::BadLevel, {}};
  for (const double opening : point.Openings) {
    if (!InRange(opening, 0, 100)) return {TLoopModelFault::BadLevel, {}};
  }
  const double rate = plant.MaxFlow / plant.Volume * 100;  // %/s through one fully open valve
  if (!(rate > Epsilon)) return {TLoopModelFault::NoFlow, {}};

  TLoopModel model;
  model.Source = TLoopModelSource::Plant;
  model.Theta = point.DeadTime;
  const double supply = point.ChargeDriven ? SupplyFlowFactor(point.Pressure) : 1;
  if (!(supply > 0)) return {TLoopModelFault::NoFlow, {}};
  const double stroke = point.ChargeDriven ? plant.V1Speed : plant.V2Speed;
  model.Tv = ValveLag(stroke, point.StepSize);
  model.Stroke = std::isfinite(stroke) && stroke > Epsilon ? stroke : 0;
  if (!plant.GravityDischarge) {
    model.Kind = TModelKind::Integrating;
    model.Gain = point.ChargeDriven ? rate / 100 : -rate / 100;
  } else {
    const double outlets = point.Openings[1] + point.Openings[3];
    const double root = std::sqrt(point.Level / 100);  // the outflow's share of a full tank's
    if (outlets <= Epsilon) {
      // Nothing leaves the tank: no self-regulation, the level integrates what comes in.
      model.Kind = TModelKind::Integrating;
      model.Gain = point.ChargeDriven ? rate / 100 : -rate / 100 * root;
      if (model.Gain == 0) return {TLoopModelFault::NoFlow, {}};
    } else {
      // The outflow's slope d/dy [R/100·D·√(y/100)] = R·D/(20000·√(y/100)) grows without bound at an
      // empty tank.
      if (point.Level <= Epsilon) return {TLoopModelFault::EmptyTank, {}};
      model.Kind = TModelKind::Fopdt;
      model.Tau = 20000 * root / (rate * outlets);
      model.Gain = point.ChargeDriven ? 200 * root / outlets : -2 * point.Level / outlets;
    }
  }
  // V1's flow per % of its opening falls with the supply pressure (exactly 1 at the nominal one).
  if (point.ChargeDriven) model.Gain *= supply;
  return Checked(model);
}

namespace {

// V1's flow per % of its opening at the operating point: the characteristic's slope there, by a
// central difference of ±0.5 %, times √(p/100).
double InletGain(const TOperatingPoint& point) {
  const TValveSettings& valve = point.InletValve;
  const double at = std::clamp(point.Openings[0], 0.5, 99.5);
  const double slope = FlowFraction(valve.Characteristic, at + 0.5, valve.Rangeability) -
                       FlowFraction(valve.Characteristic, at - 0.5, valve.Rangeability);
  return slope * SupplyFlowFactor(point.Pressure);
}

}  // namespace

TLoopModelResult FlowLoopModel(const TOperatingPoint& point) {
  if (!InRange(point.Openings[0], 0, 100)) return {TLoopModelFault::BadLevel, {}};
  const double gain = InletGain(point);
  if (!(gain > Epsilon)) return {TLoopModelFault::NoFlow, {}};
  TLoopModel model;
  model.Source = TLoopModelSource::Plant;
  model.Kind = TModelKind::Fopdt;
  model.Gain = gain;
  model.Tau = FlowTransmitterLag;
  const double stroke = point.Plant.V1Speed;
  model.Tv = ValveLag(stroke, point.StepSize);
  model.Stroke = std::isfinite(stroke) && stroke > Epsilon ? stroke : 0;
  return Checked(model);
}

TInnerLoopModel InnerLoopModel(const TOperatingPoint& point, const TLoopController& flowController) {
  TInnerLoopModel inner;
  inner.Present = true;
  inner.Controller = flowController;
  inner.Gain = InletGain(point);
  const double stroke = point.Plant.V1Speed;
  inner.Tv = ValveLag(stroke, point.StepSize);
  inner.Stroke = std::isfinite(stroke) && stroke > Epsilon ? stroke : 0;
  inner.Tf = FlowTransmitterLag;
  inner.Opening = point.Openings[0];
  return inner;
}

TLoopModelResult CascadeLoopModel(const TOperatingPoint& point, const TLoopController& flowController) {
  if (!point.ChargeDriven) return {TLoopModelFault::CascadeOnV2, {}};
  TOperatingPoint tank = point;
  tank.Pressure = NominalSupplyPressure;  // per % of the maximum flow: the pressure is the inner loop's
  TLoopModelResult result = PlantLoopModel(tank);
  if (result.Fault != TLoopModelFault::None) return result;
  result.Model.Tv = 0;
  result.Model.Stroke = 0;
  result.Model.Inner = InnerLoopModel(point, flowController);
  return Checked(result.Model);
}

TLoopModelResult StepTestLoopModel(const TProcessModel& fit) {
  TLoopModel model;
  model.Source = TLoopModelSource::StepTest;
  model.Kind = fit.Kind;
  model.Gain = fit.Gain;
  model.Tau = fit.Kind == TModelKind::Fopdt ? fit.Tau : 0;
  model.Theta = fit.Theta;
  return Checked(model);
}

TLoopModelResult ManualLoopModel(TModelKind kind, double gain, double tau, double theta, double tv, bool chargeDriven) {
  if (!std::isfinite(gain) || !(gain > 0)) return {TLoopModelFault::BadGain, {}};
  TLoopModel model;
  model.Source = TLoopModelSource::Manual;
  model.Kind = kind;
  model.Gain = chargeDriven ? gain : -gain;
  model.Tau = kind == TModelKind::Fopdt ? tau : 0;
  model.Theta = theta;
  model.Tv = tv;
  return Checked(model);
}

}  // namespace vasorel
