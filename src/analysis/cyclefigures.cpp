/*
 * Reduces a stretch of refreshes to the figures of a cycling loop. The extremes of level and
 * output give the two amplitudes. The level's midpoint and a quarter of its amplitude then become
 * the threshold and the arming band for its period, and the output and stem pairs go in time order
 * to the valve diagnosis.
 */
#include "analysis/cyclefigures.h"

#include <algorithm>
#include <cmath>

namespace vasorel {

namespace {

// The smallest hysteresis of a crossing: below it the level's own rounding would count.
constexpr double MinCrossingBand = 0.01;

// With a middle of 50 and 0.04 s refreshes, levels 49 at index 2 and 51 at index 3 cross at (2 +
// 1/2) × 0.04 = 0.1 s.
std::optional<double> Period(std::span<const TCycleSample> samples, double middle, double band, double samplePeriod) {
  bool armed = false;
  int crossings = 0;
  double first = 0, last = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const double before = samples[i - 1].Level;
    const double now = samples[i].Level;
    if (now < middle - band) armed = true;
    // The strict rise through the middle also keeps the interpolation below from dividing by zero.
    if (!armed || !(before < middle && now >= middle)) continue;
    // Where it crossed, between the two refreshes.
    const double at = (static_cast<double>(i - 1) + (middle - before) / (now - before)) * samplePeriod;
    if (crossings == 0) first = at;
    last = at;
    ++crossings;
    // Jitter around the middle cannot count again until the level dips below the band.
    armed = false;
  }
  if (crossings < 2) return std::nullopt;
  // Crossings at 1, 3 and 5 s bound two cycles: (5 - 1) / 2 = 2 s.
  return (last - first) / (crossings - 1);
}

}  // namespace

TCycleFigures CycleFigures(std::span<const TCycleSample> samples, double samplePeriod) {
  TCycleFigures figures;
  if (samples.empty()) return figures;
  const auto [lowLevel, highLevel] = std::minmax_element(
      samples.begin(), samples.end(), [](const TCycleSample& a, const TCycleSample& b) { return a.Level < b.Level; });
  const auto [lowOutput, highOutput] = std::minmax_element(
      samples.begin(), samples.end(), [](const TCycleSample& a, const TCycleSample& b) { return a.Output < b.Output; });
  const double amplitude = (highLevel->Level - lowLevel->Level) / 2;
  figures.LevelAmplitude = amplitude;
  figures.OutputAmplitude = (highOutput->Output - lowOutput->Output) / 2;
  const double middle = (highLevel->Level + lowLevel->Level) / 2;
  figures.LevelPeriod = Period(samples, middle, std::max(amplitude / 4, MinCrossingBand), samplePeriod);

  TValveTrace trace(samples.size());
  for (const TCycleSample& sample : samples) trace.Push(sample.Output, sample.Stem);
  figures.Valve = DiagnoseValve(trace);
  return figures;
}

}  // namespace vasorel
