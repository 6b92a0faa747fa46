#include "control/stopwatch.h"

#include <chrono>

namespace vasorel {

bool PerfAvailable = false;
std::int64_t PerfFrequency = 0;
std::int64_t PerfStartCount = 0;
std::int64_t PerfStopCount = 0;
double PerfElapsedMs = 0;

namespace {

using Counter = std::chrono::nanoseconds;

std::int64_t CounterValue() {
  return std::chrono::duration_cast<Counter>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void PerfInit() {
  PerfFrequency = Counter::period::den / Counter::period::num;
  PerfAvailable = std::chrono::steady_clock::is_steady && PerfFrequency > 0;
}

void PerfStart() {
  if (PerfAvailable) PerfStartCount = CounterValue();
}

void PerfStop() {
  if (!PerfAvailable) return;
  PerfStopCount = CounterValue();
  PerfElapsedMs = static_cast<double>(PerfStopCount - PerfStartCount) / static_cast<double>(PerfFrequency) * 1000;
}

}  // namespace vasorel
