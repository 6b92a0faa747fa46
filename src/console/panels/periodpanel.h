#pragma once

#include <cstdint>

#include "console/panels/floatingpanel.h"
#include "console/views/refreshview.h"

namespace vasorel {

// The period panel: the measured period of the control error and its frequency, shown at each
// refresh while the panel is. UI thread only.
class TPeriodPanel : public TFloatingPanel, public TRefreshView {
 public:
  explicit TPeriodPanel(QWidget* window);

  // A measured period in ms; 0: none yet.
  void ShowPeriod(std::uint32_t errPerMax);

  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading&) override {
    if (!isHidden()) ShowPeriod(snapshot.ErrPerMax);
  }
  void RunStopped() override { ShowPeriod(0); }

 private:
  TAutoSizeLabel* PeriodLabel;
  TAutoSizeLabel* FreqLabel;
};

}  // namespace vasorel
