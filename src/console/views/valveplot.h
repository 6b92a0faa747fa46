#pragma once

#include <QWidget>

#include <cstddef>

#include "control/process.h"

namespace vasorel {

// The signal across the X-Y plot: FC's output while the flow controller drove the valve, else the
// controller's (the level's) output or the operator's demand.
QString ValvePlotSignal(const TValvePlot& plot);

// The diagnostic X-Y plot of the driven valve: the controller's output across, the valve's stem up,
// over the newest samples of the loop's plot, the older ones fainter and the newest marked, with the
// ideal valve's diagonal to compare. A sticking valve draws a parallelogram: flat where the output
// travels the stick band while the stem stands, a jump where it slips. It paints what its frame
// (ValvePlotFrame) computed. UI thread only.
class TValveXYPlot : public QWidget {
 public:
  explicit TValveXYPlot(QWidget* parent);
  // The plot as the loop left it and how many of its newest samples to show (0: all); zoomed to
  // the data, or 0 to 100 % on both axes.
  void Show(const TValvePlot& plot, std::size_t count, bool zoom);
  const TValvePlot& Plot() const { return FPlot; }
  std::size_t Count() const { return FCount; }
  bool Zoomed() const { return FZoom; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TValvePlot FPlot;
  std::size_t FCount = 0;
  bool FZoom = false;
};

}  // namespace vasorel
