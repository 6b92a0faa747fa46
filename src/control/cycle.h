#pragma once

#include <cstdint>

namespace vasorel {

// The cycle of one loop, fixed when it is built: how many steps a second it runs and the timer's
// period. Everything that turns steps into seconds (the controller, the transmitter's delay, the
// console's clocks) takes it from the loop or from a step's snapshot.
struct TCycle {
  std::uint8_t Rate = 100;       // steps per second
  std::uint8_t Interval = 10;    // ms per step: the timer's period and the period measurement's count
  std::uint32_t Resolution = 0;  // the timer's minimum period as asked of the platform, ms

  double DeltaT() const { return 1.0 / Rate; }  // s per step
  bool operator==(const TCycle&) const = default;
};

// The cycle for a timer whose minimum period is `minTimerPeriod` ms: 100 per second, slower where
// the timer cannot tick every 10 ms (its period then, and the rate that period gives, rounded half
// to even).
TCycle CycleForTimer(std::uint32_t minTimerPeriod);

// The minimum period of our periodic timer, ms (at least 1), from the monotonic clock's
// resolution; 0 when the platform does not answer.
std::uint32_t MinTimerPeriod();

}  // namespace vasorel
