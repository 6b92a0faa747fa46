/*
 * Turns the faults shown at a given step into a list with times in seconds and a phase for each:
 * planned, acting or ended. Hidden and ended faults are left out unless revealed, and a second
 * filter drops the ended ones from such a list.
 */
#include "analysis/faultsseen.h"

#include <algorithm>

namespace vasorel {

std::vector<TFaultSeen> FaultsSeen(const TFaultsShown& faults, std::uint64_t step, std::uint8_t rate, bool revealed) {
  std::vector<TFaultSeen> seen;
  // A rate of 0 counts as 1, which avoids a division by zero.
  const double perStep = 1.0 / std::max<std::uint8_t>(rate, 1);
  for (std::size_t i = 0; i < faults.Count; ++i) {
    const TFaultShown& fault = faults.Items[i];
    if (fault.Hidden && !revealed) continue;
    TFaultSeen one;
    one.Id = fault.Id;
    one.Kind = fault.Kind;
    one.Value = fault.Value;
    one.Hidden = fault.Hidden;
    one.Start = static_cast<double>(fault.StartStep) * perStep;
    if (fault.EndStep != NoEndStep) one.End = static_cast<double>(fault.EndStep) * perStep;
    // An inactive fault that has not started yet falls through to Planned.
    if (!fault.Active && fault.StartStep <= step) {
      if (!revealed) continue;
      one.Phase = TFaultPhase::Ended;
    } else if (fault.StartStep > step) {
      one.Phase = TFaultPhase::Planned;
      one.StartsIn = static_cast<double>(fault.StartStep - step) * perStep;
      if (one.End) one.Left = *one.End - one.Start;
    } else {
      one.Phase = TFaultPhase::Acting;
      // The steps after this one up to its end.
      if (one.End) one.Left = static_cast<double>(fault.EndStep - step - 1) * perStep;
    }
    seen.push_back(one);
  }
  return seen;
}

std::vector<TFaultSeen> FaultsCarried(const std::vector<TFaultSeen>& seen) {
  std::vector<TFaultSeen> carried;
  for (const TFaultSeen& fault : seen) {
    if (fault.Phase != TFaultPhase::Ended) carried.push_back(fault);
  }
  return carried;
}

}  // namespace vasorel
