#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "control/stepmailbox.h"

namespace vasorel {
namespace {

// A message whose snapshot names its step.
TStepMessage Message(std::int32_t code, std::uint64_t step) {
  TStepMessage message;
  message.TrendCode = code;
  message.Snapshot.Step = step;
  return message;
}

TEST(StepMailboxTest, WakesOnceEveryBatchAndHandsEveryMessageInOrder) {
  TStepMailbox mailbox;
  std::vector<std::int32_t> codes;
  std::vector<std::uint64_t> steps;
  const auto take = [&](const TStepMessage& message) {
    codes.push_back(message.TrendCode);
    steps.push_back(message.Snapshot.Step);
  };
  const bool wakes[] = {false, false, false, true, false, false, false, true};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mailbox.Push(Message(i, 100 + i), 4), wakes[i]) << i;
  mailbox.Drain(take, 5);
  EXPECT_EQ(codes, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(steps, (std::vector<std::uint64_t>{100, 101, 102, 103, 104, 105, 106, 107}));
  mailbox.Drain(take, 5);
  EXPECT_EQ(codes.size(), 8u);
  EXPECT_TRUE(mailbox.Push(Message(9, 1), 1));  // a batch of one wakes at every step
}

TEST(StepMailboxTest, ABatchOfNoneWakesOnlyWhenThePendingMessagesAreAskedFor) {
  TStepMailbox mailbox;
  EXPECT_FALSE(mailbox.WakeIfPending());  // nothing came
  for (std::uint64_t step = 1; step <= 7; ++step) EXPECT_FALSE(mailbox.Push(Message(0, step), 0)) << step;
  EXPECT_TRUE(mailbox.WakeIfPending());
  EXPECT_FALSE(mailbox.WakeIfPending());  // told once
  std::vector<std::uint64_t> steps;
  mailbox.Drain([&](const TStepMessage& message) { steps.push_back(message.Snapshot.Step); }, 5);
  EXPECT_EQ(steps, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(StepMailboxTest, AFullMailboxCountsWhatItCouldNotHold) {
  TStepMailbox mailbox;
  const std::size_t pushed = TStepMailbox::Capacity + 3;
  for (std::size_t i = 0; i < pushed; ++i) mailbox.Push(Message(1, i + 1), 4);
  std::vector<TStepMessage> taken;
  mailbox.Drain([&](const TStepMessage& message) { taken.push_back(message); }, 5);
  ASSERT_EQ(taken.size(), pushed);
  EXPECT_EQ(taken[TStepMailbox::Capacity - 1].TrendCode, 1);
  EXPECT_EQ(taken[TStepMailbox::Capacity - 1].Snapshot.Step, TStepMailbox::Capacity);
  // What found no room comes out last, as the lost code without a snapshot.
  EXPECT_EQ(taken.back().TrendCode, 5);
  EXPECT_EQ(taken.back().Snapshot.Step, 0u);
  mailbox.Push(Message(1, 1), 4);
  mailbox.Clear();
  taken.clear();
  mailbox.Drain([&](const TStepMessage& message) { taken.push_back(message); }, 5);
  EXPECT_TRUE(taken.empty());
}

// An error box shown while a message is handled runs an event loop of its own, which drains the
// mailbox again: every message must still come out exactly once, in order.
TEST(StepMailboxTest, ADrainInsideADrainHandsEveryMessageOnce) {
  TStepMailbox mailbox;
  for (std::uint64_t step = 1; step <= 10; ++step) mailbox.Push(Message(0, step), 4);
  std::vector<std::uint64_t> steps;
  bool nested = false;
  std::function<void(const TStepMessage&)> take = [&](const TStepMessage& message) {
    steps.push_back(message.Snapshot.Step);
    if (message.Snapshot.Step == 3 && !nested) {
      nested = true;
      mailbox.Push(Message(0, 11), 4);  // the step goes on meanwhile
      mailbox.Drain(take, 5);
    }
  };
  mailbox.Drain(take, 5);
  EXPECT_EQ(steps, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// One thread pushes as the step does while another drains as the window does.
TEST(StepMailboxTest, APushingAndADrainingThreadLoseNothing) {
  TStepMailbox mailbox;
  constexpr std::int32_t Codes = 200000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (std::int32_t i = 0; i < Codes; ++i) mailbox.Push(Message(i, static_cast<std::uint64_t>(i) + 1), 4);
    done = true;
  });
  std::int32_t taken = 0;
  std::int32_t lost = 0;
  std::int32_t last = -1;
  bool rising = true;
  bool matching = true;
  const auto take = [&](const TStepMessage& message) {
    if (message.TrendCode == -1) {
      ++lost;
      return;
    }
    rising = rising && message.TrendCode > last;
    matching = matching && message.Snapshot.Step == static_cast<std::uint64_t>(message.TrendCode) + 1;
    last = message.TrendCode;
    ++taken;
  };
  while (!done.load()) mailbox.Drain(take, -1);
  producer.join();
  mailbox.Drain(take, -1);
  // Every step comes out once: as its message, whole and in order, or counted as lost when there was no room.
  EXPECT_TRUE(rising);
  EXPECT_TRUE(matching);
  EXPECT_EQ(taken + lost, Codes);
}

}  // namespace
}  // namespace vasorel
