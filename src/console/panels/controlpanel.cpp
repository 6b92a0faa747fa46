#include "console/panels/controlpanel.h"

#include "console/views/pipeview.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/palette.h"
#include "console/widgets/theme.h"
#include "control/stepmessage.h"
#include "model/globals.h"

namespace vasorel {

using namespace layout;

namespace {

// The three gauges, round and shaded on the theme's button face.
TCylinderGauge::TColors ControlGauge(QRgb fill, QRgb line) {
  return {QColor(fill), QColor(line), QColor(), QColor(ColorInk), true};
}

}  // namespace

int HalfPercentSteps(double percent) { return static_cast<int>(RoundHalfEven(2 * percent)); }

TControlPanel::TControlPanel(QWidget* window) : TPanel(window, ColorPanel) {
  setObjectName(QStringLiteral("ControlPanel"));
  setGeometry(7, 70, 230, 285);
  TitleStrip(this, QStringLiteral("C O N T R O L"), ColorStripControl);
  Caption(this, {10, 36, 50, 13}, QStringLiteral("Set Point"), Centre, TFace::Regular, ColorSetPoint);
  Caption(this, {71, 36, 50, 13}, QStringLiteral("Entrada"), Centre, TFace::Regular, ColorInput);
  Caption(this, {132, 36, 50, 13}, QStringLiteral("Salida"), Centre, TFace::Regular, ColorOutput);
  SpValBar =
      Named(Gauge(this, {15, 55, 40, 200}, ControlGauge(ColorGaugeSetpoint, ColorGaugeSetpointLine)), "SpValBar");
  InValBar = Named(Gauge(this, {76, 55, 40, 200}, ControlGauge(ColorGaugeLevel, ColorGaugeLevelLine)), "InValBar");
  OuValBar = Named(Gauge(this, {137, 55, 40, 200}, ControlGauge(ColorGaugeOutput, ColorGaugeOutputLine)), "OuValBar");
  SpValLabel = Named(ValueLabel(this, {10, 261}), "SpValLabel");
  InValLabel = Named(ValueLabel(this, {71, 261}), "InValLabel");
  OuValLabel = Named(ValueLabel(this, {132, 261}), "OuValLabel");
  ShowTuningBt = Named(SpeedButton(this, {186, 55, 35, 22}, QStringLiteral("Sint.")), "ShowTuningBt");
  UpLed = Named(Led(this, {186, 125, 32, 17}, {30, 15}, ColorLampTrend), "UpLed");
  ZrLed = Named(Led(this, {186, 148, 32, 17}, {30, 15}, ColorLampSteady), "ZrLed");
  DwLed = Named(Led(this, {186, 171, 32, 17}, {30, 15}, ColorLampTrend), "DwLed");
  connect(ShowTuningBt, &QPushButton::clicked, this, &TControlPanel::tuningClicked);
}

void TControlPanel::ShowValues(double setpoint, double level, double output) {
  OuValBar->SetPosition(HalfPercentSteps(output));
  OuValLabel->setText(PercentText(output));
  SpValBar->SetPosition(HalfPercentSteps(setpoint));
  SpValLabel->setText(PercentText(setpoint));
  InValBar->SetPosition(HalfPercentSteps(level));
  InValLabel->setText(FAlarm == TTransmitterAlarm::Failed ? QStringLiteral("FALLO") : PercentText(level));
}

void TControlPanel::ShowTransmitterAlarm(TTransmitterAlarm alarm) {
  if (alarm == FAlarm) return;
  FAlarm = alarm;
  InValLabel->SetOwnColor(alarm == TTransmitterAlarm::None ? ColorInk : ColorPipeAlarm);
  const std::string_view text = TransmitterAlarmText(alarm);
  InValLabel->setToolTip(alarm == TTransmitterAlarm::None
                             ? QString()
                             : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())) +
                                   QStringLiteral(": la medida del nivel no es fiable."));
}

void TControlPanel::TakeTrendCode(std::int32_t code) {
  if (code != TrendRising && code != TrendSteady && code != TrendFalling) return;
  UpLed->SetLedOnDeferred(code == TrendRising);
  ZrLed->SetLedOnDeferred(code == TrendSteady);
  DwLed->SetLedOnDeferred(code == TrendFalling);
}

void TControlPanel::FlushLamps() {
  for (TLedLamp* led : {UpLed, ZrLed, DwLed}) led->FlushRepaint();
}

void TControlPanel::ShowIdle() {
  ShowTransmitterAlarm(TTransmitterAlarm::None);
  ShowValues(0, 0, 0);
  for (TLedLamp* led : {UpLed, ZrLed, DwLed}) led->SetLedOn(false);
}

}  // namespace vasorel
