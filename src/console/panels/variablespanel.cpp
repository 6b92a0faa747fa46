/*
 * Builds the setpoint and valve controls and keeps the operator's choices as plain values beside
 * the widgets. An operator's move runs through a slider handler, which stores the amount, updates
 * the label and emits a signal; a program's move sets the thumb, reads the amount back and then
 * announces it or only shows it. Keyboard focus tells the two apart in the handlers. During a run,
 * refreshes drive the gauges, the loop figures and, under automatic or outside control, the driven
 * valve's thumb. The exercise lock overrides the enabling that the automatic mode otherwise
 * decides.
 */
#include "console/panels/variablespanel.h"

#include <cmath>
#include <initializer_list>

#include "console/panels/controlpanel.h"
#include "console/support.h"
#include "console/views/pipeview.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"

namespace vasorel {

using namespace layout;

namespace {

// The valve gauges beside the V1 and V2 sliders: flat, on white.
TCylinderGauge::TColors ValveGauge() {
  return {QColor(ColorGaugeValve), QColor(ColorInk), QColor(ColorPaper), QColor(ColorLoopGrey), false};
}

}  // namespace

TVariablesPanel::TVariablesPanel(QWidget* window) : TPanel(window, ColorPanel) {
  setObjectName(QStringLiteral("VariablesPanel"));
  setGeometry(203, 361, 382, 300);
  TitleStrip(this, QStringLiteral("V A R I A B L E S"), ColorStripVariables);
  Caption(this, {15, 31, 50, 13}, QStringLiteral("Set Point"), Centre, TFace::Regular, ColorSetPoint);
  Caption(this, {15, 47, 50, 13}, QStringLiteral("SP"), Centre, TFace::Bold, ColorSetPoint);
  SPTrack = Named(TrackBar(this, {20, 60}, PercentDivisor), "SPTrack");
  SpVal2Label = Named(ValueLabel(this, {15, 277}), "SpVal2Label");
  Bevel(this, {74, 31, 2, 265});
  Caption(this, {90, 31, 50, 13}, QStringLiteral("Carga"), Centre, TFace::Regular, ColorManipulated);
  Caption(this, {90, 47, 50, 13}, QStringLiteral("V1"), Centre, TFace::Bold, ColorManipulated);
  ChargeTrack = Named(TrackBar(this, {89, 60}, PercentDivisor), "ChargeTrack");
  ChargeBar = Named(Gauge(this, {127, 67, 15, 205}, ValveGauge()), "ChargeBar");
  ChargeLabel = Named(ValueLabel(this, {90, 277}), "ChargeLabel");
  Bevel(this, {154, 31, 2, 265});
  Caption(this, {170, 31, 50, 13}, QStringLiteral("Descarga"), Centre, TFace::Regular, ColorManipulated);
  Caption(this, {170, 47, 50, 13}, QStringLiteral("V2"), Centre, TFace::Bold, ColorManipulated);
  DischargeTrack = Named(TrackBar(this, {169, 60}, PercentDivisor), "DischargeTrack");
  DischargeBar = Named(Gauge(this, {207, 67, 15, 205}, ValveGauge()), "DischargeBar");
  DischargeLabel = Named(ValueLabel(this, {170, 277}), "DischargeLabel");
  Bevel(this, {235, 31, 2, 265});
  Caption(this, {245, 31, 94, 13}, QStringLiteral("Caudal manipulado:"));
  // Starts checked to agree with FChargeDriven, which starts true. The toggled connection is made
  // further down, so it does not hear this initial state and could not correct a mismatch.
  ActChargeRadio = Named(RadioButton(this, {268, 52, 70, 17}, QStringLiteral("Carga"), true), "ActChargeRadio");
  ActDischargeRadio =
      Named(RadioButton(this, {268, 75, 70, 17}, QStringLiteral("Descarga"), false), "ActDischargeRadio");
  PlantBt = Named(SpeedButton(this, {253, 98, 100, 22}, QStringLiteral("Definición planta")), "PlantBt");
  // Two lines: Qt draws a carriage return as a blank, so only the line feed separates them.
  AutoBt = Named(SpeedButton(this, {253, 137, 70, 40}, QStringLiteral("ACTIVAR\nCONTROL"), true), "AutoBt");
  AutoBt->setFont(FaceFont(TFace::Bold));
  AutoLed = Named(Led(this, {329, 137, 24, 40}, {22, 38}, ColorLampAutomatic), "AutoLed");
  PeriodBt = Named(SpeedButton(this, {253, 195, 100, 22}, QStringLiteral("Medición período")), "PeriodBt");
  ResetBt = Named(SpeedButton(this, {253, 223, 100, 22}, QStringLiteral("Reinicio PID")), "ResetBt");
  Caption(this, {253, 260, 56, 13}, QStringLiteral("Frecuencia:"), Right, TFace::Regular, ColorLoopGrey);
  FrecUpdateLabel = Named(AutoSizeLabel(this, {315, 260}, 13, QString(), ColorLoopGrey), "FrecUpdateLabel");
  Caption(this, {249, 279, 60, 13}, QStringLiteral("Tiempo lazo:"), Right, TFace::Regular, ColorLoopGrey);
  ProcTimeLabel = Named(AutoSizeLabel(this, {315, 279}, 13, QString(), ColorLoopGrey), "ProcTimeLabel");

  // A value typed under a slider moves it in one change, as a step test or an exercise would.
  new TSliderEntry(SPTrack, SpVal2Label, QStringLiteral("La consigna SP"));
  new TSliderEntry(ChargeTrack, ChargeLabel, QStringLiteral("La válvula V1"));
  new TSliderEntry(DischargeTrack, DischargeLabel, QStringLiteral("La válvula V2"));

  BindHandler(SPTrack, &QSlider::valueChanged, this, &TVariablesPanel::SPTrackChange);
  BindHandler(ChargeTrack, &QSlider::valueChanged, this, &TVariablesPanel::ChargeTrackChange);
  BindHandler(DischargeTrack, &QSlider::valueChanged, this, &TVariablesPanel::DischargeTrackChange);
  // Both radio buttons change together; the announcement comes once per switch.
  connect(ActChargeRadio, &QRadioButton::toggled, this, [this](bool chargeDriven) {
    // Stored before the signal goes out, so a receiver that calls ChargeDriven() already reads the
    // new valve.
    FChargeDriven = chargeDriven;
    emit actuatorChanged(chargeDriven);
  });
  connect(PlantBt, &QPushButton::clicked, this, &TVariablesPanel::plantClicked);
  // The switch's state is kept at every change, the program's too; only a click announces it.
  connect(AutoBt, &QPushButton::toggled, this, [this](bool down) { FAutoDown = down; });
  // Qt emits toggled before clicked, so FAutoDown already holds the new state when autoClicked
  // reaches its receivers.
  connect(AutoBt, &QPushButton::clicked, this, &TVariablesPanel::autoClicked);
  connect(PeriodBt, &QPushButton::clicked, this, &TVariablesPanel::periodClicked);
  connect(ResetBt, &QPushButton::clicked, this, &TVariablesPanel::resetClicked);
}

// Only the operator's own moves reach the process: a focused slider is one the operator is working.
void TVariablesPanel::SPTrackChange() {
  if (!SPTrack->hasFocus()) return;
  TakeSetpoint();
  emit setpointMoved(FSetpoint);
  SpVal2Label->setText(PercentText(FSetpoint));
}

// The demand is stored before the signal, so ValveDemand(true) agrees with the announced value.
// Without focus nothing is stored either, which lets a refresh move this thumb and leave FCharge
// alone.
void TVariablesPanel::ChargeTrackChange() {
  if (!ChargeTrack->hasFocus()) return;
  TakeDemand(true);
  ChargeLabel->setText(PercentText(FCharge));
  emit chargeMoved(FCharge);
}

void TVariablesPanel::DischargeTrackChange() {
  if (!DischargeTrack->hasFocus()) return;
  TakeDemand(false);
  DischargeLabel->setText(PercentText(FDischarge));
  emit dischargeMoved(FDischarge);
}

void TVariablesPanel::TakeSetpoint() { FSetpoint = SPTrack->Amount(); }

// Reads the thumb, not the number a caller asked for, so the stored demand is what the slider can
// actually show on its half-percent scale. Callers that set the thumb must therefore do so before
// calling this.
void TVariablesPanel::TakeDemand(bool charge) {
  (charge ? FCharge : FDischarge) = (charge ? ChargeTrack : DischargeTrack)->Amount();
}

// With the controller acting on V1, the V1 slider is disabled and V2 stays free for the operator;
// with V2 driven it is the reverse. In manual both sliders and both radio buttons are enabled.
void TVariablesPanel::ShowAutomatic(bool automatic) {
  // Under the exercise lock a mode change must not enable the controls that LockForExercise
  // disabled.
  if (FExerciseLock) return;
  const bool chargeDriven = ChargeDriven();
  ChargeTrack->setEnabled(!(automatic && chargeDriven));
  DischargeTrack->setEnabled(!(automatic && !chargeDriven));
  // The driven valve cannot change while the controller acts.
  ActChargeRadio->setEnabled(!automatic);
  ActDischargeRadio->setEnabled(!automatic);
}

void TVariablesPanel::SetAutoLamp(bool on) { AutoLed->SetLedOn(on); }

void TVariablesPanel::ShowRefresh(bool automatic, double output, double chargeOpening, double dischargeOpening) {
  // The thumb shows the controller's output; the operator holding it keeps it where it is. The
  // slider's own handler ignores a move it did not make, so the process is not written.
  TTrackBar* const driven = DrivenTrack();
  if (!driven->hasFocus() && automatic) {
    // Only the thumb and label follow the output. FCharge and FDischarge keep the last demand
    // asked, because the slider's handler returns early without focus.
    driven->ShowAmount(output);
    DrivenLabel()->setText(PercentText(output));
  }
  // The gauges are updated in manual and automatic alike, since they show the actual openings and
  // not the demand.
  ChargeBar->SetPosition(HalfPercentSteps(chargeOpening));
  DischargeBar->SetPosition(HalfPercentSteps(dischargeOpening));
}

void TVariablesPanel::ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) {
  const TTank::TState& tank = snapshot.Tank;
  // The driven valve's slider follows the PID's output and the outside controller's demand alike.
  ShowRefresh(snapshot.Automatic || snapshot.External, snapshot.OuVal, tank.Openings[0], tank.Openings[1]);
  ShowLoop(loop.UsedCycle, loop.UsedTime, loop.Speed);
}

// The switch itself is left alone: only the lamp goes out, and RunStarted lights it again from
// FAutoDown.
void TVariablesPanel::RunStopped() {
  SetAutoLamp(false);
  // The slider's label keeps telling what its slider asks for, which a stop leaves as it was.
  ShowSetpointAsked();
  ClearLoop();
}

void TVariablesPanel::ShowLoop(std::uint32_t usedCycle, double usedTime, int speed) {
  if (speed <= 1) {
    FrecUpdateLabel->setText(QString::number(usedCycle) + QStringLiteral(" Hz"));
  } else {
    // usedCycle counts steps in the last second: 100 of them are one second of the run.
    const double achieved = usedCycle / 100.0;
    QString text = QStringLiteral("×") + QString::number(speed);
    // At speed 20, 1400 steps give 14, below the limit of 19, so the text is "×20 (real ×14)";
    // 1950 steps give 19.5 and only "×20" is shown. A count of zero adds no achieved speed.
    if (usedCycle > 0 && achieved < 0.95 * speed) {
      text += QStringLiteral(" (real ×") + QString::number(std::lround(achieved)) + u')';
    }
    FrecUpdateLabel->setText(text);
  }
  ProcTimeLabel->setText(FmtFloat2(usedTime) + QStringLiteral(" ms"));
}

void TVariablesPanel::ClearLoop() {
  FrecUpdateLabel->setText(QString());
  ProcTimeLabel->setText(QString());
}

void TVariablesPanel::ShowSetpointAsked() { SpVal2Label->setText(PercentText(FSetpoint)); }

// Changes the labels alone; the thumbs and the stored setpoint and demands keep their values.
void TVariablesPanel::ShowZeroValues() {
  const QString zero = PercentText(0);
  SpVal2Label->setText(zero);
  ChargeLabel->setText(zero);
  DischargeLabel->setText(zero);
}

// The order matters: the thumb is set, the demand is read back from it, and that value goes to
// both label and signal. Announcing the opening argument directly could give the process a value
// the slider does not show.
void TVariablesPanel::MoveValve(bool charge, double opening) {
  TTrackBar* const track = charge ? ChargeTrack : DischargeTrack;
  track->ShowAmount(opening);
  TakeDemand(charge);
  const double asked = ValveDemand(charge);
  (charge ? ChargeLabel : DischargeLabel)->setText(PercentText(asked));
  if (charge) {
    emit chargeMoved(asked);
  } else {
    emit dischargeMoved(asked);
  }
}

// Follows the same order as MoveValve, so the value announced is the one read back from the thumb.
void TVariablesPanel::MoveSetpoint(double percent) {
  SPTrack->ShowAmount(percent);
  TakeSetpoint();
  SpVal2Label->setText(PercentText(FSetpoint));
  emit setpointMoved(FSetpoint);
}

// Takes the same path as MoveValve but without its closing signal; ValveDemand still returns the
// new value afterwards.
void TVariablesPanel::ShowValveDemand(bool charge, double demand) {
  TTrackBar* const track = charge ? ChargeTrack : DischargeTrack;
  track->ShowAmount(demand);
  TakeDemand(charge);
  (charge ? ChargeLabel : DischargeLabel)->setText(PercentText(ValveDemand(charge)));
}

void TVariablesPanel::ShowDemands(double setpoint, double charge, double discharge, bool automatic) {
  SPTrack->ShowAmount(setpoint);
  TakeSetpoint();
  SpVal2Label->setText(PercentText(FSetpoint));
  // In automatic with V1 driven, the charge argument is ignored and FCharge keeps its earlier
  // value, while the setpoint and V2 are set. The test uses the valve chosen at the time of the
  // call, so a change of driven valve has to come first.
  if (!(automatic && ChargeDriven())) {
    ChargeTrack->ShowAmount(charge);
    TakeDemand(true);
    ChargeLabel->setText(PercentText(FCharge));
  }
  if (!(automatic && !ChargeDriven())) {
    DischargeTrack->ShowAmount(discharge);
    TakeDemand(false);
    DischargeLabel->setText(PercentText(FDischarge));
  }
}

// Checks the wanted button instead of unchecking the other, because Qt keeps one button of an
// exclusive group checked. A real change passes through the toggled handler, which updates
// FChargeDriven and emits actuatorChanged; choosing the valve already driven emits nothing.
void TVariablesPanel::SetChargeDriven(bool chargeDriven) {
  (chargeDriven ? ActChargeRadio : ActDischargeRadio)->setChecked(true);
}

// setChecked raises toggled but not clicked, so FAutoDown follows and autoClicked is not emitted.
void TVariablesPanel::SetAutoDown(bool down) { AutoBt->setChecked(down); }

void TVariablesPanel::LockForExercise(bool locked) {
  // Set before anything else because ShowAutomatic, called below when unlocking, returns at once
  // while this flag is true.
  FExerciseLock = locked;
  const QString hint = locked ? ExerciseLockHint() : QString();
  // The plant and period buttons are not in this list, so they keep working during an exercise.
  for (QWidget* control : std::initializer_list<QWidget*>{SPTrack, ChargeTrack, DischargeTrack, ActChargeRadio,
                                                          ActDischargeRadio, AutoBt, ResetBt}) {
    // Runs on unlocking too, where the empty text removes the hint.
    control->setToolTip(hint);
    if (locked) control->setEnabled(false);
  }
  if (!locked) {
    // These three do not depend on the mode, so they are enabled outright. The valve sliders and
    // radio buttons do depend on it, so ShowAutomatic sets them from the switch: if it is down
    // with V1 driven, the V1 slider stays disabled.
    SPTrack->setEnabled(true);
    AutoBt->setEnabled(true);
    ResetBt->setEnabled(true);
    ShowAutomatic(AutoDown());
  }
}

}  // namespace vasorel
