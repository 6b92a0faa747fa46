#pragma once

#include "model/tanque.h"

namespace vasorel::test {

// Fills the tank to `level` % at once through a fully open inlet that moves without delay, then
// shuts it again; the inlet's stroke time is left as it was.
inline void FillTank(TTank& tank, double level) {
  const double stroke = tank.V1Speed();
  tank.SetV1Speed(0);
  tank.SetCharge(100);
  while (tank.PercLoad() < level) tank.Update();
  tank.SetCharge(0);
  tank.Update();
  tank.SetV1Speed(stroke);
}

}  // namespace vasorel::test
