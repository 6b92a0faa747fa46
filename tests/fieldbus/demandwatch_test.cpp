/*
 * Drives a TExternalDemandWatch with made-up demands and moments, so the timing is exact and
 * nothing has to wait or run a server. The timing tests arm a watch with the valve's opening and
 * the demand already present, then pass later demands and times to Update and check the state, the
 * demand to apply and the silence. The watch remembers what it saw between calls, so the order of
 * the Update calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "fieldbus/demandwatch.h"

namespace vasorel {
namespace {

using TClock = TExternalDemandWatch::TClock;
using std::chrono::milliseconds;

// One hour past the clock's epoch, so that moments before it, such as the write at -20000 ms
// below, still lie after the epoch.
const TClock::time_point T0 = TClock::time_point{} + std::chrono::hours(1);

// Takes the demand in hundredths of a percent, so 4000 is applied as 40, and places the write
// relative to T0.
TModbusDemand Written(std::uint16_t hundredths, std::uint64_t writes, milliseconds at) {
  return {hundredths, writes, T0 + at};
}

TEST(ExternalDemandWatch, FollowsHoldsThenGoesSafeAndAWriteResumes) {
  // One second until a silent writer is noticed, one more of holding, then 12.5 % as the safe
  // position: a write at 100 ms holds from 1100 and goes safe from 2100.
  TExternalDemandWatch watch({1.0, 1.0, 12.5});
  watch.Arm(30, Written(0, 0, milliseconds(0)), T0);
  using S = TExternalWatchState;
  // The rows go through one watch in time order. A new write shows by its count, not its value: at
  // 6000 ms the demand is still 7000 but the count goes from 2 to 3. Silence then runs from the
  // write's own stamp, 5950, so holding begins at 6950 and not at 7000.
  const struct {
    int atMs;
    std::uint16_t demand;  // the server's newest demand at that moment
    std::uint64_t writes;
    int writtenAtMs;
    S state;
    double applied;
  } table[] = {
      {0, 0, 0, 0, S::Waiting, 30},           // armed: the valve keeps its opening
      {100, 4000, 1, 100, S::Active, 40},     // a write
      {600, 4000, 1, 100, S::Active, 40},     // 0.5 s after it
      {1099, 4000, 1, 100, S::Active, 40},    //
      {1100, 4000, 1, 100, S::Holding, 40},   // 1.0 s: holds the last demand
      {1600, 4000, 1, 100, S::Holding, 40},   // 1.5 s
      {2099, 4000, 1, 100, S::Holding, 40},   //
      {2100, 4000, 1, 100, S::Safe, 12.5},    // 2.0 s: the safe position
      {5000, 4000, 1, 100, S::Safe, 12.5},    //
      {5200, 7000, 2, 5200, S::Active, 70},   // a write again resumes at once
      {5700, 7000, 2, 5200, S::Active, 70},   //
      {6000, 7000, 3, 5950, S::Active, 70},   // the same value written again counts as a write
      {6900, 7000, 3, 5950, S::Active, 70},   // 0.95 s after it
      {6950, 7000, 3, 5950, S::Holding, 70},  //
  };
  for (const auto& row : table) {
    const auto reading =
        watch.Update(Written(row.demand, row.writes, milliseconds(row.writtenAtMs)), T0 + milliseconds(row.atMs));
    EXPECT_EQ(reading.State, row.state) << row.atMs << " ms";
    EXPECT_DOUBLE_EQ(reading.Demand, row.applied) << row.atMs << " ms";
  }
}

TEST(ExternalDemandWatch, AWriteFromBeforeTheEntryIsNeverFollowed) {
  TExternalDemandWatch watch;
  // Arm receives this same demand, so its count of 41 is the baseline and an unchanged 41 is no
  // new write; the 90 % must not reach the valve.
  const TModbusDemand stale = Written(9000, 41, milliseconds(-20000));
  watch.Arm(55, stale, T0);
  auto reading = watch.Update(stale, T0 + milliseconds(500));
  EXPECT_EQ(reading.State, TExternalWatchState::Waiting);
  EXPECT_DOUBLE_EQ(reading.Demand, 55);
  // Half a second since arming, not the 20.5 s since the old write.
  EXPECT_DOUBLE_EQ(reading.SilentSeconds, 0.5);
  // Nobody writes: the hold and then the safe position, timed from the entry.
  EXPECT_EQ(watch.Update(stale, T0 + milliseconds(1000)).State, TExternalWatchState::Holding);
  reading = watch.Update(stale, T0 + milliseconds(2000));
  EXPECT_EQ(reading.State, TExternalWatchState::Safe);
  EXPECT_DOUBLE_EQ(reading.Demand, 0);
}

TEST(ExternalDemandWatch, OffUntilArmedAndAfterDisarm) {
  TExternalDemandWatch watch;
  EXPECT_EQ(watch.Update(Written(5000, 1, milliseconds(0)), T0).State, TExternalWatchState::Off);
  watch.Arm(20, Written(5000, 1, milliseconds(0)), T0);
  // The count going from 1 to 2 is what activates the watch.
  EXPECT_EQ(watch.Update(Written(6000, 2, milliseconds(10)), T0 + milliseconds(10)).State, TExternalWatchState::Active);
  watch.Disarm();
  EXPECT_FALSE(watch.Armed());
  EXPECT_EQ(watch.Update(Written(6000, 3, milliseconds(20)), T0 + milliseconds(20)).State, TExternalWatchState::Off);
}

TEST(ExternalDemandWatch, WithoutAHoldItGoesSafeAtTheTimeout) {
  TExternalDemandWatch watch({1.0, 0.0, 100});
  watch.Arm(0, {}, T0);
  // Stamped at the very moment of arming; it still counts as new because the count went from 0 to
  // 1.
  const TModbusDemand write = Written(2500, 1, milliseconds(0));
  EXPECT_EQ(watch.Update(write, T0 + milliseconds(999)).State, TExternalWatchState::Active);
  const auto reading = watch.Update(write, T0 + milliseconds(1000));
  EXPECT_EQ(reading.State, TExternalWatchState::Safe);
  EXPECT_DOUBLE_EQ(reading.Demand, 100);
}

TEST(ExternalDemandWatch, AStampAheadOfTheCallersClockCountsAsNow) {
  TExternalDemandWatch watch;
  watch.Arm(0, {}, T0);
  // The server took the write a moment after the caller read its clock.
  const auto reading = watch.Update(Written(1000, 1, milliseconds(1005)), T0 + milliseconds(1000));
  EXPECT_EQ(reading.State, TExternalWatchState::Active);
  EXPECT_DOUBLE_EQ(reading.SilentSeconds, 0);
  // Only 995 ms after the stamp, but a full second after the Update that first saw the write:
  // silence is timed from that call.
  EXPECT_EQ(watch.Update(Written(1000, 1, milliseconds(1005)), T0 + milliseconds(2000)).State,
            TExternalWatchState::Holding);
}

TEST(ExternalDemandWatch, RefusesSettingsThatCannotWork) {
  // In order: timeout, hold, safe position. The timeout must be finite and above zero, the hold
  // finite and not negative, the position within 0 to 100.
  const TExternalWatchSettings bad[] = {{0, 1, 0},        {-1, 1, 0},   {1, -1, 0},    {NAN, 1, 0},
                                        {1, INFINITY, 0}, {1, 1, -0.5}, {1, 1, 100.5}, {1, 1, NAN}};
  for (const auto& settings : bad) EXPECT_THROW(TExternalDemandWatch{settings}, std::invalid_argument);
  EXPECT_NO_THROW(TExternalDemandWatch({0.2, 0, 100}));
}

TEST(ExternalDemandWatch, StatesHaveTheirSpanishText) {
  EXPECT_EQ(ExternalWatchText(TExternalWatchState::Safe), "Sin escrituras: válvula en posición segura");
  EXPECT_EQ(ExternalWatchText(TExternalWatchState::Holding), "Sin escrituras: mantiene la última demanda");
  EXPECT_EQ(ExternalWatchText(TExternalWatchState::Active), "Activo");
}

}  // namespace
}  // namespace vasorel
