#include "analysis/loopmodel.h"

#include <cmath>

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
  return CheckTimes(model);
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
  return Checked(model);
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
