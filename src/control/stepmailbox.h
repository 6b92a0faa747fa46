#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "control/stepmessage.h"

namespace vasorel {

// The step messages on their way from the timer thread to the window: the step drops its message
// here, and the window is woken once every few steps to take all of them, in order. A wake-up
// costs a system call on both threads, and the screen shows the codes only once per refresh
// anyway. One producer (the step), one consumer (the window); nothing blocks, nothing allocates.
class TStepMailbox {
 public:
  static constexpr std::size_t Capacity = 4096;  // 2 s of steps at ×20, 40 s at ×1

  // Timer thread: stores a message; true when the consumer should be woken now, which happens once
  // every `batch` messages (never, for a batch of 0: the producer wakes it with WakeIfPending).
  bool Push(const TStepMessage& message, std::uint32_t batch);
  // Timer thread: true when a message came since the consumer was last woken, which it should now be.
  bool WakeIfPending();

  // UI thread: hands every waiting message to take(message), oldest first. Messages the mailbox had
  // no room for (the window stalled for seconds) come out afterwards as the code `lost` with no
  // snapshot, so every step is still counted. Each message is taken off before it is handed over,
  // so a drain that runs again inside take (a box's own event loop) goes on from there and never
  // hands a message twice.
  template <class Take>
  void Drain(Take&& take, std::int32_t lost) {
    for (;;) {
      const std::size_t tail = FTail.load(std::memory_order_relaxed);
      if (tail == FHead.load(std::memory_order_acquire)) break;
      const TStepMessage message = FMessages[tail % Capacity];
      FTail.store(tail + 1, std::memory_order_release);
      take(message);
    }
    while (FLost.load(std::memory_order_acquire) > 0) {
      FLost.fetch_sub(1, std::memory_order_acq_rel);
      take(TStepMessage{lost, {}});
    }
  }

  // UI thread: a message waits to be taken.
  bool Waiting() const { return FTail.load(std::memory_order_relaxed) != FHead.load(std::memory_order_acquire); }

  // UI thread, with no producer running: forgets every waiting message.
  void Clear();

 private:
  std::array<TStepMessage, Capacity> FMessages{};
  std::atomic<std::size_t> FHead{0};  // written by the producer
  std::atomic<std::size_t> FTail{0};  // written by the consumer
  std::atomic<std::uint32_t> FLost{0};
  std::uint32_t FSinceWake = 0;  // producer only
};

}  // namespace vasorel
