#pragma once

#include <cstdint>

namespace vasorel {

// The controller's state under the names the console has always used, as one value: the gains and times in
// effect, the outputs of the last step, the mode and the driven valve, the PID's memory and the
// period measurement.
struct TControllerState {
  double Kp = 0;
  double Ki = 0;         // 1/s
  double Kd = 0;         // s
  std::uint32_t TI = 0;  // ms, as applied
  std::uint32_t TD = 0;  // ms, as applied
  double SpVal = 0;      // lagged setpoint of the last step, %
  double InVal = 0;      // measured level of the last step, %
  double OuVal = 0;      // output of the last step, %
  bool Auto = false;
  bool ErrToUp = false;         // the error was last seen above the period's band
  std::uint32_t ErrPer = 0;     // ms since the last upward crossing of the error
  std::uint32_t ErrPerMax = 0;  // the last measured period of the error, ms
  double ErrCurBak = 0;         // the previous error
  bool ActIsCharge = true;      // the controller drives V1 (else V2)
  double ErrPro = 0;            // the proportional term of the last step
  double ErrInt = 0;            // ∫e dt, % s
  double ErrDer = 0;            // the derivative term, %/s
  double ErrTotal = 0;          // the controller's sum as the valve sees it, within ±100
  double ErrTotalBak = 0;       // ErrTotal of the previous automatic step
  bool External = false;        // «Control externo» (Auto is then false)

  bool operator==(const TControllerState&) const = default;
};

}  // namespace vasorel
