#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "model/valvediagnosis.h"

namespace vasorel {

// One display refresh of a run, as the figures of a whole stretch take it.
struct TCycleSample {
  std::uint64_t Step = 0;  // the refresh's step in its run
  double Level = 0;        // the tank's actual level, %
  double Output = 0;       // the driven valve's demand: the controller's output in automatic, %
  double Stem = 0;         // the driven valve's stem, %
};

// The figures of a loop that cycles, over a stretch of refreshes:
// - the level's and the output's amplitude: half their peak to peak, %;
// - the level's period: the mean time between its upward crossings of the middle of its range,
//   a crossing counted once the level has been a quarter of the amplitude (at least 0.01 points)
//   below the middle; undefined with fewer than two crossings (no whole cycle);
// - the X-Y readout of the driven valve (DiagnoseValve over the stretch's output and stem).
// Empty stretches leave everything undefined.
struct TCycleFigures {
  std::optional<double> LevelAmplitude;
  std::optional<double> LevelPeriod;  // s
  std::optional<double> OutputAmplitude;
  TValveDiagnosis Valve;
};

// The figures of `samples` taken every `samplePeriod` s (a refresh).
TCycleFigures CycleFigures(std::span<const TCycleSample> samples, double samplePeriod);

}  // namespace vasorel
