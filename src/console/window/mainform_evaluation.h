#pragma once

#include <vector>

#include "analysis/evaluation.h"
#include "console/panels/evaluationpanel.h"
#include "console/window/mainform.h"
#include "exercise/runevaluation.h"

namespace vasorel {

// The evaluation of a run: its events measured refresh by refresh, the scorecard panel "Evaluación"
// (F2) and the evaluation file beside the run's log.
class TMainForm::TEvaluationRoom : public TRefreshView {
 public:
  explicit TEvaluationRoom(TMainForm& form);

  const std::vector<TEvent>& Events() const { return FRun.Events(); }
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
  // The run's evaluation by the rule every run shares (the windowless exercise run's too), and the
  // moments of its events' first refreshes on the log's clock.
  TRunEvaluation FRun;
  std::vector<TEventStart> FStarts;
};

}  // namespace vasorel
