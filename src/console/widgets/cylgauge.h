#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <vector>

namespace vasorel {

// Rows of a gauge's inner height that a position fills, rounded to the nearest row.
// The position is clamped to 0..maximum first.
int CylinderFillRows(int position, int maximum, int innerHeight);

// A vertical cylinder gauge, 0..200, filling upwards in proportion to position / 200. The
// colours are set per gauge; "shaded" gives the round cylinder look, otherwise it is flat.
// Setting the position repaints only when the drawn fill changes. The face is composed row by row in
// an image of its own from two shaded rows made once, and shown with one plain copy: a gradient
// fill per repaint would have Qt's raster engine hand the rows to its thread pool. The face is
// opaque, so a repaint leaves the panel behind alone. UI thread only.
class TCylinderGauge : public QWidget {
 public:
  struct TColors {
    QColor Fill;
    QColor FillLine;
    QColor Background;  // invalid: the theme's button face
    QColor BackgroundBorder;
    bool Shaded = true;
  };

  TCylinderGauge(QWidget* parent, const TColors& colors);

  static constexpr int Maximum = 200;
  int Position() const { return FPosition; }
  // Clamps to 0..200.
  void SetPosition(int position);
  // Rows of the inside now filled.
  int FillRows() const;
  const TColors& Colors() const { return FColors; }
  QColor BackgroundColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int InnerHeight() const { return height() - 2; }
  // The inside's two rows for this width and colours, shaded or flat.
  void MakeRows();
  void ComposeFace();

  TColors FColors;
  int FPosition = 0;
  int FDrawnRows = 0;
  int FComposedRows = -1;  // the fill rows FFace shows
  std::vector<QRgb> FBackRow;
  std::vector<QRgb> FFillRow;
  QRgb FRowsBackground = 0;  // the background the rows were made with (the theme's may change)
  QImage FFace;              // the whole gauge as shown; null: to be composed
};

}  // namespace vasorel
