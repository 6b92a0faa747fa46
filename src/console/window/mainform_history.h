#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/runhistory.h"
#include "console/panels/historywindow.h"
#include "console/window/mainform.h"

namespace vasorel {

// The whole current run for the history window «Historial» (Ctrl+H): every refresh's snapshot, in
// the run's own time, with the evaluation's events marked.
class TMainForm::THistoryRoom : public TRefreshView {
 public:
  explicit THistoryRoom(TMainForm& form);

  void RunStarted() override;
  void RecordRefresh(const TStepSnapshot& snapshot) override;
  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) override;
  THistoryWindow* Window() { return FWindow.get(); }
  // "Abrir registro…" starts where the logs are.
  void ShowLogFolder();

 private:
  TMainForm& FForm;
  TLazyWindow<THistoryWindow> FWindow;
  TRunStore FStore;
  std::uint64_t FFirstStep = 0;  // the step of the run's first refresh
  std::size_t FEvents = 0;       // events of the evaluation already marked
};

}  // namespace vasorel
