#pragma once

#include <QString>

#include <array>

#include "console/panels/toolwindow.h"
#include "control/controlmode.h"
#include "control/stepmessage.h"
#include "control/tuningrules.h"

class QLineEdit;
class QRadioButton;

namespace vasorel {

// The window «Cascada»: the loop's structure (simple, cascade, the flow loop alone), the flow
// controller FC's tuning, its setpoint, FT's reading and FC's output, and the inlet's supply
// pressure as a slider with its typed value. Every number typed is parsed here once and announced
// as a value; the window gives it to the loop and shows back what the loop runs. UI thread only.
class TCascadePanel : public TToolWindow {
  Q_OBJECT

 public:
  explicit TCascadePanel(QWidget* console);
  static QSize FirstSize();

  // The structure in effect, in the radios; the operator's flow setpoint is typed only alone.
  void ShowMode(TCascadeMode mode);
  // Why the loop refused the structure asked for (Spanish), in place of what the structure does;
  // empty clears it.
  void ShowRefusal(const QString& text);
  const QString& Refusal() const { return FRefusal; }
  // The flow controller's tuning in effect, in the fields (the student's typing is replaced).
  void ShowTuning(const TAppliedTuning& tuning);
  // One refresh's flow loop and pressure; a field or slider the student holds is left alone.
  void ShowFlow(const TFlowSnapshot& flow, double pressure);
  void ShowPressure(double pressure);

  // A graded exercise runs: the structure, FC's setpoint and the pressure are the exercise's, and
  // FC's tuning too when the exercise gives it; each locked control says so.
  void LockForExercise(bool locked, bool tuning);
  bool LockedForExercise() const { return FLocked; }

  // The handlers: each parses its fields and announces a value; a refused number throws
  // EConvertError and announces nothing.
  void ModeClick(TCascadeMode mode);
  void ApplyClick();
  void SetpointEntered();

 signals:
  void modeChosen(TCascadeMode mode);
  void tuningApplied(const TAppliedTuning& tuning);
  void flowSetpointChosen(double percent);
  void pressureMoved(double percent);

 private:
  void PressureTrackChange();
  void ShowNote();

  std::array<QRadioButton*, 3> FModeRadios{};
  TLabel* FRefusalLabel;
  QLineEdit* FKpEdit;
  QLineEdit* FTIEdit;
  QLineEdit* FTDEdit;
  TSpeedButton* FApplyBt;
  QLineEdit* FSetpointEdit;
  TLabel* FSetpointNote;
  TLabel* FMeasurementLabel;
  TLabel* FOutputLabel;
  TTrackBar* FPressureTrack;
  TLabel* FPressureLabel;
  TCascadeMode FMode = TCascadeMode::Simple;
  QString FRefusal;
  bool FShowing = false;
  bool FLocked = false;
};

// The pressure slider's scale: 0 to MaxSupplyPressure % in halves.
inline constexpr double PressureDivisor = 2;

}  // namespace vasorel
