#include "console/mainform.h"
#include "console/support.h"
#include "model/globals.h"

// The display refresh: what every step message shows on the console.

namespace vasorel {

namespace {

// Gauge and slider positions run 0..200 for 0..100 %.
int HalfPercentSteps(double percent) { return static_cast<int>(RoundHalfEven(2 * percent)); }

// Trend samples are tenths of a percent.
std::int32_t Tenths(double percent) { return static_cast<std::int32_t>(RoundHalfEven(10 * percent)); }

constexpr int RunLedBlinkRefreshes = 12;
constexpr std::uint8_t RefreshEvery = 4;

}  // namespace

void TMainForm::WMSimStep(std::int32_t trendCode) {
  // Messages of a step that was in flight at a stop end here.
  if (!FLoop.Running.load() || !FLoop.HRTimer.IsStarted.load()) return;

  // The LEDs take every step's code at once, but the screen shows them once per refresh.
  switch (trendCode) {
    case TrendRising:
      UpLed->SetLedOnDeferred(true);
      ZrLed->SetLedOnDeferred(false);
      DwLed->SetLedOnDeferred(false);
      break;
    case TrendSteady:
      UpLed->SetLedOnDeferred(false);
      ZrLed->SetLedOnDeferred(true);
      DwLed->SetLedOnDeferred(false);
      break;
    case TrendFalling:
      UpLed->SetLedOnDeferred(false);
      ZrLed->SetLedOnDeferred(false);
      DwLed->SetLedOnDeferred(true);
      break;
    default:
      break;
  }

  if (++FFpsDivider != RefreshEvery) return;
  FFpsDivider = 0;
  for (TLedLamp* led : {UpLed, ZrLed, DwLed}) led->FlushRepaint();

  const bool chargeDriven = ActChargeRadio->isChecked();
  const TControlLoop::TDisplayState shown = FLoop.PublishActuator(chargeDriven);
  const double spVal = shown.SpVal;
  const double inVal = shown.InVal;
  const double ouVal = shown.OuVal;

  TTank& tank = *FLoop.TankTh;
  const double charge = tank.Charge();
  const double discharge = tank.Discharge();
  const double disturbCharge = tank.DisturbCharge();
  const double disturbDischarge = tank.DisturbDischarge();

  OuValBar->SetPosition(HalfPercentSteps(ouVal));
  OuValLabel->setText(PercentText(ouVal));
  TTrackBar* const drivenTrack = chargeDriven ? ChargeTrack : DischargeTrack;
  TLabel* const drivenLabel = chargeDriven ? ChargeLabel : DischargeLabel;
  // The thumb shows the controller's output; the operator holding it keeps it where it is. The
  // slider's own handler ignores a move it did not make, so the process is not written.
  if (!drivenTrack->hasFocus() && FLoop.Auto.load()) {
    drivenTrack->ShowAmount(ouVal, 2);
    drivenLabel->setText(PercentText(ouVal));
  }
  ChargeBar->SetPosition(HalfPercentSteps(charge));
  DischargeBar->SetPosition(HalfPercentSteps(discharge));

  SpValBar->SetPosition(HalfPercentSteps(spVal));
  SpValLabel->setText(PercentText(spVal));
  InValBar->SetPosition(HalfPercentSteps(inVal));
  InValLabel->setText(PercentText(inVal));

  if (!PeriodPanel->isHidden()) ShowPeriod(shown.ErrPerMax);

  if (!PauseBt->Down()) {
    Graph->PushSample(Graph->SetpointList(), Tenths(spVal));
    Graph->PushSample(Graph->InputList(), Tenths(inVal));
    Graph->PushSample(Graph->OutputList(), Tenths(ouVal));
  }
  DrawTrend();

  DrawPipeView(charge, discharge, disturbCharge, disturbDischarge);

  if (SaveBt->Down() && !Graph->SetpointList().empty() && !Graph->InputList().empty() && !Graph->OutputList().empty()) {
    AppendLogRecord();
  }

  RefreshEvaluation(ouVal);
  RefreshLab(shown);

  FrecUpdateLabel->setText(QString::number(FLoop.UsedCycle.load()) + QStringLiteral(" Hz"));
  ProcTimeLabel->setText(FmtFloat2(FLoop.UsedTime.load()) + QStringLiteral(" ms"));

  if (StartLed->Tag == RunLedBlinkRefreshes) {
    StartLed->SetLedOn(!StartLed->LedOn());
    StartLed->Tag = 0;
  } else {
    ++StartLed->Tag;
  }

  // Only now, with the whole refresh done: the box runs an event loop of its own.
  ReportLogFailure();
}

}  // namespace vasorel
