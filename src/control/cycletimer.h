#pragma once

#include <atomic>
#include <cstdint>

#include "control/cycle.h"
#include "control/hrtimer.h"
#include "control/periodictimer.h"

namespace vasorel {

// How the cycle timer drives the steps. Threaded: a periodic timer calls the loop's tick on its own
// thread. Manual: the timer is only marked started (IsStarted true, ID ManualTimerID) and no thread
// runs; the caller runs the steps itself, so a whole run can be replayed step by step and
// deterministically on one thread.
enum class TTimerDriver { Threaded, Manual };
inline constexpr std::uint32_t ManualTimerID = 0xFFFFFFFFu;

// The cycle timer: its record and the periodic timer behind it, at the cycle's interval.
class TCycleTimer {
 public:
  TCycleTimer(const TCycle& cycle, TTimerDriver driver);
  ~TCycleTimer();  // joins a timer thread, also one told to stop from inside a step

  // Starting a started timer and stopping a stopped one do nothing; a failed start is not
  // reported (ID 0, marked started, no step runs). Stopping waits for a step in flight. UI thread.
  void SetActive(bool active, TPeriodicTimer::Callback tick, void* context);
  bool Started() const { return FStarted.load(); }
  THRTimer Record() const;
  // Takes effect only while the timer is stopped. UI thread.
  void SetDriver(TTimerDriver driver);
  TTimerDriver Driver() const { return FDriver; }
  // Instrumentation of the wake-ups (benchmarks). Timer stopped.
  void SetWakeHook(TPeriodicTimer::WakeHook hook, void* context) { FTimer.SetWakeHook(hook, context); }

 private:
  std::atomic<bool> FStarted{false};  // read by the step on the timer thread
  std::uint32_t FID = 0;
  const std::uint32_t FResolution;
  const std::uint32_t FInterval;
  TTimerDriver FDriver;
  TPeriodicTimer FTimer;
};

}  // namespace vasorel
