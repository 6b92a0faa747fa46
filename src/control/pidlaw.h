#pragma once

#include <cstdint>
#include <string>

namespace vasorel {

// How the integral is kept from winding up while the output sits at a valve's limit.
enum class TAntiWindup : std::uint8_t {
  Clamp,            // the integral and derivative contributions limited to ±100 % (the plain law)
  Conditional,      // and the integral frozen while the output is saturated and the error pushes further
  BackCalculation,  // and the integral pulled back by the saturation's excess, tracking time Tt
};

inline constexpr double MinFilterN = 2;
inline constexpr double MaxFilterN = 50;

// The switches of the PID law. The defaults are the plain law: with them the step computes what it
// computed before the law had options, bit for bit.
struct TPidOptions {
  TAntiWindup AntiWindup = TAntiWindup::Clamp;
  // The derivative through a first-order filter of time constant TD / N; 0 is no filter, else
  // MinFilterN..MaxFilterN.
  double FilterN = 0;
  // The derivative of the measured level instead of the error: a setpoint step gives no kick.
  bool DerivativeOnMeasurement = false;
  // The weight b of the setpoint in the proportional term, 0..1: a setpoint step moves P by b of
  // its size at once (the rest follows with the integral time).
  double SetpointWeight = 1;
  // "Aplicar" changes the tuning without a bump (the console's choice of apply; the step does not
  // read it).
  bool BumplessApply = false;
  // The output adds the driven valve's change that balances the measured flows of V3 and V4.
  bool Feedforward = false;

  bool operator==(const TPidOptions&) const = default;
};

// Why the options cannot be used, in Spanish (UTF-8); empty when they can.
std::string PidOptionsError(const TPidOptions& options);

// The options that differ from the defaults, space-separated, in a fixed order: "aw=cond" or
// "aw=retro", "N=10", "dm", "b=0.5", "ss", "ff". Numbers in their shortest form with a point, so
// the text reads the same in every locale. Empty at the defaults.
std::string PidOptionsText(const TPidOptions& options);

// What each part of the law added to the output in one step, in % of the driven valve's opening
// (signed as the valve sees it: for the outlet the controller's sum is reversed).
struct TPidContributions {
  bool LawActive = false;  // false in manual mode and during a relay test: the parts are 0
  double P = 0;
  double I = 0;
  double D = 0;
  double Feedforward = 0;
  double Total = 0;   // P + I + D + Feedforward, before the output's limits
  double Output = 0;  // the opening asked of the driven valve, %
  // The feedforward is on and the driven valve cannot balance the measured flows anywhere in its
  // range (the level will drift whatever the PID does).
  bool FeedforwardOutOfRange = false;
};

// The flows the feedforward balances, as measured in one step (m³/s).
struct TFlowBalance {
  bool ChargeDriven = true;
  double InletCapacity = 0;   // an inlet's flow at 100 % (V1, V3)
  double OutletCapacity = 0;  // an outlet's flow at 100 % at the present level (V2, V4)
  double OtherFlow = 0;       // the valve the controller does not drive: V2 out, or V1 in
  double DisturbIn = 0;       // V3
  double DisturbOut = 0;      // V4
};

struct TFeedforward {
  double Change = 0;     // of the driven valve's opening, %, within ±100
  double Balancing = 0;  // the opening that holds the level against every measured flow, %
  bool InRange = true;   // Balancing lies within 0..100
};

// The change of the driven valve that cancels V3 and V4 in steady state. The level moves at
// (V1·Cin - V2·Cout + q3 - q4)/volume, so V1 must change by (q4 - q3)/Cin and V2 by (q3 - q4)/Cout,
// with Cout = MaxFlow (constant discharge) or the gravity flow at the present level.
TFeedforward BalanceFeedforward(const TFlowBalance& flows);

// What one step of the law reads.
struct TPidInput {
  double Setpoint = 0;     // lagged, %
  double Measurement = 0;  // as the transmitter reports it, %
  double Kp = 0;
  double Ki = 0;  // 1/s
  double Kd = 0;  // s
  double DeltaT = 0.01;
  bool ChargeDriven = true;
  double Feedforward = 0;  // the driven valve's balancing change, %; read only with the option on
  bool FeedforwardOutOfRange = false;
  // The outer loop of a cascade: the inner controller's output sat at its upper (+1) or lower (-1)
  // limit, so raising (lowering) this output moves nothing. The integral stops while the error
  // pushes that way, whatever the anti-windup; 0 (the single loop) changes nothing.
  std::int8_t DownstreamLimit = 0;
};

// The law's memory from one step to the next. ErrInt, ErrCurBak and ErrDer are the controller
// state's fields of the same names; the rest belongs to the step.
struct TPidMemory {
  double ErrInt = 0;     // ∫e dt, % s
  double ErrCurBak = 0;  // the previous error
  double ErrDer = 0;     // the derivative term (filtered when the filter is on), %/s
  // The previous step ran in automatic (the law or a relay test): PvBak holds its measurement.
  bool Primed = false;
  double PvBak = 0;
  bool FeedforwardOn = false;  // the previous step's law added FeedforwardBak
  double FeedforwardBak = 0;
  bool Weighting = false;  // the previous step's law weighted the setpoint, lagged as SetpointLag
  double SetpointLag = 0;

  // A step in manual mode: nothing to carry on from.
  void Forget() {
    Primed = false;
    FeedforwardOn = false;
  }
  // A step of the relay test: the measurement is carried; neither the feedforward nor the weighting
  // was applied, so the hand-back's step starts them afresh without a bump.
  void Hold(double measurement) {
    Primed = true;
    PvBak = measurement;
    FeedforwardOn = false;
    Weighting = false;
  }
};

struct TPidResult {
  double P = 0;         // the proportional term (ErrPro): the error e
  double ErrTotal = 0;  // the controller's sum as the valve sees it, limited to ±100
  double Output = 0;    // 0..100
  TPidContributions Contributions;
};

// One step of the PID law in position form, e = setpoint - measurement (the weighted setpoint when
// b < 1). With default options: P = e, the integral ∫e + e·dt and the derivative
// (e - previous e)/dt each limited so that its contribution stays within ±100, the sum reversed
// for the outlet, limited to ±100 and then to the valve's 0..100.
// Switching the feedforward on or off while in automatic moves its value into the integral, so the
// output does not jump. Allocates nothing.
TPidResult PidLawStep(const TPidOptions& options, const TPidInput& input, TPidMemory& memory);

// The clamp of the integral and derivative terms: gain × term stays within ±100 %.
double LimitContribution(double term, double gain);

// The PID law with its one memory (∫e, the previous error, the derivative term and what the law
// carries from step to step). A value: the controller keeps it with its guarded state and steps a
// copy of it.
class TPidLaw {
 public:
  TPidResult Step(const TPidOptions& options, const TPidInput& input) { return PidLawStep(options, input, FMemory); }
  const TPidMemory& Memory() const { return FMemory; }
  // The memory as a test or a replay sets it.
  void SetMemory(double errInt, double errCurBak, double errDer);

  // The PID reset: ∫e, the previous error and the derivative term back to 0.
  void Reset();
  // A new tuning: the first derivative is taken against a previous error of 0.
  void ForgetPreviousError() { FMemory.ErrCurBak = 0; }
  // A step in manual mode: nothing to carry on from, and nothing kept.
  void Manual();
  // A step of the relay test at error e and measurement pv: the integral stands, the derivative
  // follows the error and the measurement is carried.
  void Relay(double error, double measurement);
  // A new run: what the law carries from step to step starts afresh; ∫e, the previous error and
  // the derivative term stay.
  void NewRun();

  // The one bumpless rule: ∫e set so that the integral adds `share` (%) to the controller's sum at
  // the next step, which first integrates `pending` (the error that step will see; 0 for none)
  // over dt. A ki of 0 takes no share and leaves ∫e as it is.
  void CarryIntegral(double share, double ki, double pending, double dt);
  // The law continues from `target` (its sum as the valve sees it: the opening, negated for the
  // outlet) at the next step, whose error is `error` and moves at `slope` per second: the integral
  // takes what P and D leave of it and the previous error is set to the slope, so neither that
  // step nor the one after jumps.
  void Preset(double target, double error, double slope, double kp, double ki, double kd, double dt);
  // A new integral gain without a bump: Ki·∫e carried over (none from an integral that never acted).
  void RescaleIntegral(double oldKi, double newKi, double dt);

 private:
  TPidMemory FMemory;
};

}  // namespace vasorel
