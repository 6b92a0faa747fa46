#include "control/stepmailbox.h"

namespace vasorel {

bool TStepMailbox::Push(const TStepMessage& message, std::uint32_t batch) {
  const std::size_t head = FHead.load(std::memory_order_relaxed);
  const std::size_t tail = FTail.load(std::memory_order_acquire);
  if (head - tail < Capacity) {
    FMessages[head % Capacity] = message;
    FHead.store(head + 1, std::memory_order_release);
  } else {
    FLost.fetch_add(1, std::memory_order_acq_rel);
  }
  if (++FSinceWake < batch || batch == 0) return false;
  FSinceWake = 0;
  return true;
}

bool TStepMailbox::WakeIfPending() {
  if (FSinceWake == 0) return false;
  FSinceWake = 0;
  return true;
}

void TStepMailbox::Clear() {
  FTail.store(FHead.load(std::memory_order_acquire), std::memory_order_release);
  FLost.store(0, std::memory_order_release);
  FSinceWake = 0;
}

}  // namespace vasorel
