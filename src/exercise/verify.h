#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exercise/resultsfile.h"

namespace vasorel {

// A results file checked by playing its run again: the exercise's file (its digest must be the
// recorded one), the recorded start (tuning, options, plant, dead time, cycle) and every recorded
// action at its step, then every figure, verdict and the grade compared with what the file says.
struct TVerification {
  enum class TStatus {
    Identical,     // every figure and verdict as written
    Differs,       // at least one is not: Differences names each, with both values
    Unverifiable,  // the run cannot be played again: Reason says why
  };
  TStatus Status = TStatus::Unverifiable;
  std::vector<std::string> Differences;  // Spanish, one per figure or verdict
  std::string Reason;                    // Spanish
  TResults Replayed;                     // what the replay gives (Identical and Differs)
};

// `exerciseBytes`: the whole exercise file as read.
TVerification VerifyResults(const TResultsText& file, std::string_view exerciseBytes);

}  // namespace vasorel
