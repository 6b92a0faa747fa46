#include "control/relaylaw.h"

#include <algorithm>

namespace vasorel {

double RelaySwing(double d, double u0) { return std::max(0.0, std::min({d, u0, 100 - u0})); }

TRelayRefusal CheckRelayStart(double d, double u0, double output) {
  if (!(output > 0 && output < 100) || !(u0 > 0 && u0 < 100)) return TRelayRefusal::Saturated;
  if (!(RelaySwing(d, u0) >= MinRelaySwing)) return TRelayRefusal::NoRoom;
  return TRelayRefusal::None;
}

void TRelayLaw::Start(double u0, double d, double h, double direction, double error) {
  *this = TRelayLaw();
  FActive = true;
  FU0 = u0;
  FD = d;
  FH = h;
  FDirection = direction < 0 ? -1 : 1;
  // The first half cycle pushes the level toward the setpoint.
  FHigh = error >= 0;
}

double TRelayLaw::Step(double error, double measured, double actualLevel, double dt) {
  if (!FActive) return FU0;
  // Counted in steps, so 120 s of 10 ms steps are exactly 12 000 of them.
  FErrors[FSteps % FErrors.size()] = error;
  FElapsed = static_cast<double>(++FSteps) * dt;
  if (actualLevel < RelayLowLevel || actualLevel > RelayHighLevel) {
    End(TRelayEnd::LevelOut);
    return FU0;
  }
  if (FElapsed > RelayTimeLimit) {
    End(TRelayEnd::Timeout);
    return FU0;
  }

  if (!FHigh && error > FH) {
    FHigh = true;
    if (FRisen) {
      FCycles[FCycleCount % KeptCycles] = {FElapsed - FLastRise, FHighest, FLowest};
      ++FCycleCount;
    }
    FRisen = true;
    FLastRise = FElapsed;
    FHighest = measured;
    FLowest = measured;
  } else if (FHigh && error < -FH) {
    FHigh = false;
  }
  FHighest = std::max(FHighest, measured);
  FLowest = std::min(FLowest, measured);

  const double u = FU0 + FDirection * (FHigh ? FD : -FD);
  return std::clamp(u, 0.0, 100.0);
}

void TRelayLaw::End(TRelayEnd reason) {
  if (!FActive) return;
  FActive = false;
  FEnd = reason;
}

void TRelayLaw::Discard() {
  FCycleCount = 0;
  FRisen = false;
}

double TRelayLaw::ErrorSlope(double dt) const {
  if (FSteps < 2 || !(dt > 0)) return 0;
  const std::size_t span = std::min<std::size_t>(FSteps - 1, SlopeSteps);
  const std::size_t size = FErrors.size();
  const double newest = FErrors[(FSteps - 1) % size];
  const double oldest = FErrors[(FSteps - 1 - span) % size];
  return (newest - oldest) / (static_cast<double>(span) * dt);
}

std::array<TRelayCycle, TRelayLaw::KeptCycles> TRelayLaw::NewestCycles(std::size_t& count) const {
  std::array<TRelayCycle, KeptCycles> cycles{};
  count = std::min<std::size_t>(FCycleCount, KeptCycles);
  const std::size_t first = FCycleCount - count;
  for (std::size_t i = 0; i < count; ++i) cycles[i] = FCycles[(first + i) % KeptCycles];
  return cycles;
}

}  // namespace vasorel
