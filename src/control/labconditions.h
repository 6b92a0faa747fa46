#pragma once

#include <cstdint>
#include <string_view>

#include <array>

#include "model/plant.h"
#include "model/valve.h"

namespace vasorel {

// What a lab test's record belongs to. A record taken while any of these changed spans two
// processes, so a change ends the test and its record is thrown away.
struct TLabConditions {
  std::uint32_t DelayCycles = 0;  // the transmitter's dead time, in cycles
  bool ChargeDriven = true;       // the valve the controller (or the step test) moves: V1, else V2
  bool Automatic = false;
  TPlant Plant;                            // the discharge law included
  std::array<TValveSettings, 4> Valves{};  // V1..V4: stiction, backlash, characteristic
};

// Which change ended a test; the first that applies in this order.
enum class TLabChange { None, DeadTime, DischargeLaw, Plant, Valves, DrivenValve, Automatic };

TLabChange CompareConditions(const TLabConditions& before, const TLabConditions& now);

// The lab's text for a test cancelled by a change, in UTF-8; empty for None.
std::string_view LabChangeMessage(TLabChange change);

}  // namespace vasorel
