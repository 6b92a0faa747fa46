#pragma once

#include <array>
#include <cstddef>

namespace vasorel {

// The output's running mean spans this long, s: where a relay test swings around.
inline constexpr double OutputMeanWindow = 5;

// The running mean of the controller's output over the last OutputMeanWindow (the run's steps so
// far when fewer). Step only; allocates nothing.
class TOutputMean {
 public:
  explicit TOutputMean(double cycleRate);
  void Clear();
  void Add(double output);
  bool Empty() const { return FFilled == 0; }
  double Mean() const;  // 0 when empty

 private:
  // The window at the fastest cycle rate (255 Hz).
  static constexpr std::size_t RingSize = static_cast<std::size_t>(OutputMeanWindow) * 255;
  std::size_t FWindow;
  std::array<double, RingSize> FOutputs{};
  std::size_t FNext = 0;
  std::size_t FFilled = 0;
  double FSum = 0;
};

}  // namespace vasorel
