#include "control/transmitter.h"

#include <algorithm>

namespace vasorel {

void TTransmitter::Clear() {
  FHead = 0;
  FFilled = 0;
}

double TTransmitter::Report(double measured, std::uint32_t delay) {
  FHead = (FHead + 1) % LineSize;
  FLine[FHead] = measured;
  if (FFilled < LineSize) ++FFilled;
  // Before the line holds `delay` readings, the oldest stands in: the transmitter had been
  // reporting the run's first reading.
  const std::size_t back = std::min<std::size_t>(delay, FFilled - 1);
  return FLine[(FHead + LineSize - back) % LineSize];
}

}  // namespace vasorel
