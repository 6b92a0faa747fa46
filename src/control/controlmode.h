#pragma once

#include <cstdint>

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

}  // namespace vasorel
