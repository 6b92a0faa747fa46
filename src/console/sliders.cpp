#include "console/mainform.h"

// The operator sliders: setpoint, process valves, noise and disturbance valves.

namespace vasorel {

void TMainForm::SPTrackChange() {
  // The operator sliders fill this in.
}

void TMainForm::ChargeTrackChange() {
  // The operator sliders fill this in.
}

void TMainForm::DischargeTrackChange() {
  // The operator sliders fill this in.
}

void TMainForm::DisturbNoiseTrackChange() {
  // The operator sliders fill this in.
}

void TMainForm::DisturbChargeTrackChange() {
  // The operator sliders fill this in.
}

void TMainForm::DisturbDischargeTrackChange() {
  // The operator sliders fill this in.
}

void TMainForm::ActChargeRadioClick() {
  // The diagram follows at once; the control step follows at the next refresh of a run.
  DrawPipeBackground();
  ShowPipeBackground();
}

}  // namespace vasorel
