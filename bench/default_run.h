#pragma once

#include <memory>

#include "control/loopbuilder.h"
#include "control/tuningrules.h"
#include "model/globals.h"

// The run the console starts with at its first showing: default plant and tuning, the setpoint at
// 50 %, V1 driven, automatic; what the timing benchmarks run on the real timer. `loop` carries the
// benchmark's own sinks and hooks.
inline std::unique_ptr<vasorel::TControlLoop> DefaultRun(vasorel::TLoopBuilder loop) {
  vasorel::Randomize();
  std::unique_ptr<vasorel::TControlLoop> run = loop.Build();
  run->SetSetpoint(50);
  const vasorel::TTuning& tuning = vasorel::DefaultTuning;
  run->ApplyTuning({tuning.Kp, vasorel::DerivedKi(tuning.Kp, tuning.TI), vasorel::DerivedKd(tuning.Kp, tuning.TD),
                    tuning.TI, tuning.TD});
  run->SetDrivenValve(true);
  run->SetAutomatic(true);
  return run;
}
