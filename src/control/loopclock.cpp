#include "control/loopclock.h"

#include <chrono>

namespace vasorel {

namespace {
constexpr std::uint32_t LoopClockWindowMs = 1000;
}  // namespace

std::uint32_t GetTickCount() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());  // wraps every 49.7 days
}

TLoopClock::TLoopClock(TTickSource source) : FTickSource(source != nullptr ? source : &GetTickCount) {}

void TLoopClock::Open() {
  FFpsCount = 0;
  FTick = FTickSource();
  FUTime = 0;
  FUsedCycle.store(0);
  FUsedTime.store(0);
}

void TLoopClock::Count(double elapsedMs) {
  const std::uint32_t now = FTickSource();
  if (static_cast<std::uint32_t>(now - FTick) < LoopClockWindowMs) {
    ++FFpsCount;
    FUTime += elapsedMs;
    return;
  }
  FTick = FTickSource();
  const std::uint32_t n = FFpsCount;
  FFpsCount = 1;
  FUsedCycle.store(n);
  // n is 0 only when the first step of a run comes a second or more after the start: no step was
  // timed in that window, so the mean loop time reads 0 rather than a division by zero.
  FUsedTime.store(n != 0 ? FUTime / n : 0.0);
  FUTime = 0;
}

void TLoopClock::Clear() {
  FUsedCycle.store(0);
  FUsedTime.store(0);
  FUTime = 0;
}

TLoopClockState TLoopClock::State() const { return {FTick, FFpsCount, FUsedCycle.load(), FUsedTime.load(), FUTime}; }

void TLoopClock::SetState(const TLoopClockState& state) {
  FTick = state.FTick;
  FFpsCount = state.FFpsCount;
  FUsedCycle.store(state.UsedCycle);
  FUsedTime.store(state.UsedTime);
  FUTime = state.UTime;
}

}  // namespace vasorel
