#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace vasorel {

// One sample of the X-Y diagnostic plot: the controller's output against the driven valve's stem,
// both in %.
struct TValveSample {
  double Output = 0;
  double Stem = 0;
};

// The last samples of one valve, oldest first, in a ring sized once: Push never allocates, so the
// step or the refresh can feed it every cycle. Not synchronised.
class TValveTrace {
 public:
  explicit TValveTrace(std::size_t capacity);
  void Push(double output, double stem);
  void Clear();
  std::size_t Size() const { return FSize; }
  std::size_t Capacity() const { return FSamples.size(); }
  // Sample `index`, 0 the oldest kept.
  const TValveSample& operator[](std::size_t index) const;

 private:
  std::vector<TValveSample> FSamples;
  std::size_t FNext = 0;
  std::size_t FSize = 0;
};

// Movements smaller than this (% of span) turn neither the stem nor the output around.
inline constexpr double DefaultReversalBand = 0.2;

// The readout of the X-Y plot over a trace.
struct TValveDiagnosis {
  std::size_t Samples = 0;
  double Travel = 0;        // sum of |stem change|, % of span
  int StemReversals = 0;    // turns of the stem by more than the band
  int OutputReversals = 0;  // turns of the controller's output by more than the band
  double OutputMin = 0, OutputMax = 0;
  double StemMin = 0, StemMax = 0;
  // The stem's stick-slip seen in the loop: after each reversal of the stem that it stood still
  // for (three sample intervals or more) while the output travelled more than the band, that
  // travel (apparent S) and the jump the stem then made (apparent J), medians over the reversals
  // seen; empty with fewer than two. Sampling slower than the control step adds at most the
  // output's travel between two samples to each. Noise on the output hides part of the band: with
  // 1 point of noise (peak to peak) on the reading of a PI loop with Kp 2, S = 5 reads about 4.6
  // and an ideal valve reads none; at 2 points an ideal valve's stroke ramp, chasing the noise,
  // starts to read as a small S.
  int StickSlips = 0;
  std::optional<double> ApparentS;
  std::optional<double> ApparentJ;
};

// The readout over the trace's newest `count` samples (all of them when count is 0 or larger than
// the trace). Allocates nothing.
TValveDiagnosis DiagnoseValve(const TValveTrace& trace, std::size_t count = 0,
                              double reversalBand = DefaultReversalBand);

}  // namespace vasorel
