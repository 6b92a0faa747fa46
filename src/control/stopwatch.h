#pragma once

#include <cstdint>

namespace vasorel {

// The loop stopwatch. PerfInit runs on the UI thread at window creation; PerfStart and PerfStop
// run inside the control step on the timer thread.
extern bool PerfAvailable;
extern std::int64_t PerfFrequency;
extern std::int64_t PerfStartCount;
extern std::int64_t PerfStopCount;
extern double PerfElapsedMs;

void PerfInit();
void PerfStart();
void PerfStop();

}  // namespace vasorel
