#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/faultsseen.h"
#include "console/panels/toolwindow.h"
#include "control/process.h"
#include "model/valve.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace vasorel {

class TValveXYPlot;

// The four valves' settings, V1..V4.
using TValveSet = std::array<TValveSettings, 4>;

// The window «Válvulas y fallos»: each valve's stiction S and J, backlash, characteristic and
// rangeability, applied together; a fault of any kind with its value and duration, activated, and
// the faults the student may see, each removable; the X-Y plot of the controller's output against
// the driven valve's stem over the last minutes, with its readout (travel, reversals, apparent S
// and J). It parses what the student typed once and announces values; the room gives them to the
// loop and shows back what the refreshes say. While an exercise is graded it only shows. UI thread.
class TValvesPanel : public TToolWindow {
  Q_OBJECT

 public:
  explicit TValvesPanel(QWidget* console);
  static QSize FirstSize();

  // The settings in the fields, as the loop runs with them.
  void ShowValves(const TValveSet& valves);
  // Whose faults the list shows: a refresh's; between runs, the last run's that go on and those
  // asked for since, which act from the next run's first step; after an exercise, all of its own,
  // the hidden ones too, which no longer act.
  enum class TFaultsState { Running, Stopped, ExerciseEnded };
  void ShowFaults(const std::vector<TFaultSeen>& faults, TFaultsState state);
  // The plot of the loop over the span chosen, and its readout; `refreshPeriod` s between samples.
  void ShowPlot(const TValvePlot& plot, double refreshPeriod);
  // A graded exercise sets the valves and the faults: the controls only show them.
  void LockForExercise(bool locked);
  bool Locked() const { return FLocked; }
  // The samples the plot and the readout cover at `refreshPeriod` s a sample.
  std::size_t SpanSamples(double refreshPeriod) const;

  // The handlers. ApplyClick parses the four rows and ActivateClick the fault's value and duration:
  // each throws EConvertError (Spanish, naming the field) and announces nothing for a bad entry.
  void ApplyClick();
  void ActivateClick();
  void RemoveClick();
  void KindChange();

 signals:
  void valvesChosen(const TValveSet& valves);
  void faultAsked(TFaultKind kind, double value, double seconds);
  void faultRemoved(std::uint32_t id);
  void plotSpanChanged();

 private:
  struct TRow {
    QLineEdit* S;
    QLineEdit* J;
    QLineEdit* Backlash;
    QComboBox* Characteristic;
    QLineEdit* Rangeability;
  };
  TValveSettings ParseRow(std::size_t valve) const;
  void ShowReadout(const TValvePlot& plot, std::size_t count);
  void ShowLockState();

  std::array<TRow, 4> FRows{};
  TSpeedButton* FApplyBt;
  QComboBox* FKindCombo;
  QLineEdit* FValueEdit;
  TLabel* FUnitLabel;
  QLineEdit* FDurationEdit;
  TSpeedButton* FActivateBt;
  QListWidget* FFaultList;
  TSpeedButton* FRemoveBt;
  TLabel* FFaultsNote;
  TLabel* FLockNote;
  TLabel* FPlotCaption;  // names the signal across the plot
  TValveXYPlot* FPlot;
  QComboBox* FSpanCombo;
  QCheckBox* FZoomCheck;
  TLabel* FReadout;
  std::vector<std::uint32_t> FListedIds;  // each row's fault
  bool FLocked = false;
};

// The line of a fault in the window's list, e.g. «Sesgo del transmisor: 2 puntos, activa desde
// 12,0 s, quedan 30,0 s».
QString FaultLine(const TFaultSeen& fault);

}  // namespace vasorel
