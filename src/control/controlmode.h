#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vasorel {

// Who drives the driven valve: the operator (manual), the PID (automatic) or an outside
// controller's demand (the step's «Control externo» part, through the same actuator write).
enum class TControlMode : std::uint8_t { Manual, Automatic, External };

// The outside controller's watchdog as the step applies it (see TExternalDemandWatch).
enum class TExternalWatchState : std::uint16_t {
  Off = 0,      // the console is not in «Control externo»
  Waiting = 1,  // in «Control externo», no write yet: the valve holds the opening it had
  Active = 2,   // the newest write is younger than the timeout: the valve follows it
  Holding = 3,  // no write for the timeout: the valve holds the last demand
  Safe = 4,     // no write for the timeout and the hold: the valve is at the safe position
};

// The structure of the loop on the inlet. Simple: the level controller drives its valve (today's
// loop). Cascade: the level controller's output is the flow controller's setpoint, in % of the
// maximum flow, and the flow controller drives V1. Internal: the flow controller alone, in automatic
// on the operator's flow setpoint; the level controller's output tracks that setpoint.
enum class TCascadeMode : std::uint8_t { Simple, Cascade, Internal };

// One of the two loops: the level's, and the flow's on the inlet (FT and FC). Its name as the
// evaluation's `lazo` and an exercise's criteria write it: "nivel", "caudal".
enum class TLoopId : std::uint8_t { Level, Flow };
std::string_view LoopName(TLoopId loop);
std::optional<TLoopId> LoopFromName(std::string_view name);

// The name an exercise file writes: "simple", "cascada", "interno".
std::string_view CascadeModeName(TCascadeMode mode);
std::optional<TCascadeMode> CascadeModeFromName(std::string_view name);

}  // namespace vasorel
