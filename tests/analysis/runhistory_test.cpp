#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "analysis/runhistory.h"

namespace vasorel {
namespace {

constexpr double Dt = 0.04;

TRunSample At(double t, double level, double setpoint = 50, double output = 20) {
  TRunSample s;
  s.Time = t;
  s.Setpoint = setpoint;
  s.Level = level;
  s.Output = output;
  s.Valves = {output, 30, 0, 5};
  return s;
}

// A noisy level with a few one-sample spikes, the thing decimation must not lose.
TRunStore SpikyRun(std::size_t samples) {
  TRunStore store;
  for (std::size_t i = 0; i < samples; ++i) {
    double level = 50 + 10 * std::sin(i * 0.013) + ((i * 7919) % 13) * 0.1;
    if (i % 997 == 500) level = 99.9;
    if (i % 1301 == 17) level = 0.3;
    store.Add(At(i * Dt, level));
  }
  return store;
}

TEST(RunStore, KeepsEveryChannelAtAHundredthAndTheTimeInMilliseconds) {
  TRunStore store;
  TRunSample s = At(12.345, 48.7, 50.04, 62.5);
  s.Valves = {62.5, 30.01, 2.5, 0};
  store.Add(s);
  const TRunSample back = store.Sample(0);
  EXPECT_DOUBLE_EQ(back.Time, 12.345);
  EXPECT_DOUBLE_EQ(back.Level, 48.7);
  EXPECT_DOUBLE_EQ(back.Setpoint, 50.04);
  EXPECT_DOUBLE_EQ(back.Output, 62.5);
  EXPECT_DOUBLE_EQ(back.Valves[1], 30.01);
  EXPECT_DOUBLE_EQ(back.Valves[2], 2.5);
}

TEST(RunStore, KeepsTheFlowLoopsChannelsAndThePressureFromTheSnapshot) {
  TStepSnapshot snapshot;
  snapshot.Step = 1004;
  snapshot.Cycle = CycleForTimer(1);
  snapshot.SpVal = 50;
  snapshot.InVal = 49.5;
  snapshot.OuVal = 31.25;  // in cascade, the flow setpoint
  snapshot.Tank.Openings = {40.3, 30, 0, 0};
  snapshot.Tank.SupplyPressure = 60;
  snapshot.Flow.Measurement = 30.96;
  snapshot.Flow.Setpoint = 31.25;
  snapshot.Flow.Output = 40.37;
  TRunStore store;
  store.Add(RunSampleOf(snapshot, 4));
  const TRunSample back = store.Sample(0);
  EXPECT_DOUBLE_EQ(back.Time, 10);
  EXPECT_DOUBLE_EQ(back.Output, 31.25);
  EXPECT_DOUBLE_EQ(back.Valves[0], 40.3);
  EXPECT_DOUBLE_EQ(store.Value(TChannel::FlowMeasurement, 0), 30.96);
  EXPECT_DOUBLE_EQ(store.Value(TChannel::FlowSetpoint, 0), 31.25);
  EXPECT_DOUBLE_EQ(store.Value(TChannel::FlowOutput, 0), 40.37);
  EXPECT_DOUBLE_EQ(store.Value(TChannel::Pressure, 0), 60);
  // A sample that does not say (a saved log's) keeps the nominal pressure.
  store.Add(At(11, 50));
  EXPECT_DOUBLE_EQ(store.Sample(1).Pressure, 100);
  EXPECT_DOUBLE_EQ(store.Sample(1).FlowMeasurement, 0);
}

TEST(RunStore, RefusesANonFiniteValueOrATimeGoingBackAndStaysAsItWas) {
  TRunStore store;
  store.Add(At(1.0, 40));
  EXPECT_THROW(store.Add(At(0.96, 41)), std::invalid_argument);
  EXPECT_THROW(store.Add(At(1.04, std::numeric_limits<double>::quiet_NaN())), std::invalid_argument);
  EXPECT_THROW(store.Add(At(std::numeric_limits<double>::infinity(), 41)), std::invalid_argument);
  TRunSample flow = At(1.04, 41);
  flow.FlowSetpoint = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(store.Add(flow), std::invalid_argument);
  ASSERT_EQ(store.Size(), 1u);
  EXPECT_DOUBLE_EQ(store.Value(TChannel::Level, 0), 40);
  store.Add(At(1.0, 42));  // the same moment twice is kept: the log can hold it
  EXPECT_EQ(store.Size(), 2u);
}

TEST(RunStore, TwoHoursAtTwentyFiveRefreshesASecondStayWellUnderTwentyMegabytes) {
  TRunStore store;
  const std::size_t samples = 2 * 3600 * 25;
  for (std::size_t i = 0; i < samples; ++i) store.Add(At(i * Dt, 50));
  EXPECT_LT(store.MemoryBytes(), 20u * 1000 * 1000);
  EXPECT_DOUBLE_EQ(store.EndTime(), (samples - 1) * Dt);
}

TEST(RunStore, NearestSampleTakesTheCloserNeighbourAndTheEarlierOnATie) {
  TRunStore store;
  for (double t : {0.0, 0.04, 0.08, 0.2}) store.Add(At(t, t * 100));
  struct TCase {
    double t;
    std::size_t index;
  };
  for (const TCase& c : {TCase{-5, 0}, TCase{0.0, 0}, TCase{0.019, 0}, TCase{0.02, 0}, TCase{0.021, 1}, TCase{0.079, 2},
                         TCase{0.14, 2}, TCase{0.141, 3}, TCase{99, 3}}) {
    EXPECT_EQ(store.Nearest(c.t), c.index) << "t = " << c.t;
  }
  EXPECT_FALSE(TRunStore().Nearest(1.0));
}

// Each column's min and max against the raw samples of that column, for ranges that cut the run
// anywhere and column counts that do not divide it.
TEST(RunStore, EachColumnsMinAndMaxAreThoseOfItsRawSamples) {
  const TRunStore store = SpikyRun(20000);
  struct TCase {
    double t0, t1;
    int columns;
  };
  for (const TCase& c : {TCase{0, store.EndTime(), 1500}, TCase{13.37, 512.9, 777}, TCase{-10, 100, 61},
                         TCase{700, 900, 1}, TCase{store.EndTime() - 100, store.EndTime() + 50, 997}}) {
    const TDecimation d = store.Decimate(TChannel::Level, c.t0, c.t1, c.columns);
    ASSERT_TRUE(d.Columns);
    ASSERT_EQ(d.Spans.size(), static_cast<std::size_t>(c.columns));
    std::vector<TColumnSpan> raw(static_cast<std::size_t>(c.columns));
    std::size_t seen = 0;
    for (std::size_t i = 0; i < store.Size(); ++i) {
      const double t = store.Time(i);
      if (t < c.t0 || t > c.t1) continue;
      ++seen;
      const auto col =
          static_cast<std::size_t>(std::min<double>(c.columns - 1, std::floor((t - c.t0) * c.columns / (c.t1 - c.t0))));
      TColumnSpan& span = raw[col];
      const double v = store.Value(TChannel::Level, i);
      span.Min = span.Count ? std::min(span.Min, v) : v;
      span.Max = span.Count ? std::max(span.Max, v) : v;
      ++span.Count;
    }
    std::size_t counted = 0;
    for (std::size_t col = 0; col < raw.size(); ++col) {
      EXPECT_EQ(d.Spans[col].Count, raw[col].Count) << "column " << col;
      if (!raw[col].Count) continue;
      EXPECT_EQ(d.Spans[col].Min, raw[col].Min) << "column " << col;
      EXPECT_EQ(d.Spans[col].Max, raw[col].Max) << "column " << col;
      counted += d.Spans[col].Count;
    }
    EXPECT_EQ(counted, seen);
  }
}

TEST(RunStore, ASingleSampleSpikeSurvivesTheWholeRunInFewColumns) {
  const TRunStore store = SpikyRun(180000);
  const TDecimation d = store.Decimate(TChannel::Level, 0, store.EndTime(), 300);
  double top = 0, bottom = 100;
  for (const TColumnSpan& span : d.Spans) {
    top = std::max(top, span.Max);
    bottom = std::min(bottom, span.Min);
  }
  EXPECT_DOUBLE_EQ(top, 99.9);
  EXPECT_DOUBLE_EQ(bottom, 0.3);
}

TEST(RunStore, AFewSamplesAreDrawnAsTheyAreWithOneNeighbourEachSide) {
  TRunStore store;
  for (int i = 0; i < 100; ++i) store.Add(At(i * Dt, i));
  const TDecimation d = store.Decimate(TChannel::Level, 1.0, 2.0, 800);
  EXPECT_FALSE(d.Columns);
  EXPECT_EQ(d.First, 24u);  // 0.96, the one before 1.00
  EXPECT_EQ(d.Last, 52u);   // up to 2.04, the one after 2.00
  EXPECT_TRUE(store.Decimate(TChannel::Level, 2.0, 2.0, 800).Spans.empty());
  EXPECT_TRUE(store.Decimate(TChannel::Level, 0, 2.0, 0).Spans.empty());
}

void ExpectSameDecimation(const TDecimation& kept, const TDecimation& made, const std::string& where) {
  EXPECT_EQ(kept.First, made.First) << where;
  EXPECT_EQ(kept.Last, made.Last) << where;
  EXPECT_EQ(kept.InFirst, made.InFirst) << where;
  EXPECT_EQ(kept.InLast, made.InLast) << where;
  EXPECT_EQ(kept.Samples, made.Samples) << where;
  ASSERT_EQ(kept.Columns, made.Columns) << where;
  ASSERT_EQ(kept.Spans.size(), made.Spans.size()) << where;
  for (std::size_t c = 0; c < made.Spans.size(); ++c) {
    ASSERT_EQ(kept.Spans[c].Count, made.Spans[c].Count) << where << ", column " << c;
    if (!made.Spans[c].Count) continue;
    ASSERT_EQ(kept.Spans[c].Min, made.Spans[c].Min) << where << ", column " << c;
    ASSERT_EQ(kept.Spans[c].Max, made.Spans[c].Max) << where << ", column " << c;
  }
}

// A live run's columns kept as it grows, a few refreshes at a time or many at once, are those made
// from the whole run each time: for a range the run fills (and passes two samples a column
// half-way), one it starts inside, one it ends before, one reached only at the end.
TEST(RunStore, ColumnsKeptAsTheRunGrowsAreThoseMadeFromTheWholeRun) {
  const TRunStore whole = SpikyRun(30000);
  struct TCase {
    double t0, t1;
    int columns;
  };
  for (const TCase& c :
       {TCase{0, 1200, 846}, TCase{100, 700, 333}, TCase{0, 300, 1000}, TCase{1100, 1300, 50}, TCase{0, 60, 846}}) {
    TRunStore store;
    TDecimation kept = store.Decimate(TChannel::Level, c.t0, c.t1, c.columns);
    std::size_t step = 1;
    while (store.Size() < whole.Size()) {
      const std::size_t until = std::min(whole.Size(), store.Size() + step);
      while (store.Size() < until) store.Add(whole.Sample(store.Size()));
      step = step % 97 + 19;  // 1, 20, 39, ... and back: one refresh, a ×20 wake-up, a stall
      store.Extend(kept, TChannel::Level, c.t0, c.t1, c.columns);
      ASSERT_NO_FATAL_FAILURE(ExpectSameDecimation(kept, store.Decimate(TChannel::Level, c.t0, c.t1, c.columns),
                                                   "range " + std::to_string(c.t0) + " to " + std::to_string(c.t1) +
                                                       ", " + std::to_string(store.Size()) + " samples"));
    }
  }
}

TEST(RunStore, ClockOfTheReadoutWrapsAtMidnight) {
  EXPECT_EQ(FormatClock(0), "00:00:00.000");
  EXPECT_EQ(FormatClock(((14 * 60 + 5) * 60 + 10) * 1000LL + 123), "14:05:10.123");
  EXPECT_EQ(FormatClock(86'400'000LL + 1), "00:00:00.001");
}

}  // namespace
}  // namespace vasorel
