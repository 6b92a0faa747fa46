#pragma once

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPoint>
#include <QRgb>
#include <QSize>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/runhistory.h"
#include "console/views/canvas32.h"
#include "console/views/plotframe.h"

namespace vasorel {

// One run the history draws: the live one (not owned) or one read from a log (owned).
struct THistoryRun {
  const TRunStore* Store = nullptr;
  std::shared_ptr<TRunStore> Owned;
  QString Name;
  bool Live = false;
  double Shift = 0;      // the run's time that sits at 0 of the axis: its chosen event's start
  int AlignedEvent = 0;  // number of the event aligned at 0; 0: the run's start
};

// The room round the plot area inside the history's plot image, px, and the least room between
// two time labels.
inline constexpr int HistoryMarginLeft = 40;
inline constexpr int HistoryMarginRight = 14;
inline constexpr int HistoryMarginTop = 18;
inline constexpr int HistoryMarginBottom = 22;
inline constexpr int HistoryLabelSpacing = 70;

// The traces a run may draw: the level loop's three, then FT's reading, FC's setpoint and output
// and the supply pressure, which a run draws only where the flow loop drove V1 (TRunStore::HasFlow).
inline constexpr std::size_t HistoryChannelCount = 7;

// Dash pattern of each run's lines in drawing order, in px: solid, dashed, dotted.
extern const std::array<std::vector<double>, 3> HistoryDashes;
// A short line of a trace's colour with a dash pattern, as the exported picture's key shows it.
QPixmap HistoryColorSwatch(QRgb color, const std::vector<double>& pattern);
// The key of the traces' colours and the events' marks, a line of them from `at` (painter's font);
// with `flow`, a second line `lineHeight` below with the flow loop's traces.
void DrawHistoryKey(QPainter& painter, QPoint at, int lineHeight, bool flow);
// A short black line in a run's line style (its place in the drawing order), for the legend.
QPixmap HistoryStyleSwatch(std::size_t style, QRgb background);

// The history's plot image: paper, grid, the runs' events and curves in the trend's colours, and
// the axes' labels, drawn with the console's AGG canvas. While the live run grows, only the pixel
// columns its new samples reach are drawn again. UI thread only (fonts).
class THistoryPlot {
 public:
  THistoryPlot();
  ~THistoryPlot();

  // The plot drawn whole into `image` (made `size`, which holds the frame's area and its margins),
  // the runs in drawing order.
  void Draw(QImage& image, QSize size, const THistoryFrame& frame, const std::vector<const THistoryRun*>& runs);
  // The same view with the live run's (the first, when live) new samples: draws only the columns
  // they reach, told in `changed` (columns of the plot area; none when no pixel changed). False,
  // having drawn nothing, when the view changed or the image is not the one drawn: draw it whole.
  bool Extend(QImage& image, QSize size, const THistoryFrame& frame, const std::vector<const THistoryRun*>& runs,
              std::optional<TColumnRange>& changed);

 private:
  // What the plot image shows: the frame, its size and the runs as drawn.
  struct TView {
    double T0 = 0, T1 = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int ImageWidth = 0, ImageHeight = 0;
    std::vector<const TRunStore*> Stores;
    std::vector<double> Shifts;
    std::vector<int> Aligned;
    std::vector<std::size_t> Events;  // each run's
    std::vector<std::size_t> Fixed;   // the samples of each run but the live one
    std::vector<bool> Flow;           // each run's flow loop drawn
    bool operator==(const TView&) const = default;
  };
  static TView View(const THistoryFrame& frame, QSize size, const std::vector<const THistoryRun*>& runs);
  // The paper, grid, events and curves of the whole plot area, or of a band of its columns.
  void DrawCurves(const THistoryFrame& frame, const std::vector<const THistoryRun*>& runs,
                  std::optional<TColumnRange> band);

  struct TDrawing;
  std::unique_ptr<TDrawing> FDrawing;
};

}  // namespace vasorel
