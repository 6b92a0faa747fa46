#include "control/periodictimer.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <system_error>

namespace vasorel {

namespace {

// The timer whose thread this is, so that Stop can tell a call from its own callback.
thread_local const TPeriodicTimer* tOwnTimer = nullptr;

std::atomic<std::uint32_t> gLastId{0};

std::uint32_t NextId() {
  std::uint32_t id = gLastId.fetch_add(1, std::memory_order_relaxed) + 1;
  while (id == 0) id = gLastId.fetch_add(1, std::memory_order_relaxed) + 1;
  return id;
}

// Asks for the lowest real-time priority, as audio programs do: it is enough to run before every
// ordinary thread. Without the right to it (no CAP_SYS_NICE, RLIMIT_RTPRIO 0) the thread stays as
// it is. The timer slack of an ordinary thread (50 µs by default) would delay every wake-up.
void JoinRealTimeClass() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace

TPeriodicTimer::~TPeriodicTimer() { Stop(); }

std::uint32_t TPeriodicTimer::Start(std::uint32_t periodMs, Callback callback, void* context) {
  if (periodMs == 0 || callback == nullptr || tOwnTimer == this || IsRunning()) return 0;
  Join();  // a thread that ended itself from its callback
  FStopRequested.store(false);
  try {
    FThread = std::thread(&TPeriodicTimer::Run, this, periodMs, callback, context);
  } catch (const std::system_error&) {
    return 0;
  }
  return NextId();
}

void TPeriodicTimer::Stop() {
  if (tOwnTimer == this) {
    FStopRequested.store(true);
    return;
  }
  Join();
}

bool TPeriodicTimer::IsRunning() const { return FThread.joinable() && !FStopRequested.load(); }

void TPeriodicTimer::SetWakeHook(WakeHook hook, void* context) {
  FWakeHook = hook;
  FWakeHookContext = context;
}

void TPeriodicTimer::Join() {
  if (!FThread.joinable()) return;
  {
    // Under the mutex, so the flag cannot change between the thread's check and its wait.
    std::lock_guard<std::mutex> guard(FWake);
    FStopRequested.store(true);
  }
  FWakeSignal.notify_one();
  FThread.join();
}

void TPeriodicTimer::Run(std::uint32_t periodMs, Callback callback, void* context) {
  using Clock = std::chrono::steady_clock;
  tOwnTimer = this;
  JoinRealTimeClass();

  const Clock::duration period = std::chrono::milliseconds(periodMs);
  Clock::time_point deadline = Clock::now() + period;
  std::unique_lock<std::mutex> lock(FWake);
  // libstdc++ waits on a steady_clock deadline with pthread_cond_clockwait on CLOCK_MONOTONIC: an
  // absolute deadline like clock_nanosleep(TIMER_ABSTIME), yet Stop can wake it at once.
  while (!FWakeSignal.wait_until(lock, deadline, [this] { return FStopRequested.load(); })) {
    lock.unlock();
    const Clock::time_point woke = Clock::now();
    if (FWakeHook != nullptr) FWakeHook(FWakeHookContext, deadline, woke);
    callback(context);

    deadline += period;
    const Clock::time_point now = Clock::now();
    if (deadline <= now) {
      // Stalled past the next deadline: skip to the first one still ahead, on the same grid.
      deadline += ((now - deadline) / period + 1) * period;
    }
    lock.lock();
  }
  tOwnTimer = nullptr;
}

}  // namespace vasorel
