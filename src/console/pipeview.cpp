/*
 * Paints the tank diagram in two stages: DrawPipeBackground prepares a kept image with the
 * full-level mark, and DrawPipeView copies it into the caller's image and adds what changes from
 * frame to frame. Liquid and surface go straight into the pixel rows, then the texts from
 * PipeTexts are painted over them. Drawing a frame leaves the kept image alone, so a new layout
 * shows only after DrawPipeBackground has run again; the layout flag in PipeFrame merely swaps two
 * text positions.
 */
#include "console/pipeview.h"

#include "console/pipediagram.h"
#include "console/support.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRgb>

#include <cstring>

namespace vasorel {

namespace {

// Inside of the tank: columns 160..251; the bottom's first row is 215, the full mark is on 115.
constexpr int kInsideLeft = 160;
constexpr int kInsideRight = 251;
constexpr int kBottomRow = 215;
// One pixel row stands for one percent, which lets LiquidRows serve directly as a row count.
constexpr int kFullRow = kBottomRow - 100;
constexpr QRgb kFullMark = 0xFFC8A0A0;
constexpr int kLiquidAlpha = 64;
constexpr QRgb kSurface = 0xC00000FF;

// Blue at alpha 64 over an opaque pixel, rounded to the nearest.
QRgb BlendLiquid(QRgb below) {
  // The weights 64 and 191 add up to 255, so no channel can leave 0..255. A grey of 220 becomes
  // (220 * 191 + 127) / 255 = 165 in red and green, and 229 in blue.
  constexpr int keep = 255 - kLiquidAlpha;
  const auto mix = [](int blue, int channel) { return (blue * kLiquidAlpha + channel * keep + 127) / 255; };
  return qRgba(mix(0, qRed(below)), mix(0, qGreen(below)), mix(255, qBlue(below)), qAlpha(below));
}

QFont ValueFont() {
  const QString family = ApplicationFontFamily(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
  QFont font = family.isEmpty() ? QFont(QStringLiteral("Sans Serif")) : QFont(family);
  font.setStyleHint(QFont::SansSerif);
  // A size in pixels, not points, keeps the lettering in step with the fixed positions in
  // PipeTexts at any screen resolution.
  font.setPixelSize(11);
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace

QString PercentText(double percent) { return FmtFloat1(percent) + u'%'; }
QString FlowText(double flow) { return FmtFloat3(flow) + QStringLiteral(u"m\u00B3/s"); }
QString VolumeText(double volume) { return FmtFloat2(volume) + QStringLiteral(u"m\u00B3"); }
QString HeightText(double height) { return FmtFloat2(height) + u'm'; }

std::array<PipeText, kPipeTextCount> PipeTexts(const PipeFrame& frame) {
  // The setpoint value stays above the SP arrow and the output value above the output line.
  const QPoint setpointAt = frame.ChargeLayout ? QPoint(347, 19) : QPoint(242, 19);
  const QPoint outputAt = frame.ChargeLayout ? QPoint(242, 19) : QPoint(347, 19);
  // Keep the entries equal to kPipeTextCount: a missing one compiles and leaves an empty text at
  // the end, one too many does not compile.
  return {{
      {setpointAt, frame.SpValCaption},
      {outputAt, frame.OuValCaption},
      {{314, 76}, frame.InValCaption},
      {{67, 48}, PercentText(frame.V1)},
      {{160, 53}, FlowText(frame.CurChargeFlow)},
      {{331, 188}, PercentText(frame.V2)},
      {{331, 223}, FlowText(frame.CurDischargeFlow)},
      {{55, 104}, PercentText(frame.V3)},
      {{140, 76}, FlowText(frame.CurDistChargeFlow)},
      {{81, 223}, PercentText(frame.V4)},
      {{41, 188}, FlowText(frame.CurDistDischargeFlow)},
      {{270, 171}, frame.DisturbNoiseCaption},
      {{187, 140}, PercentText(frame.PercLoad)},
      {{187, 155}, VolumeText(frame.RealLoadVolume)},
      {{187, 170}, HeightText(frame.RealLoadHeight)},
  }};
}

int LiquidRows(double percLoad) {
  if (!(percLoad > 0)) return 0;  // also NaN
  // Both limits are tested before the cast, as converting a double beyond the range of int is
  // undefined. 42.9 gives 42, which puts the surface on row 173 and tints rows 173..214.
  if (percLoad >= 100) return 100;
  return static_cast<int>(percLoad);
}

TPipeView::TPipeView() : FTextFont(ValueFont()) {
  FTextAscent = QFontMetrics(FTextFont).ascent();
  DrawPipeBackground(true);
}

void TPipeView::DrawPipeBackground(bool chargeLayout) {
  QImage diagram;
  LoadResBitmap(chargeLayout ? QStringLiteral("PIPECHARGEBMP") : QStringLiteral("PIPEDISCHARGEBMP"),
                &diagram);
  FPipeBackBmp = diagram.convertToFormat(QImage::Format_ARGB32);
  // convertToFormat shares the cached diagram; the mark must not land in the cache.
  FPipeBackBmp.detach();
  auto* row = reinterpret_cast<QRgb*>(FPipeBackBmp.scanLine(kFullRow));
  for (int x = kInsideLeft; x <= kInsideRight; ++x) row[x] = kFullMark;
}

void TPipeView::CopyPipeBackground(QImage& target) const {
  if (target.size() != FPipeBackBmp.size() || target.format() != FPipeBackBmp.format()) {
    target = QImage(FPipeBackBmp.size(), FPipeBackBmp.format());
  }
  const auto rowBytes = static_cast<std::size_t>(FPipeBackBmp.width()) * sizeof(QRgb);
  // Copied row by row because the caller's image may have another stride. scanLine also detaches a
  // target that shares its pixels, so other holders of that image keep theirs.
  for (int y = 0; y < FPipeBackBmp.height(); ++y) {
    std::memcpy(target.scanLine(y), FPipeBackBmp.constScanLine(y), rowBytes);
  }
}

void TPipeView::DrawPipeView(QImage& target, const PipeFrame& frame) const {
  // Has to come first: without a fresh background the tint would deepen with each frame and old
  // texts would stay.
  CopyPipeBackground(target);

  // At 0 % this is row 215, where nothing is tinted but the surface line is still drawn; at 100 %
  // it is row 115 and the surface covers the full mark.
  const int surfaceRow = kBottomRow - LiquidRows(frame.PercLoad);
  for (int y = surfaceRow; y < kBottomRow; ++y) {
    auto* row = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = kInsideLeft; x <= kInsideRight; ++x) row[x] = BlendLiquid(row[x]);
  }
  // Written, not blended: the surface shows as a solid blue line.
  auto* surface = reinterpret_cast<QRgb*>(target.scanLine(surfaceRow));
  for (int x = kInsideLeft; x <= kInsideRight; ++x) surface[x] = kSurface;

  QPainter painter(&target);
  painter.setFont(FTextFont);
  painter.setPen(Qt::black);
  for (const PipeText& text : PipeTexts(frame)) {
    // drawText expects the baseline while At is the top-left corner; the ascent leads from one to
    // the other.
    if (!text.Text.isEmpty()) painter.drawText(text.At.x(), text.At.y() + FTextAscent, text.Text);
  }
}

}  // namespace vasorel
