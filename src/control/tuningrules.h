#pragma once

#include <cstdint>

namespace vasorel {

// A tuning as the tuning panel holds it: Kp, and the integral and derivative times in ms.
struct TTuning {
  double Kp = 0;
  std::uint32_t TI = 0;  // ms
  std::uint32_t TD = 0;  // ms
};

// What a tuning apply hands the controller: the gains it runs with (Ki per second, Kd in seconds)
// and the times as the tuning panel held them (ms).
struct TAppliedTuning {
  double Kp = 0;
  double Ki = 0;
  double Kd = 0;
  std::uint32_t TI = 0;
  std::uint32_t TD = 0;
};

// The tuning every run of the program starts with: Ki 8 per second, Kd 8 seconds.
inline constexpr TTuning DefaultTuning{40, 5000, 200};

// Gains derived from Kp and the times in ms: Ki per second (0 when TI is 0), Kd in seconds.
double DerivedKi(double kp, std::uint32_t tiMs);
double DerivedKd(double kp, std::uint32_t tdMs);

// Ziegler-Nichols ultimate-sensitivity rules: Kp = gain × Ku, TI = Round(ti × Pu),
// TD = Round(td × Pu), Pu in ms, Round to nearest with halves to even. The constants are
// exactly the calculator's: 0.588 (not 0.6) and 0.83 (not 1/1.2).
enum class TZnRule { P, PI, PID };

struct TZnConstants {
  double Gain;
  double Ti;  // 0: no integral time
  double Td;  // 0: no derivative time
};
TZnConstants ZnConstants(TZnRule rule);

// What went wrong with a computed time: the tuning panel holds times as whole ms from 0 to
// 2147483647 (a signed 32-bit field), so a rounded product outside that range is refused.
enum class TZnFault { None, TIOutOfRange, TDOutOfRange };

struct TZnResult {
  TTuning Tuning;  // TI and TD are 0 where the rule has none
  bool HasTI = false;
  bool HasTD = false;
  TZnFault Fault = TZnFault::None;
  double FaultProduct = 0;  // the unrounded product that was refused
};

// The rule applied to Ku and Pu (ms). Only the times the rule computes are checked.
TZnResult ZieglerNichols(TZnRule rule, double ku, double puMs);

// The largest time the tuning panel takes, ms.
inline constexpr std::uint32_t MaxTuningTime = 2147483647u;

}  // namespace vasorel
