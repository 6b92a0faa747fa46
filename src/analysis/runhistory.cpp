#include "analysis/runhistory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vasorel {

namespace {

constexpr double ValueLimit = 327.67;  // the widest percent a hundredths' int16 holds

std::int16_t Hundredths(double percent) {
  return static_cast<std::int16_t>(std::lrint(std::clamp(percent, -ValueLimit, ValueLimit) * 100.0));
}

}  // namespace

void TRunStore::Add(const TRunSample& sample) {
  const std::array<double, ChannelCount> values{sample.Setpoint,   sample.Level,           sample.Output,
                                                sample.Valves[0],  sample.Valves[1],       sample.Valves[2],
                                                sample.Valves[3],  sample.FlowMeasurement, sample.FlowSetpoint,
                                                sample.FlowOutput, sample.Pressure};
  if (!std::isfinite(sample.Time) ||
      !std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) {
    throw std::invalid_argument("non-finite history sample");
  }
  const double ms = std::round(sample.Time * 1000.0);
  if (ms < 0 || ms > 2147483647.0) throw std::invalid_argument("history time out of range");
  const auto time = static_cast<std::int32_t>(ms);
  if (!FTimes.empty() && time < FTimes.back()) throw std::invalid_argument("history time goes back");
  FTimes.push_back(time);
  for (std::size_t c = 0; c < ChannelCount; ++c) FValues[c].push_back(Hundredths(values[c]));
}

void TRunStore::Clear() {
  FTimes.clear();
  for (auto& values : FValues) values.clear();
  Events.clear();
  StartClock.reset();
  StartDay.reset();
  HasValves = true;
  HasFlow = false;
}

void TRunStore::Reserve(std::size_t samples) {
  FTimes.reserve(samples);
  for (auto& values : FValues) values.reserve(samples);
}

TRunSample TRunStore::Sample(std::size_t i) const {
  TRunSample s;
  s.Time = Time(i);
  s.Setpoint = Value(TChannel::Setpoint, i);
  s.Level = Value(TChannel::Level, i);
  s.Output = Value(TChannel::Output, i);
  s.Valves = {Value(TChannel::V1, i), Value(TChannel::V2, i), Value(TChannel::V3, i), Value(TChannel::V4, i)};
  s.FlowMeasurement = Value(TChannel::FlowMeasurement, i);
  s.FlowSetpoint = Value(TChannel::FlowSetpoint, i);
  s.FlowOutput = Value(TChannel::FlowOutput, i);
  s.Pressure = Value(TChannel::Pressure, i);
  return s;
}

TRunSample RunSampleOf(const TStepSnapshot& snapshot, std::uint64_t firstStep) {
  TRunSample sample;
  // Seconds since the run's first refresh, as the evaluation counts its events.
  sample.Time = static_cast<double>(snapshot.Step - firstStep) / snapshot.Cycle.Rate;
  sample.Setpoint = snapshot.SpVal;
  sample.Level = snapshot.InVal;
  sample.Output = snapshot.OuVal;
  sample.Valves = snapshot.Tank.Openings;
  sample.FlowMeasurement = snapshot.Flow.Measurement;
  sample.FlowSetpoint = snapshot.Flow.Setpoint;
  sample.FlowOutput = snapshot.Flow.Output;
  sample.Pressure = snapshot.Tank.SupplyPressure;
  return sample;
}

std::size_t TRunStore::MemoryBytes() const {
  std::size_t bytes = FTimes.capacity() * sizeof(std::int32_t);
  for (const auto& values : FValues) bytes += values.capacity() * sizeof(std::int16_t);
  return bytes + Events.capacity() * sizeof(TRunEvent);
}

std::size_t TRunStore::LowerBound(double t) const {
  const double ms = std::ceil(t * 1000.0 - 1e-6);
  if (ms <= 0) return 0;
  if (ms > 2147483647.0) return FTimes.size();
  return static_cast<std::size_t>(std::lower_bound(FTimes.begin(), FTimes.end(), static_cast<std::int32_t>(ms)) -
                                  FTimes.begin());
}

std::optional<std::size_t> TRunStore::Nearest(double t) const {
  if (FTimes.empty()) return std::nullopt;
  const std::size_t after = LowerBound(t);
  if (after == 0) return 0;
  if (after == FTimes.size()) return after - 1;
  // In ms, with a tolerance, so a pointer halfway reads the earlier sample whatever the rounding.
  const double ms = t * 1000.0;
  const double before = ms - FTimes[after - 1];
  const double past = FTimes[after] - ms;
  return past < before - 1e-6 ? after : after - 1;
}

TDecimation TRunStore::Decimate(TChannel channel, double t0, double t1, int columns) const {
  TDecimation result;
  result.Samples = FTimes.size();
  if (columns < 1 || !(t1 > t0) || FTimes.empty()) return result;
  const std::size_t inFirst = LowerBound(t0);
  std::size_t inLast = LowerBound(t1);
  while (inLast < FTimes.size() && Time(inLast) <= t1) ++inLast;  // t1 itself is inside
  result.First = inFirst > 0 ? inFirst - 1 : 0;
  result.Last = std::min(inLast + 1, FTimes.size());
  result.InFirst = inFirst;
  result.InLast = inLast;
  const std::size_t inside = inLast - inFirst;
  if (inside <= 2 * static_cast<std::size_t>(columns)) return result;

  result.Columns = true;
  result.Spans.assign(static_cast<std::size_t>(columns), {});
  const std::vector<std::int16_t>& values = FValues[Index(channel)];
  const double perSecond = columns / (t1 - t0);
  // Walk column by column: the boundary of each column is found once, the values read in order.
  std::size_t i = inFirst;
  for (int c = 0; c < columns && i < inLast; ++c) {
    const bool lastColumn = c == columns - 1;
    std::size_t end = inLast;
    if (!lastColumn) {
      // Samples while their column is c: time < t0 + (c+1)/perSecond, computed as the column index.
      end = i;
      while (end < inLast && static_cast<int>((Time(end) - t0) * perSecond) <= c) ++end;
    }
    if (end == i) continue;
    const auto [lo, hi] = std::minmax_element(values.begin() + static_cast<std::ptrdiff_t>(i),
                                              values.begin() + static_cast<std::ptrdiff_t>(end));
    TColumnSpan& span = result.Spans[static_cast<std::size_t>(c)];
    span.Count = static_cast<std::uint32_t>(end - i);
    span.Min = *lo / 100.0;
    span.Max = *hi / 100.0;
    i = end;
  }
  return result;
}

std::size_t TRunStore::ColumnOf(std::size_t i, double t0, double t1, int columns) const {
  // Times only grow, and so does this index: a walk column by column (Decimate's) puts each
  // sample in the column this names.
  const int column = static_cast<int>((Time(i) - t0) * (columns / (t1 - t0)));
  return static_cast<std::size_t>(std::clamp(column, 0, columns - 1));
}

void TRunStore::Extend(TDecimation& d, TChannel channel, double t0, double t1, int columns) const {
  const std::size_t size = FTimes.size();
  if (d.Samples == size) return;
  // Made from another store or with nothing inside yet: made again, from the range's samples.
  if (d.Samples > size || d.Samples == 0 || columns < 1 || !(t1 > t0) || d.InFirst == d.InLast) {
    d = Decimate(channel, t0, t1, columns);
    return;
  }
  const std::size_t before = d.Samples;
  d.Samples = size;
  // The range ended before the newest sample: only the neighbour past its end may be new.
  if (d.InLast < before) {
    d.Last = std::min(d.InLast + 1, size);
    return;
  }
  std::size_t inLast = d.InLast;
  while (inLast < size && Time(inLast) <= t1) ++inLast;
  const std::size_t added = d.InLast;
  d.InLast = inLast;
  d.Last = std::min(inLast + 1, size);
  if (inLast - d.InFirst <= 2 * static_cast<std::size_t>(columns)) return;
  if (!d.Columns) {
    d = Decimate(channel, t0, t1, columns);
    return;
  }
  const std::vector<std::int16_t>& values = FValues[Index(channel)];
  for (std::size_t i = added; i < inLast; ++i) {
    TColumnSpan& span = d.Spans[ColumnOf(i, t0, t1, columns)];
    const double value = values[i] / 100.0;
    if (span.Count == 0) {
      span.Min = span.Max = value;
    } else {
      span.Min = std::min(span.Min, value);
      span.Max = std::max(span.Max, value);
    }
    ++span.Count;
  }
}

std::vector<TRunEvent> RunEventsOf(const std::vector<TEvent>& events) {
  std::vector<TRunEvent> marks;
  marks.reserve(events.size());
  for (const TEvent& event : events) {
    marks.push_back({event.Number, event.Start, std::string(EventKindName(event.Kind)), event.From, event.To,
                     std::string(LoopName(event.Loop))});
  }
  return marks;
}

std::string FormatClock(std::int64_t msOfDay) {
  constexpr std::int64_t Day = 86'400'000;
  std::int64_t ms = ((msOfDay % Day) + Day) % Day;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3'600'000),
                static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
  return text;
}

}  // namespace vasorel
