#include "control/cycle.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "model/globals.h"

namespace vasorel {

TCycle CycleForTimer(std::uint32_t minTimerPeriod) {
  TCycle cycle;
  cycle.Rate = 100;
  cycle.Interval = static_cast<std::uint8_t>(RoundHalfEven(1.0 / cycle.Rate * 1000));
  cycle.Resolution = minTimerPeriod;
  // A timer that cannot tick every 10 ms slows the loop to its own minimum period.
  if (cycle.Resolution > cycle.Interval) {
    cycle.Interval = static_cast<std::uint8_t>(cycle.Resolution & 0xFF);
    cycle.Rate = static_cast<std::uint8_t>(RoundHalfEven(1000.0 / cycle.Interval));
  }
  return cycle;
}

std::uint32_t MinTimerPeriod() {
  // Our timer sleeps on the monotonic clock, so its resolution is the shortest period it can keep.
  timespec resolution{};
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return 0;
  const double ms = static_cast<double>(resolution.tv_sec) * 1000 + static_cast<double>(resolution.tv_nsec) / 1e6;
  return static_cast<std::uint32_t>(std::max(1.0, std::ceil(ms)));
}

}  // namespace vasorel
