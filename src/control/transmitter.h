#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vasorel {

// The longest transport delay of the level transmitter, s.
inline constexpr double MaxTransportDelay = 10;

// The level transmitter's dead time: it reports each measurement `delay` cycles late. Step only;
// allocates nothing.
class TTransmitter {
 public:
  // A new run: the transmitter has reported its first reading all along.
  void Clear();
  // The reading of `delay` cycles ago, this cycle's `measured` taken in.
  double Report(double measured, std::uint32_t delay);

  // Room for the longest delay at the fastest cycle rate (255 Hz), plus the newest reading.
  static constexpr std::size_t LineSize = static_cast<std::size_t>(MaxTransportDelay) * 255 + 1;

 private:
  std::array<double, LineSize> FLine{};
  std::size_t FHead = 0;    // slot of the newest reading
  std::size_t FFilled = 0;  // readings held
};

}  // namespace vasorel
