#pragma once

#include <cstdint>

#include "console/panels/floatingpanel.h"

namespace vasorel {

// The period panel: the measured period of the control error and its frequency. UI thread only.
class TPeriodPanel : public TFloatingPanel {
 public:
  explicit TPeriodPanel(QWidget* window);

  // A measured period in ms; 0: none yet.
  void ShowPeriod(std::uint32_t errPerMax);

 private:
  TAutoSizeLabel* PeriodLabel;
  TAutoSizeLabel* FreqLabel;
};

}  // namespace vasorel
