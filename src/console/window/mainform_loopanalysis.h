#pragma once

#include <optional>

#include "console/panels/loopanalysispanel.h"
#include "console/window/mainform.h"

class QTimer;

namespace vasorel {

// The loop analysis «Análisis del lazo» (F6): the loop as it stands for the model and the figures,
// and the measured response of the newest setpoint event for the prediction to be laid on.
class TMainForm::TLoopAnalysisRoom : public TRefreshView {
 public:
  explicit TLoopAnalysisRoom(TMainForm& form);

  void RecordRefresh(const TStepSnapshot& snapshot) override;
  // The panel, where it is shown; between runs it follows the loop by itself.
  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) override;

 private:
  void ShowAnalysis();

  TMainForm& FForm;
  TLazyWindow<TLoopAnalysisPanel> FPanel;
  TMeasuredStep FMeasured;
  std::optional<TResponsePoint> FBefore;  // the refresh before the newest, as an event's start needs it
  QTimer* FIdle = nullptr;                // between runs no refresh comes: a tuning or a plant typed then
};

}  // namespace vasorel
