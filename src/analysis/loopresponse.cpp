#include "analysis/loopresponse.h"

#include <algorithm>
#include <cmath>

#include "model/globals.h"

namespace vasorel {

namespace {

constexpr double OutputLimit = 100;

bool Percent(double value) { return std::isfinite(value) && value >= 0 && value <= 100; }

// The control step's clamp: the contribution gain × term stays within ±100.
double LimitContribution(double term, double gain) {
  if (term * gain > OutputLimit) return OutputLimit / gain;
  if (term * gain < -OutputLimit) return -OutputLimit / gain;
  return term;
}

// The setpoint lag's move: a rise never passes the request, a fall stops at 0.
double LagMove(double lagged, double request, double k) {
  const double delta = (request - lagged) * k;
  if (delta > Epsilon) return std::min(lagged + delta, request);
  if (delta < -Epsilon) {
    const double t = lagged + delta;
    return t > Epsilon ? t : 0;
  }
  return lagged;
}

// A first-order lag's share of the way covered in one held step; a lag of zero covers it all.
double LagShare(double timeConstant, double dt) { return timeConstant > 0 ? -std::expm1(-dt / timeConstant) : 1; }

// The valve at its constant speed, with the tank's dead band round the demand.
double StrokeMove(double opening, double demand, double step) {
  if (opening < demand - Epsilon) return std::min(opening + step, demand);
  if (opening > demand + Epsilon) return std::max(opening - step, demand);
  return opening;
}

// A cascade's inner loop stepped as the control step runs it: V1 towards FC's demand of the step
// before (at its stroke speed, or through its lag), the flow linear about the rest, FT's lag on it,
// then FC's PI(D) on the outer output as its setpoint.
struct TInnerState {
  double Opening0 = 0, Flow0 = 0;
  double Opening = 0, Demand = 0, Measured = 0;
  double ErrInt = 0, ErrPrev = 0, Derivative = 0;
  int Limit = 0;  // FC's output at 100 % (+1) or 0 % (−1)

  void Rest(const TInnerLoopModel& inner, double flow) {
    Opening0 = Opening = Demand = inner.Opening;
    Flow0 = Measured = flow;
    const TLoopController& c = inner.Controller;
    ErrInt = c.Ki != 0 ? LimitContribution(Opening0 / c.Ki, c.Ki) : 0;
  }
  // V1 moves and the flow it passes, %.
  double Move(const TInnerLoopModel& inner, double dt, double rate) {
    if (inner.Stroke > 0) {
      Opening = StrokeMove(Opening, Demand, 100 / (inner.Stroke * rate));
    } else {
      Opening += (Demand - Opening) * LagShare(inner.Tv, dt);
    }
    const double flow = std::max(0.0, Flow0 + inner.Gain * (Opening - Opening0));
    Measured += (flow - Measured) * LagShare(inner.Tf, dt);
    return flow;
  }
  void Control(const TInnerLoopModel& inner, double setpoint, double dt) {
    const TLoopController& c = inner.Controller;
    const double e = setpoint - Measured;
    double i = LimitContribution(ErrInt + e * dt, c.Ki);
    if (Limit != 0 && c.Ki * e * Limit > 0) i = LimitContribution(ErrInt, c.Ki);
    const double slope = (e - ErrPrev) / dt;
    const double filter = c.FilterTime();
    Derivative = filter > 0 ? Derivative + dt / (filter + dt) * (slope - Derivative) : slope;
    const double d = LimitContribution(Derivative, c.Kd);
    ErrInt = i;
    ErrPrev = e;
    Demand = std::clamp(std::clamp(c.Kp * e + c.Ki * i + c.Kd * d, -OutputLimit, OutputLimit), 0.0, 100.0);
    Limit = Demand >= 100 - Epsilon ? 1 : (Demand <= Epsilon ? -1 : 0);
  }
};

}  // namespace

std::string_view ResponseFaultMessage(TResponseFault fault) {
  switch (fault) {
    case TResponseFault::None:
      return "";
    case TResponseFault::BadModel:
      return "Sin predicción: el modelo no es válido.";
    case TResponseFault::BadController:
      return "Sin predicción: Kp, Ki, Kd y N deben ser números no negativos.";
    case TResponseFault::BadStep:
      return "Sin predicción: la consigna, el nivel y la salida deben ser números entre 0 y 100.";
    case TResponseFault::BadDuration:
      return "Sin predicción: la duración debe ser un número mayor que cero y no mayor que 3600 s.";
    case TResponseFault::BadRate:
      break;
  }
  return "Sin predicción: la frecuencia del lazo no es válida.";
}

TResponsePrediction PredictSetpointResponse(const TLoopModel& model, const TLoopController& controller,
                                            const TSetpointStep& step) {
  TResponsePrediction prediction;
  if (CheckLoopModel(model) != TLoopModelFault::None) {
    prediction.Fault = TResponseFault::BadModel;
    return prediction;
  }
  const auto gainOk = [](double g) { return std::isfinite(g) && g >= 0; };
  if (!gainOk(controller.Kp) || !gainOk(controller.Ki) || !gainOk(controller.Kd) || !gainOk(controller.FilterN)) {
    prediction.Fault = TResponseFault::BadController;
    return prediction;
  }
  if (!Percent(step.From) || !Percent(step.To) || !Percent(step.Level) || !Percent(step.Output) ||
      !(step.SetpointLagK > 0 && step.SetpointLagK <= 1)) {
    prediction.Fault = TResponseFault::BadStep;
    return prediction;
  }
  if (!(step.Duration > 0 && step.Duration <= MaxResponseDuration)) {
    prediction.Fault = TResponseFault::BadDuration;
    return prediction;
  }
  if (!(step.CycleRate >= 1 && step.CycleRate <= 1000) || step.StepsPerSample < 1) {
    prediction.Fault = TResponseFault::BadRate;
    return prediction;
  }

  const double dt = 1 / step.CycleRate;
  const double kp = controller.Kp;
  const double ki = controller.Ki;
  const double kd = controller.Kd;
  const double filterTime = controller.FilterTime();
  const double action = step.ChargeDriven ? 1 : -1;
  const double valveShare = LagShare(model.Tv, dt);
  const double valveStep = model.Stroke > 0 ? 100 / (model.Stroke * step.CycleRate) : 0;  // % per step
  const double modelShare = model.Kind == TModelKind::Fopdt ? LagShare(model.Tau, dt) : 0;

  // The transmitter's delay line, as the control step keeps it: the newest reading and `delay` before.
  // A delay longer than the prediction shows only the level at rest: the line need not be longer.
  const auto steps = static_cast<long>(std::ceil(step.Duration * step.CycleRate - 1e-9));
  const std::int64_t delay = std::min<std::int64_t>(RoundHalfEven(model.Theta * step.CycleRate), steps + 1);
  std::vector<double> line(static_cast<std::size_t>(delay) + 1, step.Level);
  std::size_t head = 0;

  double setpoint = step.From;
  double level = step.Level;
  double opening = step.Output;  // the valve, at rest on the output
  double demand = step.Output;
  double errPrev = step.From - step.Level;
  // At rest the integral holds what the proportional term does not give of the output.
  double errInt = ki != 0 ? LimitContribution((action * step.Output - kp * errPrev) / ki, ki) : 0;
  double derivative = 0;

  // In cascade the output is FC's setpoint and the flow at rest; FC drives V1 from its opening at
  // rest, its integral frozen while V1 sits at a limit (its own anti-windup, and the outer one's).
  const TInnerLoopModel& inner = model.Inner;
  TInnerState fc;
  if (inner.Present) fc.Rest(inner, step.Output);

  prediction.Points.reserve(static_cast<std::size_t>(steps / step.StepsPerSample) + 2);
  prediction.Points.push_back({0, setpoint, level, level, demand});
  for (long n = 1; n <= steps; ++n) {
    setpoint = LagMove(setpoint, step.To, step.SetpointLagK);

    if (inner.Present) {
      opening = fc.Move(inner, dt, step.CycleRate);  // V1's actual flow, %
    } else {
      opening = valveStep > 0 ? StrokeMove(opening, demand, valveStep) : opening + (demand - opening) * valveShare;
    }
    if (model.Kind == TModelKind::Integrating) {
      level += model.Gain * (opening - step.Output) * dt;
    } else {
      const double target = step.Level + model.Gain * (opening - step.Output);
      level += (target - level) * modelShare;
    }
    level = std::clamp(level, 0.0, 100.0);

    head = (head + 1) % line.size();
    line[head] = level;
    const double measured = line[(head + 1) % line.size()];

    const double e = setpoint - measured;
    double i = LimitContribution(errInt + e * dt, ki);
    if (inner.Present && fc.Limit != 0 && ki * e * fc.Limit > 0) i = LimitContribution(errInt, ki);
    const double slope = (e - errPrev) / dt;
    derivative = filterTime > 0 ? derivative + dt / (filterTime + dt) * (slope - derivative) : slope;
    const double d = LimitContribution(derivative, kd);
    errInt = i;
    errPrev = e;
    const double total = std::clamp(action * (kp * e + ki * i + kd * d), -OutputLimit, OutputLimit);
    demand = std::clamp(total, 0.0, 100.0);
    if (inner.Present) fc.Control(inner, demand, dt);

    if (n % step.StepsPerSample == 0 || n == steps) {
      prediction.Points.push_back({static_cast<double>(n) * dt, setpoint, level, measured, demand});
    }
  }
  return prediction;
}

TEventFigures PredictedFigures(const std::vector<TResponsePoint>& points, const TSetpointStep& step) {
  const double period = static_cast<double>(step.StepsPerSample) / step.CycleRate;
  TFigureTally tally(TEventKind::Setpoint, step.From, step.To, period, step.Output);
  for (const TResponsePoint& point : points) tally.Add(point.Level, point.Output);
  return tally.Figures();
}

}  // namespace vasorel
