#pragma once

#include <QObject>

#include "console/widgets/widgets.h"

namespace vasorel {

// "P E R T U R B A C I O N E S": the level transmitter's noise N and the disturbance valves V3
// (an extra inlet) and V4 (an extra outlet), each a slider with its value. UI thread only.
class TDisturbPanel : public TPanel {
  Q_OBJECT

 public:
  explicit TDisturbPanel(QWidget* window);

  // The sliders' scales: N from 0 to 10 in twentieths, V3 and V4 from 0 to 25 % in eighths.
  static constexpr double NoiseDivisor = 20;
  static constexpr double DisturbDivisor = 8;

  // The first showing: every value label at zero.
  void ShowZeroValues();
  // The noise and the V3 and V4 openings asked for, shown without announcing them.
  void ShowDemands(double noise, double disturbCharge, double disturbDischarge);
  // While an exercise runs its sliders do not move and their hints say why.
  void LockForExercise(bool locked);

 signals:
  void noiseMoved(double amplitude);
  void disturbChargeMoved(double percent);
  void disturbDischargeMoved(double percent);

 private:
  void DisturbNoiseTrackChange();
  void DisturbChargeTrackChange();
  void DisturbDischargeTrackChange();

  TTrackBar* DisturbNoiseTrack;
  TLabel* DisturbNoiseLabel;
  TTrackBar* DisturbChargeTrack;
  TLabel* DisturbChargeLabel;
  TTrackBar* DisturbDischargeTrack;
  TLabel* DisturbDischargeLabel;
};

}  // namespace vasorel
