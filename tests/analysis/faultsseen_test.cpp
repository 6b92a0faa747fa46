#include "analysis/faultsseen.h"

#include <gtest/gtest.h>

#include <initializer_list>

// The faults as the student sees them at a refresh: hidden ones kept back until the run ends,
// those still to come and their times in seconds, and what a stop carries into the next run.
namespace vasorel {
namespace {

constexpr std::uint8_t Rate = 100;

TFaultShown Fault(std::uint32_t id, TFaultKind kind, std::uint64_t start, std::uint64_t end, bool active,
                  bool hidden = false) {
  TFaultShown fault;
  fault.Id = id;
  fault.Kind = kind;
  fault.Value = id * 1.5;
  fault.StartStep = start;
  fault.EndStep = end;
  fault.Active = active;
  fault.Hidden = hidden;
  return fault;
}

TFaultsShown List(std::initializer_list<TFaultShown> faults) {
  TFaultsShown shown;
  for (const TFaultShown& fault : faults) shown.Items[shown.Count++] = fault;
  return shown;
}

// At step 1000 (10 s): one acting without end, one acting to 15 s, one to come at 20 s for 5 s, one
// that ended at 8 s, and a hidden one acting.
const TFaultsShown Board = List({
    Fault(1, TFaultKind::Bias, 101, NoEndStep, true),
    Fault(2, TFaultKind::Drift, 501, 1501, true),
    Fault(3, TFaultKind::Leak, 2001, 2501, false),
    Fault(4, TFaultKind::Noise, 301, 801, false),
    Fault(5, TFaultKind::Failure, 601, NoEndStep, true, true),
});

TEST(FaultsSeen, DuringTheRunTheActingAndTheComingAreShownTheHiddenAndEndedAreNot) {
  const std::vector<TFaultSeen> seen = FaultsSeen(Board, 1000, Rate, false);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].Id, 1u);
  EXPECT_EQ(seen[0].Phase, TFaultPhase::Acting);
  EXPECT_DOUBLE_EQ(seen[0].Start, 1.01);
  EXPECT_FALSE(seen[0].End.has_value());
  EXPECT_FALSE(seen[0].Left.has_value());
  EXPECT_DOUBLE_EQ(seen[0].Value, 1.5);

  EXPECT_EQ(seen[1].Id, 2u);
  EXPECT_EQ(seen[1].Phase, TFaultPhase::Acting);
  ASSERT_TRUE(seen[1].End.has_value());
  EXPECT_DOUBLE_EQ(*seen[1].End, 15.01);
  // Steps 1001 to 1500 still run with it.
  ASSERT_TRUE(seen[1].Left.has_value());
  EXPECT_DOUBLE_EQ(*seen[1].Left, 5.0);

  EXPECT_EQ(seen[2].Id, 3u);
  EXPECT_EQ(seen[2].Phase, TFaultPhase::Planned);
  EXPECT_DOUBLE_EQ(seen[2].StartsIn, 10.01);
  ASSERT_TRUE(seen[2].Left.has_value());
  EXPECT_DOUBLE_EQ(*seen[2].Left, 5.0);
}

TEST(FaultsSeen, AFinishedRunRevealsTheHiddenAndTheEndedInTheListsOrder) {
  const std::vector<TFaultSeen> seen = FaultsSeen(Board, 1000, Rate, true);
  ASSERT_EQ(seen.size(), 5u);
  for (std::uint32_t k = 0; k < 5; ++k) EXPECT_EQ(seen[k].Id, k + 1);
  EXPECT_EQ(seen[3].Phase, TFaultPhase::Ended);
  EXPECT_EQ(seen[4].Phase, TFaultPhase::Acting);
  EXPECT_TRUE(seen[4].Hidden);
  EXPECT_EQ(FaultsSeen(TFaultsShown{}, 1000, Rate, true).size(), 0u);
}

TEST(FaultsSeen, AStopCarriesTheActingAndTheComingOnlyAndAZeroRateIsNoDivision) {
  const std::vector<TFaultSeen> carried = FaultsCarried(FaultsSeen(Board, 1000, Rate, true));
  ASSERT_EQ(carried.size(), 4u);
  for (const TFaultSeen& fault : carried) EXPECT_NE(fault.Phase, TFaultPhase::Ended);
  // A snapshot with no cycle yet reads its steps as seconds.
  const std::vector<TFaultSeen> raw = FaultsSeen(List({Fault(1, TFaultKind::Bias, 3, NoEndStep, true)}), 5, 0, false);
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_DOUBLE_EQ(raw[0].Start, 3);
}

}  // namespace
}  // namespace vasorel
