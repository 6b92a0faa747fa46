#pragma once

#include <cstdint>

namespace vasorel {

// The record of the periodic cycle timer, as a value.
struct THRTimer {
  bool IsStarted = false;
  std::uint32_t ID = 0;          // identifier of the running timer; 0 when none
  std::uint32_t Resolution = 0;  // the timer's minimum period, ms
  std::uint32_t Interval = 0;    // timer period, ms
};

}  // namespace vasorel
