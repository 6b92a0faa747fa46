#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/evaluation.h"
#include "control/stepmessage.h"

namespace vasorel {

// The channels a run keeps for every display refresh, in percent: the level loop's, the valves',
// and the flow loop's (FT's reading, FC's setpoint and output, in % of the maximum flow) with the
// supply pressure (% of nominal).
enum class TChannel : std::uint8_t {
  Setpoint,
  Level,
  Output,
  V1,
  V2,
  V3,
  V4,
  FlowMeasurement,
  FlowSetpoint,
  FlowOutput,
  Pressure
};
inline constexpr std::size_t ChannelCount = 11;

// One refresh as the history keeps it.
struct TRunSample {
  double Time = 0;  // s since the run's first kept refresh
  double Setpoint = 0;
  double Level = 0;
  double Output = 0;
  std::array<double, 4> Valves{};  // V1..V4 openings
  double FlowMeasurement = 0;
  double FlowSetpoint = 0;
  double FlowOutput = 0;
  double Pressure = 100;
};

// A refresh's snapshot as the history keeps it, its time counted from the run's first kept step.
TRunSample RunSampleOf(const TStepSnapshot& snapshot, std::uint64_t firstStep);

// A moment of the run worth marking: an evaluation event.
struct TRunEvent {
  int Number = 0;
  double Time = 0;             // s of the run at the event's first refresh
  std::string Kind;            // "consigna", "carga", "automatico"
  double From = 0;             // r0, %
  double To = 0;               // r1, %
  std::string Loop = "nivel";  // "nivel" or "caudal"
};

// The min and max of one channel over the samples of one pixel column; Count 0: no sample there.
struct TColumnSpan {
  std::uint32_t Count = 0;
  double Min = 0;
  double Max = 0;
};

// The samples a time range drawn into `columns` pixel columns: the first and last index of the
// samples inside it (plus one neighbour each side, so a line leaves the edges), and, when the
// range holds more samples than two per column, each column's min and max.
struct TDecimation {
  std::size_t First = 0;  // index range [First, Last) of the samples drawn
  std::size_t Last = 0;
  bool Columns = false;            // true: Spans holds one entry per column; false: draw the samples
  std::vector<TColumnSpan> Spans;  // per column
  std::size_t InFirst = 0;         // index range [InFirst, InLast) of the samples inside the range
  std::size_t InLast = 0;
  std::size_t Samples = 0;  // the store's size it was made from
};

// Every refresh of one run, kept compactly: times in whole milliseconds, values in hundredths of a
// percent (the log's values have tenths; the live ones are drawn and read at tenths), 26 bytes a
// refresh, so two hours at 25 refreshes a second take about 4.7 MB. Times never go back: a sample
// earlier than the newest is refused. Pure data; the owner's thread only.
class TRunStore {
 public:
  // Adds a refresh. Throws std::invalid_argument for a non-finite value or a time before the
  // newest kept one (the store is unchanged).
  void Add(const TRunSample& sample);
  void Clear();
  void Reserve(std::size_t samples);

  std::size_t Size() const { return FTimes.size(); }
  bool Empty() const { return FTimes.empty(); }
  double Time(std::size_t i) const { return FTimes[i] / 1000.0; }
  double Value(TChannel channel, std::size_t i) const { return FValues[Index(channel)][i] / 100.0; }
  TRunSample Sample(std::size_t i) const;
  // Time of the first and newest sample; 0 when empty.
  double StartTime() const { return Empty() ? 0 : Time(0); }
  double EndTime() const { return Empty() ? 0 : Time(Size() - 1); }

  // Bytes the store holds (its buffers' capacity).
  std::size_t MemoryBytes() const;

  // The index of the sample nearest to time t (the earlier one on a tie); none when empty.
  std::optional<std::size_t> Nearest(double t) const;
  // First index whose time is at or after t.
  std::size_t LowerBound(double t) const;

  // The samples of [t0, t1] drawn into `columns` columns of equal width, column c covering
  // [t0 + c·w, t0 + (c+1)·w), the last one including t1. A sample belongs to the column its
  // time falls in, so a column's min and max are exactly those of its raw samples and no peak is
  // lost. Empty for columns < 1 or t1 <= t0.
  TDecimation Decimate(TChannel channel, double t0, double t1, int columns) const;
  // Brings d, made by Decimate (or by this) with the same arguments when the store held fewer
  // samples, up to the store as it is: the very result Decimate gives now, at the cost of the
  // samples added since; only when the range first holds more than two samples a column are its
  // spans made, from its own samples (at most two a column and the new ones).
  void Extend(TDecimation& d, TChannel channel, double t0, double t1, int columns) const;
  // The column of [t0, t1] drawn into `columns` columns that a sample inside it falls in.
  std::size_t ColumnOf(std::size_t i, double t0, double t1, int columns) const;

  // Events of the run, oldest first (the owner keeps them in step with the samples).
  std::vector<TRunEvent> Events;
  // Time of day of the run's time 0, ms after midnight, for the readout's clock; none: unknown.
  std::optional<std::int64_t> StartClock;
  // The date of the run's time 0, days since 1970-01-01 (local); none: unknown.
  std::optional<std::int64_t> StartDay;
  // False for a run read from a log, which holds no valve openings nor the flow loop's channels
  // (they read 0, the pressure 100).
  bool HasValves = true;
  // The flow loop drove V1 in some kept refresh (cascade or internal): its channels are drawn.
  bool HasFlow = false;

 private:
  static std::size_t Index(TChannel channel) { return static_cast<std::size_t>(channel); }

  std::vector<std::int32_t> FTimes;                             // ms
  std::array<std::vector<std::int16_t>, ChannelCount> FValues;  // hundredths of a percent
};

// The evaluator's events as the history marks them (their Start is already on the run's axis
// when the store's time 0 is the run's first refresh).
std::vector<TRunEvent> RunEventsOf(const std::vector<TEvent>& events);

// "hh:nn:ss.zzz" of a time of day in ms after midnight (taken modulo a day).
std::string FormatClock(std::int64_t msOfDay);

}  // namespace vasorel
