#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "control/labconditions.h"
#include "control/relaylaw.h"

namespace vasorel {

// What the relay test is doing, as the step last published it.
struct TRelayStatus {
  bool Active = false;
  bool Pending = false;  // asked for, not yet started by a step
  TRelayEnd End = TRelayEnd::None;
  double U0 = 0, D = 0, H = 0, Elapsed = 0;
  double RequestedD = 0;                        // d as asked for; D is the swing applied
  TRelayRefusal Refusal = TRelayRefusal::None;  // why the last request did not start
  TLabChange Change = TLabChange::None;         // what ended the last test under it
  std::uint32_t CycleCount = 0;
  std::size_t KeptCount = 0;
  std::array<TRelayCycle, TRelayLaw::KeptCycles> Cycles{};  // the newest, oldest first
};

}  // namespace vasorel
