#include "console/mainform.h"

// Handlers and window steps whose behaviour arrives with the parts of the console that own
// them. Each is bound to its control already; the comment names what fills it in.

namespace vasorel {

void TMainForm::WMSimStep(std::int32_t) {
  // The display refresh fills this in.
}

void TMainForm::StartBtClick() {
  // The run commands fill this in.
}

void TMainForm::AutoBtClick() {
  // The run commands fill this in.
}

void TMainForm::SpeedLabelClick() {
  // The trend graph fills this in.
}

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
  // The operator sliders fill this in (the P&ID diagram follows the actuator).
}

void TMainForm::SetTuningBtClick() {
  // The tuning panel fills this in.
}

void TMainForm::AutoKCheckClick() {
  // The tuning panel fills this in.
}

void TMainForm::ZnCalculateBtClick() {
  // The Ziegler-Nichols calculator fills this in.
}

void TMainForm::TkApplyBtClick() {
  // The plant definition panel fills this in.
}

void TMainForm::CreateDrawingSurfaces() {
  // The trend graph (background, canvases, sample lists) and the P&ID view fill this in.
}

void TMainForm::DrawBackgrounds() {
  // The P&ID view (its background) and the trend graph (the 30 s grid) fill this in.
}

void TMainForm::CreateLogList() {
  // The sample log fills this in.
}

void TMainForm::ShowGraphBackground() {
  // The trend graph fills this in: the bare grid on GraphPaint32.
}

void TMainForm::ShowPipeBackground() {
  // The P&ID view fills this in: the diagram on PipePaint32.
}

void TMainForm::FreeDrawingSurfaces() {
  // The trend graph, the P&ID view and the sample log fill this in, in their freeing order.
}

}  // namespace vasorel
