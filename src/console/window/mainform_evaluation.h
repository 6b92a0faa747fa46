#pragma once

#include <string>
#include <vector>

#include "analysis/evaluation.h"
#include "console/panels/evaluationpanel.h"
#include "console/window/mainform.h"

namespace vasorel {

// The evaluation of a run: its events measured refresh by refresh, the scorecard panel "Evaluación"
// (F2) and the evaluation file beside the run's log.
class TMainForm::TEvaluationRoom : public TRefreshView {
 public:
  explicit TEvaluationRoom(TMainForm& form);

  const std::vector<TEvent>& Events() const { return FEvaluator.Events(); }
  const std::vector<TEventStart>& Starts() const { return FStarts; }

  void RunStarted() override;
  void RecordRefresh(const TStepSnapshot& snapshot) override;
  // The panel, where it is shown (a hidden one catches up when shown).
  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) override;
  // The events written beside the run's log, and the panel told where.
  void RunStopped() override;
  // Ends the evaluation of the run and queues its events beside the run's log, when the run
  // queued records and had events; true when queued. The run's stop and the window's close.
  bool QueueFile();

 private:
  void ShowEvents();

  TMainForm& FForm;
  TLazyWindow<TEvaluationPanel> FPanel;
  TEvaluator FEvaluator;
  std::vector<TEventStart> FStarts;  // where each event's first refresh was
  std::string FOptions;              // the controller's options in effect, as the scorecard writes them
  TPidOptions FOptionsShown;         // the options FOptions is the text of
  std::uint32_t FSettings = 0;       // the snapshot's count of setting changes at the last refresh
  bool FLabTest = false;             // the last refresh was under a lab test
};

}  // namespace vasorel
