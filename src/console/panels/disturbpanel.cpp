#include "console/panels/disturbpanel.h"

#include "console/support.h"
#include "console/views/pipeview.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"

namespace vasorel {

using namespace layout;

TDisturbPanel::TDisturbPanel(QWidget* window) : TPanel(window, ColorPanel) {
  setObjectName(QStringLiteral("DisturbPanel"));
  setGeometry(7, 361, 190, 300);
  TitleStrip(this, QStringLiteral("P E R T U R B A C I O N E S"), ColorStripDisturb);
  Caption(this, {10, 31, 50, 13}, QStringLiteral("Ruido"), Centre, TFace::Regular, ColorDisturbance);
  Caption(this, {10, 47, 50, 13}, QStringLiteral("N"), Centre, TFace::Bold, ColorDisturbance);
  DisturbNoiseTrack = Named(TrackBar(this, {15, 60}, NoiseDivisor), "DisturbNoiseTrack");
  DisturbNoiseLabel = Named(ValueLabel(this, {10, 277}), "DisturbNoiseLabel");
  Bevel(this, {64, 31, 2, 265});
  Caption(this, {70, 31, 50, 13}, QStringLiteral("Carga"), Centre, TFace::Regular, ColorDisturbance);
  Caption(this, {70, 47, 50, 13}, QStringLiteral("V3"), Centre, TFace::Bold, ColorDisturbance);
  DisturbChargeTrack = Named(TrackBar(this, {75, 60}, DisturbDivisor), "DisturbChargeTrack");
  DisturbChargeLabel = Named(ValueLabel(this, {70, 277}), "DisturbChargeLabel");
  Bevel(this, {124, 31, 2, 265});
  Caption(this, {130, 31, 50, 13}, QStringLiteral("Descarga"), Centre, TFace::Regular, ColorDisturbance);
  Caption(this, {130, 47, 50, 13}, QStringLiteral("V4"), Centre, TFace::Bold, ColorDisturbance);
  DisturbDischargeTrack = Named(TrackBar(this, {135, 60}, DisturbDivisor), "DisturbDischargeTrack");
  DisturbDischargeLabel = Named(ValueLabel(this, {130, 277}), "DisturbDischargeLabel");

  new TSliderEntry(DisturbNoiseTrack, DisturbNoiseLabel, QStringLiteral("El ruido N"), QString());
  new TSliderEntry(DisturbChargeTrack, DisturbChargeLabel, QStringLiteral("La válvula V3"));
  new TSliderEntry(DisturbDischargeTrack, DisturbDischargeLabel, QStringLiteral("La válvula V4"));

  BindHandler(DisturbNoiseTrack, &QSlider::valueChanged, this, &TDisturbPanel::DisturbNoiseTrackChange);
  BindHandler(DisturbChargeTrack, &QSlider::valueChanged, this, &TDisturbPanel::DisturbChargeTrackChange);
  BindHandler(DisturbDischargeTrack, &QSlider::valueChanged, this, &TDisturbPanel::DisturbDischargeTrackChange);
}

void TDisturbPanel::ShowZeroValues() {
  DisturbNoiseLabel->setText(NoiseText(0));
  DisturbChargeLabel->setText(PercentText(0));
  DisturbDischargeLabel->setText(PercentText(0));
}

void TDisturbPanel::ShowDemands(double noise, double disturbCharge, double disturbDischarge) {
  DisturbNoiseTrack->ShowAmount(noise);
  DisturbNoiseLabel->setText(NoiseText(noise));
  DisturbChargeTrack->ShowAmount(disturbCharge);
  DisturbChargeLabel->setText(PercentText(disturbCharge));
  DisturbDischargeTrack->ShowAmount(disturbDischarge);
  DisturbDischargeLabel->setText(PercentText(disturbDischarge));
}

void TDisturbPanel::LockForExercise(bool locked) {
  for (TTrackBar* track : {DisturbNoiseTrack, DisturbChargeTrack, DisturbDischargeTrack}) {
    track->setEnabled(!locked);
    track->setToolTip(locked ? ExerciseLockHint() : QString());
  }
}

// Only the operator's own moves reach the process: the label first, then the value.
void TDisturbPanel::DisturbNoiseTrackChange() {
  if (!DisturbNoiseTrack->hasFocus()) return;
  DisturbNoiseLabel->setText(NoiseText(DisturbNoiseTrack->Amount()));
  emit noiseMoved(DisturbNoiseTrack->Amount());
}

void TDisturbPanel::DisturbChargeTrackChange() {
  if (!DisturbChargeTrack->hasFocus()) return;
  DisturbChargeLabel->setText(PercentText(DisturbChargeTrack->Amount()));
  emit disturbChargeMoved(DisturbChargeTrack->Amount());
}

void TDisturbPanel::DisturbDischargeTrackChange() {
  if (!DisturbDischargeTrack->hasFocus()) return;
  DisturbDischargeLabel->setText(PercentText(DisturbDischargeTrack->Amount()));
  emit disturbDischargeMoved(DisturbDischargeTrack->Amount());
}

}  // namespace vasorel
