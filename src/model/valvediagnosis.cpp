#include "model/valvediagnosis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vasorel {

TValveTrace::TValveTrace(std::size_t capacity) : FSamples(std::max<std::size_t>(capacity, 1)) {}

void TValveTrace::Push(double output, double stem) {
  FSamples[FNext] = TValveSample{output, stem};
  FNext = (FNext + 1) % FSamples.size();
  if (FSize < FSamples.size()) ++FSize;
}

void TValveTrace::Clear() {
  FNext = 0;
  FSize = 0;
}

const TValveSample& TValveTrace::operator[](std::size_t index) const {
  const std::size_t oldest = (FNext + FSamples.size() - FSize) % FSamples.size();
  return FSamples[(oldest + index) % FSamples.size()];
}

namespace {

// A stem that moved less than this between two samples stood still: a stuck stem repeats its value.
constexpr double StillStem = 1e-9;
// A stick lasts at least this many sample intervals; a stroke ramp chasing a noisy output can come
// back to the very same opening one sample later, which is no stick.
constexpr int MinStillIntervals = 3;

// Counts the turns of a signal that go back by more than `band` from its last extreme.
class TReversalCounter {
 public:
  explicit TReversalCounter(double band) : FBand(band) {}
  void Add(double value) {
    if (!FStarted) {
      FStarted = true;
      FLow = FHigh = FExtreme = value;
      return;
    }
    if (FDirection == 0) {
      FLow = std::min(FLow, value);
      FHigh = std::max(FHigh, value);
      if (value - FLow > FBand) {
        FDirection = 1;
        FExtreme = value;
      } else if (FHigh - value > FBand) {
        FDirection = -1;
        FExtreme = value;
      }
    } else if (FDirection * (value - FExtreme) > 0) {
      FExtreme = value;
    } else if (FDirection * (FExtreme - value) > FBand) {
      ++FReversals;
      FDirection = -FDirection;
      FExtreme = value;
    }
  }
  int Reversals() const { return FReversals; }

 private:
  double FBand;
  bool FStarted = false;
  int FDirection = 0;
  double FLow = 0, FHigh = 0, FExtreme = 0;
  int FReversals = 0;
};

// The newest stick-slips kept for the medians.
constexpr std::size_t MaxStickSlips = 64;

double Median(std::array<double, MaxStickSlips>& values, std::size_t count) {
  auto* begin = values.data();
  auto* middle = begin + count / 2;
  std::nth_element(begin, middle, begin + count);
  if (count % 2 == 1) return *middle;
  const double upper = *middle;
  const double lower = *std::max_element(begin, middle);
  return (lower + upper) / 2;
}

int Sign(double value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

}  // namespace

TValveDiagnosis DiagnoseValve(const TValveTrace& trace, std::size_t count, double reversalBand) {
  TValveDiagnosis diagnosis;
  const std::size_t size = trace.Size();
  if (count == 0 || count > size) count = size;
  diagnosis.Samples = count;
  if (count == 0) return diagnosis;
  const std::size_t first = size - count;

  TReversalCounter stemTurns(reversalBand);
  TReversalCounter outputTurns(reversalBand);
  std::array<double, MaxStickSlips> slipS{};
  std::array<double, MaxStickSlips> slipJ{};
  std::size_t slips = 0;  // all seen; the newest MaxStickSlips are kept

  const TValveSample& start = trace[first];
  diagnosis.OutputMin = diagnosis.OutputMax = start.Output;
  diagnosis.StemMin = diagnosis.StemMax = start.Stem;
  stemTurns.Add(start.Stem);
  outputTurns.Add(start.Output);

  int stemDirection = 0;  // of the stem's last move
  bool stuck = false;
  int stillIntervals = 0;
  double stuckStem = 0;
  double turnOutput = 0;  // the output's extreme in the stem's last direction while it is stuck
  for (std::size_t i = first + 1; i < size; ++i) {
    const TValveSample& previous = trace[i - 1];
    const TValveSample& sample = trace[i];
    diagnosis.OutputMin = std::min(diagnosis.OutputMin, sample.Output);
    diagnosis.OutputMax = std::max(diagnosis.OutputMax, sample.Output);
    diagnosis.StemMin = std::min(diagnosis.StemMin, sample.Stem);
    diagnosis.StemMax = std::max(diagnosis.StemMax, sample.Stem);
    stemTurns.Add(sample.Stem);
    outputTurns.Add(sample.Output);

    const double move = sample.Stem - previous.Stem;
    if (std::isfinite(move)) diagnosis.Travel += std::abs(move);
    if (!(std::abs(move) > StillStem)) {
      if (!stuck) {
        stuck = true;
        stillIntervals = 0;
        stuckStem = previous.Stem;
        turnOutput = previous.Output;
      }
      ++stillIntervals;
      if (stemDirection * (sample.Output - turnOutput) > 0) turnOutput = sample.Output;
      continue;
    }
    const int direction = Sign(move);
    if (stuck && stillIntervals >= MinStillIntervals && stemDirection != 0 && direction != stemDirection) {
      const double held = std::abs(sample.Output - turnOutput);
      if (held > reversalBand) {
        slipS[slips % MaxStickSlips] = held;
        slipJ[slips % MaxStickSlips] = std::abs(sample.Stem - stuckStem);
        ++slips;
      }
    }
    stuck = false;
    stemDirection = direction;
  }

  diagnosis.StemReversals = stemTurns.Reversals();
  diagnosis.OutputReversals = outputTurns.Reversals();
  diagnosis.StickSlips = static_cast<int>(slips);
  if (slips >= 2) {
    const std::size_t kept = std::min(slips, MaxStickSlips);
    diagnosis.ApparentS = Median(slipS, kept);
    diagnosis.ApparentJ = Median(slipJ, kept);
  }
  return diagnosis;
}

}  // namespace vasorel
