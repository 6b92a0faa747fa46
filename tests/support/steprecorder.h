#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "control/stepmessage.h"

namespace vasorel::test {

// The step sink of a test: counts the steps and keeps the newest message's code (any thread), and
// the newest message and, when asked, every snapshot (steps run on the test's thread only).
class TStepRecorder {
 public:
  static void Sink(void* self, const TStepMessage& message) {
    auto* recorder = static_cast<TStepRecorder*>(self);
    recorder->LastCode.store(message.TrendCode);
    recorder->LastMessage = message;
    if (recorder->KeepAll) recorder->Snapshots.push_back(message.Snapshot);
    recorder->Steps.fetch_add(1);
  }

  std::atomic<int> Steps{0};
  std::atomic<std::int32_t> LastCode{-99};
  TStepMessage LastMessage;
  bool KeepAll = false;
  std::vector<TStepSnapshot> Snapshots;
};

}  // namespace vasorel::test
