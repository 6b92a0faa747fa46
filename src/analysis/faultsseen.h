#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "control/faultboard.h"

namespace vasorel {

// Where a fault stands as the student sees it at a refresh.
enum class TFaultPhase : std::uint8_t {
  Acting,   // acting in the refresh's step
  Planned,  // its first step is still to come
  Asked,    // asked for since, not yet seen by a step (the loop's list has it)
  Ended     // over; listed only when a finished run reveals its faults
};

// One fault of the process as the student sees it.
struct TFaultSeen {
  std::uint32_t Id = 0;
  TFaultKind Kind = TFaultKind::Bias;
  double Value = 0;
  TFaultPhase Phase = TFaultPhase::Acting;
  bool Hidden = false;
  double Start = 0;            // s of the run's time of its first step
  std::optional<double> End;   // s of its first step without it; none: to the run's end
  double StartsIn = 0;         // s from the refresh to its start (Planned)
  std::optional<double> Left;  // s it still acts (Acting) or lasts (Planned, Asked); none: no end
  bool operator==(const TFaultSeen&) const = default;
};

// The faults of a refresh at step `step` of a loop of `rate` steps a second, in the list's order:
// those acting and those still to come, the hidden ones left out. `revealed` (the run has ended):
// the hidden ones and those that ended too.
std::vector<TFaultSeen> FaultsSeen(const TFaultsShown& faults, std::uint64_t step, std::uint8_t rate, bool revealed);

// What goes on into the next run of the faults seen at a run's last refresh (a run's stop): those
// acting, for what they have left, and those still to come; the ones that ended are dropped.
std::vector<TFaultSeen> FaultsCarried(const std::vector<TFaultSeen>& seen);

}  // namespace vasorel
