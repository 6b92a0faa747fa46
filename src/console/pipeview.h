#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

#include <array>

namespace vasorel {

// What one frame of the P&ID view shows; the main window reads it from the tank and its labels.
struct PipeFrame {
  bool ChargeLayout = true;
  QString SpValCaption;
  QString OuValCaption;
  QString InValCaption;
  QString DisturbNoiseCaption;
  double V1 = 0;  // openings in percent
  double V2 = 0;
  double V3 = 0;
  double V4 = 0;
  double PercLoad = 0;
  double RealLoadVolume = 0;        // m³
  double RealLoadHeight = 0;        // m
  double CurChargeFlow = 0;         // m³/s
  double CurDischargeFlow = 0;      // m³/s
  double CurDistChargeFlow = 0;     // m³/s
  double CurDistDischargeFlow = 0;  // m³/s
};

struct PipeText {
  QPoint At;  // top-left corner of the text line
  QString Text;
};

inline constexpr int kPipeTextCount = 15;

// Value texts with their units, no blank before the unit.
QString PercentText(double percent);
QString FlowText(double flow);
QString VolumeText(double volume);
QString HeightText(double height);

// The fifteen texts of a frame in drawing order, at their places for the frame's layout.
std::array<PipeText, kPipeTextCount> PipeTexts(const PipeFrame& frame);

// Rows of liquid drawn for a level in percent: truncated toward zero, kept within 0..100.
int LiquidRows(double percLoad);

// The P&ID view: a cached background (diagram and full-level mark) and a cheap frame on top.
// UI thread only.
class TPipeView {
 public:
  TPipeView();  // starts with the charge layout's background

  const QImage& PipeBackBmp() const { return FPipeBackBmp; }
  const QFont& TextFont() const { return FTextFont; }

  // Rebuilds the background for the layout: the diagram plus the full-level mark on y = 115.
  void DrawPipeBackground(bool chargeLayout);

  // The bare diagram, without liquid or values.
  void CopyPipeBackground(QImage& target) const;

  // One frame: the background, the liquid with its surface, the fifteen value texts. A target
  // of another size or format is replaced by a 420 x 260 ARGB32 image first.
  void DrawPipeView(QImage& target, const PipeFrame& frame) const;

 private:
  QImage FPipeBackBmp;
  QFont FTextFont;
  int FTextAscent = 0;
};

}  // namespace vasorel
