#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vasorel {

// What one tick of the periodic timer did, told after its steps. Timer thread; must not block.
struct TTickEnd {
  std::uint32_t Steps = 0;  // steps this tick asked for (0 while paused)
  bool Owed = false;        // the tick ran steps asked by StepOneRefresh
  bool RunOver = false;     // a schedule part ended the run's steps during this tick
};
using TTickSink = void (*)(void* receiver, const TTickEnd& tick);

// Time in the student's hands: how many steps each tick of the timer runs. Every step is one cycle
// of simulated time whatever the speed: at speed N a tick runs N steps, so a run at ×10 is the run
// at ×1, only sooner. A paused process runs no step; while paused a single refresh's steps may be
// owed to the next tick. A machine that cannot keep up makes the run slower, never shorter: the
// steps behind are counted, not run in a burst.
class TPace {
 public:
  static constexpr std::array<int, 5> Speeds{1, 2, 5, 10, 20};
  // One of Speeds (std::invalid_argument otherwise); from the next tick. Any thread.
  void SetSpeed(int speed);
  int Speed() const { return FSpeed.load(); }
  static int SlowerSpeed(int speed);
  static int FasterSpeed(int speed);
  void SetPaused(bool paused);
  bool Paused() const { return FPaused.load(); }
  // While paused, the next tick runs `steps` more.
  void StepOneRefresh(std::uint32_t steps);
  std::uint64_t StepsBehind() const { return FStepsBehind.load(); }
  // A new run: nothing owed, nothing behind. Timer stopped.
  void Restart();

  // One tick of the timer. Tick only.
  struct TTick {
    std::uint32_t Steps = 0;
    bool Owed = false;
    bool Paused = false;
    int Speed = 1;
  };
  TTick BeginTick();
  // After a running, unpaused tick: the steps this speed asks for by `now`, against those run.
  void EndTick(const TTick& tick, std::uint32_t now, std::uint32_t intervalMs);

 private:
  std::atomic<int> FSpeed{1};
  std::atomic<bool> FPaused{false};
  std::atomic<std::uint32_t> FStepsOwed{0};  // asked by StepOneRefresh, run by the next tick
  std::atomic<bool> FRepace{true};           // the pace's reference starts again at the next tick
  std::uint32_t FPaceStart = 0;              // tick only: the tick source when the pace began
  std::uint64_t FPaceSteps = 0;              // tick only: steps run at this pace
  std::atomic<std::uint64_t> FStepsBehind{0};
};

}  // namespace vasorel
