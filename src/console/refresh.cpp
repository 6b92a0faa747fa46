#include <mutex>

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

void TMainForm::ShowPeriod(std::uint32_t errPerMax) {
  PeriodLabel->setText(QStringLiteral("Período: ") + QString::number(errPerMax) + QStringLiteral(" ms"));
  const QString frequency = errPerMax > 0 ? FmtFloat2(1000.0 / errPerMax) : FmtFloat1(0);
  FreqLabel->setText(QStringLiteral("Frecuencia: ") + frequency + QStringLiteral(" Hz"));
}

void TMainForm::WMSimStep(std::int32_t trendCode) {
  // Messages of a step that was in flight at a stop end here.
  if (!Running.load() || !HRTimer.IsStarted.load()) return;

  switch (trendCode) {
    case TrendRising:
      UpLed->SetLedOn(true);
      ZrLed->SetLedOn(false);
      DwLed->SetLedOn(false);
      break;
    case TrendSteady:
      UpLed->SetLedOn(false);
      ZrLed->SetLedOn(true);
      DwLed->SetLedOn(false);
      break;
    case TrendFalling:
      UpLed->SetLedOn(false);
      ZrLed->SetLedOn(false);
      DwLed->SetLedOn(true);
      break;
    default:
      break;
  }

  if (++FFpsDivider != RefreshEvery) return;
  FFpsDivider = 0;

  const bool chargeDriven = ActChargeRadio->isChecked();
  double spVal, inVal, ouVal;
  std::uint32_t errPerMax;
  {
    std::lock_guard<std::recursive_mutex> guard(FCriticalSection1);
    spVal = SpVal;
    inVal = InVal;
    ouVal = OuVal;
    errPerMax = ErrPerMax;
    ActIsCharge = chargeDriven;
  }

  const double charge = TankTh->Charge();
  const double discharge = TankTh->Discharge();
  const double disturbCharge = TankTh->DisturbCharge();
  const double disturbDischarge = TankTh->DisturbDischarge();

  OuValBar->SetPosition(HalfPercentSteps(ouVal));
  OuValLabel->setText(PercentText(ouVal));
  TTrackBar* const drivenTrack = chargeDriven ? ChargeTrack : DischargeTrack;
  TLabel* const drivenLabel = chargeDriven ? ChargeLabel : DischargeLabel;
  // The thumb shows the controller's output; the operator holding it keeps it where it is. The
  // slider's own handler ignores a move it did not make, so the process is not written.
  if (!drivenTrack->hasFocus() && Auto.load()) {
    drivenTrack->setValue(drivenTrack->maximum() - HalfPercentSteps(ouVal));
    drivenLabel->setText(PercentText(ouVal));
  }
  ChargeBar->SetPosition(HalfPercentSteps(charge));
  DischargeBar->SetPosition(HalfPercentSteps(discharge));

  SpValBar->SetPosition(HalfPercentSteps(spVal));
  SpValLabel->setText(PercentText(spVal));
  InValBar->SetPosition(HalfPercentSteps(inVal));
  InValLabel->setText(PercentText(inVal));

  if (!PeriodPanel->isHidden()) ShowPeriod(errPerMax);

  if (!PauseBt->Down()) {
    Graph->PushSample(Graph->SetpointList(), Tenths(spVal));
    Graph->PushSample(Graph->InputList(), Tenths(inVal));
    Graph->PushSample(Graph->OutputList(), Tenths(ouVal));
  }
  DrawTrend();

  DrawPipeView(charge, discharge, disturbCharge, disturbDischarge);

  if (SaveBt->Down() && !Graph->SetpointList().empty() && !Graph->InputList().empty() &&
      !Graph->OutputList().empty()) {
    AppendLogRecord();
  }

  FrecUpdateLabel->setText(QString::number(UsedCycle.load()) + QStringLiteral(" Hz"));
  ProcTimeLabel->setText(FmtFloat2(UsedTime.load()) + QStringLiteral(" ms"));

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
