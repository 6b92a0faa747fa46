#pragma once

#include <cstdint>

namespace vasorel {

// The period measurement counts a half-period only once the error leaves ±PeriodBand (%): inside
// it the error only dithers (noise, the last bit of a settled loop), which is no oscillation.
inline constexpr double PeriodBand = 0.05;

// The period of the error: the time from one upward crossing of the error to the next, in whole
// cycle intervals, the crossing's own cycle included (ErrToUp, ErrPer, ErrPerMax).
struct TPeriodMeter {
  bool ErrToUp = false;
  std::uint32_t ErrPer = 0;     // ms since the last upward crossing
  std::uint32_t ErrPerMax = 0;  // the last period, ms

  // One automatic step of `intervalMs` with error e.
  void Count(double e, std::uint32_t intervalMs) {
    ErrPer += intervalMs;
    if (e > PeriodBand && !ErrToUp) {
      ErrToUp = true;
      ErrPerMax = ErrPer;
      ErrPer = 0;
    } else if (e < -PeriodBand && ErrToUp) {
      ErrToUp = false;
    }
  }
};

}  // namespace vasorel
