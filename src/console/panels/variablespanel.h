#pragma once

#include <QObject>
#include <QRadioButton>

#include <cstdint>

#include "console/views/refreshview.h"
#include "console/widgets/cylgauge.h"
#include "console/widgets/ledlamp.h"
#include "console/widgets/widgets.h"

namespace vasorel {

// "V A R I A B L E S": the operator's hands on the loop — the setpoint and the process valves V1
// and V2 (sliders, their values and the valves' actual openings), the choice of the valve the
// controller drives, the automatic switch and its lamp, the buttons of the plant and period
// panels and of the PID reset, and the loop's rate and time. It keeps what the operator chose as
// values (the driven valve, the switch, the setpoint and the demands asked) and announces them; a
// slider speaks only for the operator: a move the program makes (the driven valve following the
// output) is shown and not announced. UI thread only.
class TVariablesPanel : public TPanel, public TRefreshView {
  Q_OBJECT

 public:
  explicit TVariablesPanel(QWidget* window);

  // The slider's scales: SP, V1 and V2 in half percents.
  static constexpr double PercentDivisor = 2;

  // The valve the controller is to drive: V1 (charge), else V2.
  bool ChargeDriven() const { return FChargeDriven; }
  // The automatic switch is down.
  bool AutoDown() const { return FAutoDown; }
  // The setpoint asked, %.
  double SetpointAsked() const { return FSetpoint; }
  // A run: the lamp tells the switch at its start; each refresh shows the output on the driven
  // valve's slider, the valves' openings and the loop's rate; at rest the setpoint's label tells
  // what its slider asks and the rate is gone.
  void RunStarted() override { SetAutoLamp(FAutoDown); }
  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) override;
  void RunStopped() override;

  // The automatic switch took effect: the driven valve's slider and the valve choice are locked
  // while the controller acts.
  void ShowAutomatic(bool automatic);
  void SetAutoLamp(bool on);
  // One refresh: in automatic mode the driven valve's slider and label follow the output unless
  // the operator holds it; the gauges show the valves' actual openings.
  void ShowRefresh(bool automatic, double output, double chargeOpening, double dischargeOpening);
  // The loop's rate (steps in the last second) and mean step time, ms; cleared at a stop.
  // The loop's rate in Hz at ×1; above, the speed and, when the machine falls short of it by more
  // than a twentieth, the speed achieved ("×20 (real ×14)").
  void ShowLoop(std::uint32_t usedCycle, double usedTime, int speed = 1);
  void ClearLoop();
  // The setpoint label shows what its own slider asks for.
  void ShowSetpointAsked();
  // The first showing: every value label at 0.0 %.
  void ShowZeroValues();
  // The demand asked of V1 (charge) or V2, %: the operator's, or the program's own (MoveValve,
  // ShowValveDemand, ShowDemands).
  double ValveDemand(bool charge) const { return charge ? FCharge : FDischarge; }
  // A move of V1 (charge) or V2 made by the program through its slider, as the operator's own
  // move would be: thumb, label and process agree (the move is announced).
  void MoveValve(bool charge, double opening);
  // The setpoint moved by the program through its slider as the operator's own move would be
  // (an outside controller's request): to the slider's scale, announced.
  void MoveSetpoint(double percent);
  // A demand of V1 (charge) or V2 that the program made itself (a lab test), shown on its slider and
  // label without announcing it.
  void ShowValveDemand(bool charge, double demand);

  // An exercise's state, shown without announcing it (the exercise writes the process itself):
  // the sliders and labels of the setpoint and of V1 and V2 (in automatic the driven valve's thumb
  // is the output's, shown at each refresh), the driven valve, the automatic switch.
  void ShowDemands(double setpoint, double charge, double discharge, bool automatic);
  void SetChargeDriven(bool chargeDriven);
  void SetAutoDown(bool down);
  // While an exercise runs, the controls it sets do not move and their hints say why.
  void LockForExercise(bool locked);
  bool LockedForExercise() const { return FExerciseLock; }

 signals:
  void setpointMoved(double percent);
  void chargeMoved(double percent);
  void dischargeMoved(double percent);
  void actuatorChanged(bool chargeDriven);
  void plantClicked();
  void autoClicked();
  void periodClicked();
  void resetClicked();

 private:
  void SPTrackChange();
  void ChargeTrackChange();
  void DischargeTrackChange();
  // The value a slider asks now, kept as the panel's.
  void TakeSetpoint();
  void TakeDemand(bool charge);
  TTrackBar* DrivenTrack() const { return ChargeDriven() ? ChargeTrack : DischargeTrack; }
  TLabel* DrivenLabel() const { return ChargeDriven() ? ChargeLabel : DischargeLabel; }

  TTrackBar* SPTrack;
  TLabel* SpVal2Label;
  TTrackBar* ChargeTrack;
  TCylinderGauge* ChargeBar;
  TLabel* ChargeLabel;
  TTrackBar* DischargeTrack;
  TCylinderGauge* DischargeBar;
  TLabel* DischargeLabel;
  QRadioButton* ActChargeRadio;
  QRadioButton* ActDischargeRadio;
  TSpeedButton* PlantBt;
  TSpeedButton* AutoBt;
  TLedLamp* AutoLed;
  TSpeedButton* PeriodBt;
  TSpeedButton* ResetBt;
  TAutoSizeLabel* FrecUpdateLabel;
  TAutoSizeLabel* ProcTimeLabel;
  bool FExerciseLock = false;
  bool FChargeDriven = true;
  bool FAutoDown = false;
  double FSetpoint = 0;   // %
  double FCharge = 0;     // %
  double FDischarge = 0;  // %
};

}  // namespace vasorel
