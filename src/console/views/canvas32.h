#pragma once

#include <QImage>
#include <QRgb>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace vasorel {

// An inclusive range of pixel columns.
struct TColumnRange {
  int First;
  int Last;
  friend bool operator==(const TColumnRange&, const TColumnRange&) = default;
};

// Fills a path by the non-zero winding rule in one colour (ARGB, not premultiplied).
class TSolidBrush {
 public:
  explicit TSolidBrush(QRgb fillColor) : FFillColor(fillColor) {}

  QRgb FillColor() const { return FFillColor; }
  void SetFillColor(QRgb color) { FFillColor = color; }

 private:
  QRgb FFillColor;
};

// Strokes a path with bevelled joins and flat (butt) ends.
class TStrokeBrush {
 public:
  TStrokeBrush(QRgb strokeColor, double strokeWidth) : FStrokeColor(strokeColor), FStrokeWidth(strokeWidth) {}

  QRgb StrokeColor() const { return FStrokeColor; }
  void SetStrokeColor(QRgb color) { FStrokeColor = color; }
  double StrokeWidth() const { return FStrokeWidth; }
  void SetStrokeWidth(double width) { FStrokeWidth = width; }

 private:
  QRgb FStrokeColor;
  double FStrokeWidth;
};

// A vector path canvas over a QImage::Format_ARGB32 buffer, drawn by Anti-Grain Geometry:
// one path at a time, rendered anti-aliased with each of the canvas's brushes in the order
// they were added.
//
// Coordinates are real and name pixel centres: (x, y) is the middle of column x, row y, so a
// line along y = 124 is centred on row 124.
//
// Blending is source over destination, with the destination's colour taken as opaque whatever
// its alpha: per channel dst = src * a + dst * (1 - a), a being the brush alpha times the
// coverage. Backgrounds stored with alpha 0 thus blend like the opaque colour they hold. The
// alpha written is the Porter-Duff "over" result, a + dstA * (1 - a): untouched pixels keep
// their alpha, drawn ones record how much was laid on them. Views show the RGB only.
//
// Path storage, rasterizer and scanline live as long as the canvas and keep their memory, so
// drawing allocates nothing once the paths have reached their working size.
//
// UI thread only (like the image it draws on).
class TCanvas32 {
 public:
  TCanvas32();
  ~TCanvas32();
  TCanvas32(const TCanvas32&) = delete;
  TCanvas32& operator=(const TCanvas32&) = delete;

  // The canvas owns its brushes; the pointers stay valid as long as the canvas.
  TSolidBrush* AddSolidBrush(QRgb fillColor);
  TStrokeBrush* AddStrokeBrush(QRgb strokeColor, double strokeWidth);

  // Draws on target's pixels from now on. The image must be Format_ARGB32 and must keep its
  // buffer until the next Attach (cheap; call it once per frame).
  void Attach(QImage& target);

  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  // Closes the current figure: strokes then include the edge back to its first point.
  void ClosePath();
  // Renders the path with every brush in order, then starts a new, empty path.
  void DrawPath();
  // The same, changing only the pixels of the given columns (ranges sorted and disjoint). The
  // rasterizer sees the whole path, so a pixel inside gets the coverage it gets from DrawPath.
  void DrawPath(std::span<const TColumnRange> columns);
  // The same on the attached image and on `twin` (Format_ARGB32, of the same size), the path
  // rasterized once: each gets the very pixels DrawPath(columns) gives it on its own. Empty
  // columns: every column.
  void DrawPathTwice(std::span<const TColumnRange> columns, QImage& twin);
  void ClearPath();

 private:
  struct TEngine;
  using TBrush = std::variant<std::unique_ptr<TSolidBrush>, std::unique_ptr<TStrokeBrush>>;

  std::unique_ptr<TEngine> FEngine;
  std::vector<TBrush> FBrushes;
};

}  // namespace vasorel
