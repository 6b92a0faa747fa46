#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vasorel {

// A periodic timer on its own thread, sleeping to absolute deadlines on the monotonic clock so
// the rate does not drift. One callback at a time, never overlapping. After a stall longer than
// a period the missed deadlines are skipped: the next call comes at the next deadline still ahead,
// on the original grid, with no burst of catch-up calls.
class TPeriodicTimer {
 public:
  using Callback = void (*)(void* context);
  // Optional instrumentation: called on the timer thread right after each wake-up, before the
  // callback, with the deadline it slept to and the moment it woke. Must not block or allocate.
  using WakeHook = void (*)(void* context, std::chrono::steady_clock::time_point deadline,
                            std::chrono::steady_clock::time_point woke);

  TPeriodicTimer() = default;
  // Stops the timer. Must not run on the timer's own thread.
  ~TPeriodicTimer();
  TPeriodicTimer(const TPeriodicTimer&) = delete;
  TPeriodicTimer& operator=(const TPeriodicTimer&) = delete;

  // Starts calling `callback(context)` every `periodMs`; returns a non-zero identifier, or 0 when
  // the timer cannot start (a zero period, or a timer already running). UI thread only.
  std::uint32_t Start(std::uint32_t periodMs, Callback callback, void* context);
  // Stops the calls and waits for a call in flight, so nothing it uses can be freed under it.
  // Stopping a stopped timer does nothing. Called from inside the callback it only asks the thread
  // to end after this call and returns at once (waiting for itself would deadlock); the thread is
  // joined by the next Start or Stop from outside, or by the destructor.
  void Stop();
  bool IsRunning() const;
  // Set while the timer is stopped; null (the default) turns it off.
  void SetWakeHook(WakeHook hook, void* context);

 private:
  void Run(std::uint32_t periodMs, Callback callback, void* context);
  void Join();

  std::thread FThread;
  std::atomic<bool> FStopRequested{false};
  std::mutex FWake;
  std::condition_variable FWakeSignal;
  WakeHook FWakeHook = nullptr;
  void* FWakeHookContext = nullptr;
};

}  // namespace vasorel
