#include "control/outputmean.h"

#include <algorithm>
#include <cstdint>

#include "model/globals.h"

namespace vasorel {

TOutputMean::TOutputMean(double cycleRate)
    : FWindow(static_cast<std::size_t>(
          std::clamp<std::int64_t>(RoundHalfEven(OutputMeanWindow * cycleRate), 1, RingSize))) {}

void TOutputMean::Clear() {
  FNext = 0;
  FFilled = 0;
  FSum = 0;
}

void TOutputMean::Add(double output) {
  if (FFilled == FWindow) {
    FSum -= FOutputs[FNext];
  } else {
    ++FFilled;
  }
  FOutputs[FNext] = output;
  FSum += output;
  FNext = (FNext + 1) % FWindow;
  // Summed afresh once a window, so rounding never piles up over a long run.
  if (FNext == 0) {
    FSum = 0;
    for (std::size_t k = 0; k < FFilled; ++k) FSum += FOutputs[k];
  }
}

double TOutputMean::Mean() const { return FFilled > 0 ? FSum / static_cast<double>(FFilled) : 0; }

}  // namespace vasorel
