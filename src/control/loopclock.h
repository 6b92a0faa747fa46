#pragma once

#include <atomic>
#include <cstdint>

namespace vasorel {

// A 32-bit wrapping millisecond tick count (ms since some fixed moment).
using TTickSource = std::uint32_t (*)();
std::uint32_t GetTickCount();

// The loop clock's fields under the names the console has always used, as one value.
struct TLoopClockState {
  std::uint32_t FTick = 0;      // tick at the start of the current one-second window
  std::uint32_t FFpsCount = 0;  // steps counted in the current window
  std::uint32_t UsedCycle = 0;  // steps of the last closed window (the loop frequency, Hz)
  double UsedTime = 0;          // mean loop time of the last closed window, ms
  double UTime = 0;             // loop time summed over the current window, ms
};

// The loop clock: the steps that ran in the last second and their mean duration, counted by every
// step on the timer thread and read by the console once a refresh.
class TLoopClock {
 public:
  explicit TLoopClock(TTickSource source);
  std::uint32_t Tick() const { return FTickSource(); }
  // The first window of a run. UI thread, timer stopped.
  void Open();
  // One step that took `elapsedMs`. Step only.
  void Count(double elapsedMs);
  std::uint32_t UsedCycle() const { return FUsedCycle.load(); }
  double UsedTime() const { return FUsedTime.load(); }
  // The figures zeroed (the controller state's creation). Timer stopped.
  void Clear();
  TLoopClockState State() const;                // no step in flight
  void SetState(const TLoopClockState& state);  // a test's; timer stopped

 private:
  const TTickSource FTickSource;
  std::uint32_t FTick = 0;      // step only (opened while the timer is stopped)
  std::uint32_t FFpsCount = 0;  // step only
  double FUTime = 0;            // step only
  std::atomic<std::uint32_t> FUsedCycle{0};
  std::atomic<double> FUsedTime{0};
};

}  // namespace vasorel
