#pragma once

#include <memory>

#include "control/controlloop.h"
#include "control/tuningrules.h"
#include "model/capacitor.h"
#include "model/globals.h"
#include "model/plant.h"
#include "model/tanque.h"

// The run the console starts with at its first showing: default plant and tuning, the setpoint at
// 50 %, V1 driven, automatic; what the timing benchmarks run on the real timer.
inline void SetUpDefaultRun(vasorel::TControlLoop& loop) {
  vasorel::Randomize();
  loop.ClearState();
  loop.SetupCycle(loop.GetMinTimerPeriod());
  loop.SetpointTh = std::make_unique<vasorel::TCapac>();
  loop.SetpointTh->SetK(vasorel::DefaultSetpointLagK);
  loop.SetpointTh->SetLevel(50);
  loop.TankTh = std::make_unique<vasorel::TTank>();
  vasorel::ApplyPlant(*loop.TankTh, vasorel::DefaultPlant);
  const vasorel::TTuning& tuning = vasorel::DefaultTuning;
  loop.ApplyTuning(tuning.Kp, vasorel::DerivedKi(tuning.Kp, tuning.TI), vasorel::DerivedKd(tuning.Kp, tuning.TD),
                   tuning.TI, tuning.TD);
  loop.PublishActuator(true);
  loop.Auto = true;
}
