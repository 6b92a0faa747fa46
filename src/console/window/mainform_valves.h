#pragma once

#include <cstdint>
#include <vector>

#include "analysis/faultsseen.h"
#include "console/panels/valvespanel.h"
#include "console/views/refreshview.h"
#include "console/window/lazywindow.h"
#include "control/process.h"

namespace vasorel {

class TMainForm;

// Real valves and faults «Válvulas y fallos» (F11): the valves' settings and the faults the student
// asks for, given to the loop as values, and what each refresh says of them shown back with the
// driven valve's X-Y plot. Locked while a graded exercise runs. A room that needs no more than the
// window's public surface: the loop's commands and the registers of views and tool windows.
class TValvesRoom : public TRefreshView {
 public:
  explicit TValvesRoom(TMainForm& form);

  void RunStarted() override;
  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) override;
  void RunStopped() override;

 private:
  // The panel as the loop stands between runs: its valves, the last run's faults (revealed) and
  // those asked for since, its plot.
  void ShowAtRest();
  void ShowPlot();
  void ApplyValves(const TValveSet& valves);
  void ActivateFault(TFaultKind kind, double value, double seconds);
  void RemoveFault(std::uint32_t id);

  TMainForm& FForm;
  TLazyWindow<TValvesPanel> FPanel;
  void ShowFaults(TValvesPanel::TFaultsState state);
  TValvePlot FPlot;                // the loop's, copied at each refresh shown
  std::vector<TFaultSeen> FSeen;   // at the newest refresh shown; after a stop, revealed
  std::vector<TFaultSeen> FAsked;  // activated and not yet in a refresh
  TFaultsShown FLastFaults;        // the newest refresh's, shown or not
  std::uint64_t FLastStep = 0;
  std::uint8_t FLastRate = 100;
  double FRefreshPeriod = 0.04;  // s
  TValveSet FShownValves{};      // the exercise's, as the panel shows them
  bool FExercise = false;        // the run (or the last one) is a graded exercise's
};

}  // namespace vasorel
