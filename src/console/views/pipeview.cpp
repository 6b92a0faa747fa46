#include "console/views/pipeview.h"

#include "console/support.h"
#include "console/views/pipediagram.h"
#include "console/widgets/fonts.h"
#include "console/widgets/palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace vasorel {

namespace {

// Inside of the tank: columns 160..251; the bottom's first row is 215, the full mark is on 115.
constexpr int InsideLeft = 160;
constexpr int InsideRight = 251;
constexpr int BottomRow = 215;
constexpr int FullRow = BottomRow - 100;
constexpr QRgb FullMark = ColorFullMark;
constexpr int LiquidAlpha = 64;
constexpr QRgb Surface = ColorLiquidSurface;
// Anti-aliased glyphs and their side bearings may tint a pixel or two beyond the text's advance.
constexpr int TextMargin = 3;
// The symbols an alarm recolours, ring and lettering or body, handle and diaphragm (inclusive).
constexpr QRect TransmitterBox(QPoint(293, 120), QPoint(321, 148));
constexpr QRect ValveBoxes[4] = {
    QRect(QPoint(102, 58), QPoint(124, 77)),    // V1
    QRect(QPoint(309, 200), QPoint(331, 219)),  // V2
    QRect(QPoint(74, 80), QPoint(96, 99)),      // V3
    QRect(QPoint(81, 200), QPoint(103, 219)),   // V4
};

// The diagram's ink within `box ∩ rect` in `color`, as dark as the ink was against the ground, so
// anti-aliased edges keep their shading.
void Recolour(QImage& target, const QRect& box, const QRect& rect, QRgb color) {
  const QRect part = box & rect;
  const int ground = qGray(ColorPipeGround);
  for (int y = part.top(); y <= part.bottom(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = part.left(); x <= part.right(); ++x) {
      const int ink = ground - qGray(row[x]);
      if (ink <= 0) continue;
      const auto mix = [ink, ground](int from, int to) { return from + (to - from) * ink / ground; };
      row[x] = qRgb(mix(qRed(ColorPipeGround), qRed(color)), mix(qGreen(ColorPipeGround), qGreen(color)),
                    mix(qBlue(ColorPipeGround), qBlue(color)));
    }
  }
}

// Blue at alpha 64 over an opaque pixel, rounded to the nearest.
QRgb BlendLiquid(QRgb below) {
  constexpr int keep = 255 - LiquidAlpha;
  const auto mix = [](int blue, int channel) { return (blue * LiquidAlpha + channel * keep + 127) / 255; };
  return qRgba(mix(0, qRed(below)), mix(0, qGreen(below)), mix(255, qBlue(below)), qAlpha(below));
}

QFont ValueFont() {
  const QString family = TahomaFamily();
  QFont font = family.isEmpty() ? QFont(QStringLiteral("Sans Serif")) : QFont(family);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace

QString PercentText(double percent) { return FmtFloat1(percent) + u'%'; }
QString NoiseText(double amplitude) { return FmtFloat2(amplitude) + u'%'; }
QString FlowText(double flow) { return FmtFloat3(flow) + QStringLiteral(u"m\u00B3/s"); }
QString VolumeText(double volume) { return FmtFloat2(volume) + QStringLiteral(u"m\u00B3"); }
QString HeightText(double height) { return FmtFloat2(height) + u'm'; }

std::array<TPipeText, PipeTextCount> PipeTexts(const TPipeFrame& frame) {
  // The setpoint value stays above the SP arrow and the output value above the output line.
  const QPoint setpointAt = frame.ChargeLayout ? QPoint(347, 19) : QPoint(242, 19);
  const QPoint outputAt = frame.ChargeLayout ? QPoint(242, 19) : QPoint(347, 19);
  std::array<TPipeText, PipeTextCount> texts{{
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
      // Under the LT bubble, clear of the noise mark and of the discharge layout's I/P box.
      {{298, 150}, DelayText(frame.TransportDelay)},
      {{8, 6}, frame.TimeCaption},
      // Under the tank's left end, clear of V4's texts and of "TK".
      {{110, 242}, LeakText(frame.LeakFlow), true},
      // Right of FT, clear of the tank's wall and of LT's signal line.
      {{258, 80}, frame.Cascade ? frame.FlowCaption : QString()},
  }};
  texts[2].Alarm = frame.TransmitterAlarm;
  return texts;
}

QString LeakText(double flow) { return flow > 0 ? QStringLiteral("fuga ") + FlowText(flow) : QString(); }

bool ShownStuck(const TTank::TState& tank, std::size_t valve) {
  return tank.Stuck[valve] && std::abs(tank.Demands[valve] - tank.Openings[valve]) > StuckShownGap;
}

double ShownLeakFlow(const TStepSnapshot& snapshot) {
  const TFaultsShown& faults = snapshot.Faults;
  for (std::size_t i = 0; i < faults.Count; ++i) {
    const TFaultShown& fault = faults.Items[i];
    if (fault.Kind == TFaultKind::Leak && fault.Active && !fault.Hidden) return snapshot.Tank.LeakFlow;
  }
  return 0;
}

QString TimeText(int speed, bool paused) {
  const QString times = speed > 1 ? QStringLiteral("×") + QString::number(speed) : QString();
  if (!paused) return times;
  const QString pause = QStringLiteral("En pausa: F9 sigue, F10 avanza");
  return times.isEmpty() ? pause : times + QStringLiteral(" · ") + pause;
}

TPipeFrame PipeFrameOf(const TStepSnapshot& snapshot, const TLoopReading& loop, bool chargeLayout) {
  const TTank::TState& tank = snapshot.Tank;
  TPipeFrame frame;
  frame.ChargeLayout = chargeLayout;
  frame.SpValCaption = PercentText(snapshot.SpVal);
  frame.OuValCaption = PercentText(snapshot.OuVal);
  // A failure the student may see reads as such; a signal out of its range shows its value in red.
  frame.InValCaption =
      snapshot.Alarm == TTransmitterAlarm::Failed ? QStringLiteral("FALLO") : PercentText(snapshot.InVal);
  frame.TransmitterAlarm = snapshot.Alarm != TTransmitterAlarm::None;
  for (std::size_t v = 0; v < frame.Stuck.size(); ++v) frame.Stuck[v] = ShownStuck(tank, v);
  frame.LeakFlow = ShownLeakFlow(snapshot);
  frame.DisturbNoiseCaption = NoiseText(tank.Noise);
  frame.V1 = tank.Openings[0];
  frame.V2 = tank.Openings[1];
  frame.V3 = tank.Openings[2];
  frame.V4 = tank.Openings[3];
  frame.PercLoad = tank.PercLoad;
  frame.RealLoadVolume = tank.RealLoadVolume;
  frame.RealLoadHeight = tank.RealLoadHeight;
  frame.CurChargeFlow = tank.Flows[0];
  frame.CurDischargeFlow = tank.Flows[1];
  frame.CurDistChargeFlow = tank.Flows[2];
  frame.CurDistDischargeFlow = tank.Flows[3];
  frame.TransportDelay = loop.TransportDelay;
  frame.TimeCaption = TimeText(loop.Speed, loop.Paused);
  frame.Cascade = chargeLayout && snapshot.Flow.Mode != TCascadeMode::Simple;
  frame.FlowCaption = PercentText(snapshot.Flow.Measurement);
  return frame;
}

QString DelayText(double seconds) {
  if (!(seconds > 0)) return QString();
  return QStringLiteral("θ = ") + FmtFloat2(seconds) + QStringLiteral(" s");
}

int LiquidRows(double percLoad) {
  if (!(percLoad > 0)) return 0;  // also NaN
  if (percLoad >= 100) return 100;
  return static_cast<int>(percLoad);
}

TPipeView::TPipeView() : FTextFont(ValueFont()), FTextMetrics(FTextFont) { DrawPipeBackground(true); }

void TPipeView::DrawPipeBackground(bool chargeLayout, bool cascade) {
  FBackCharge = chargeLayout;
  FBackCascade = cascade && chargeLayout;
  QImage diagram;
  LoadResBitmap(FBackCascade   ? QStringLiteral("PIPECASCADEBMP")
                : chargeLayout ? QStringLiteral("PIPECHARGEBMP")
                               : QStringLiteral("PIPEDISCHARGEBMP"),
                &diagram);
  FPipeBackBmp = diagram.convertToFormat(QImage::Format_ARGB32);
  // convertToFormat shares the cached diagram; the mark must not land in the cache.
  FPipeBackBmp.detach();
  auto* row = reinterpret_cast<QRgb*>(FPipeBackBmp.scanLine(FullRow));
  for (int x = InsideLeft; x <= InsideRight; ++x) row[x] = FullMark;
  FShownValid = false;
}

void TPipeView::CopyPipeBackground(QImage& target) const {
  if (target.size() != FPipeBackBmp.size() || target.format() != FPipeBackBmp.format()) {
    target = QImage(FPipeBackBmp.size(), FPipeBackBmp.format());
  }
  const auto rowBytes = static_cast<std::size_t>(FPipeBackBmp.width()) * sizeof(QRgb);
  for (int y = 0; y < FPipeBackBmp.height(); ++y) {
    std::memcpy(target.scanLine(y), FPipeBackBmp.constScanLine(y), rowBytes);
  }
}

void TPipeView::DrawPipeViewFull(QImage& target, const TPipeFrame& frame) const {
  if (target.size() != FPipeBackBmp.size() || target.format() != FPipeBackBmp.format())
    target = QImage(FPipeBackBmp.size(), FPipeBackBmp.format());
  const TTexts texts = PipeTexts(frame);
  TBounds bounds;
  for (std::size_t i = 0; i < texts.size(); ++i) bounds[i] = TextBounds(texts[i]);
  ComposeArea(target, frame, texts, bounds, QRegion(target.rect()));
}

QRegion TPipeView::DrawPipeView(QImage& target, const TPipeFrame& frame) {
  if (frame.Cascade != FBackCascade && frame.ChargeLayout == FBackCharge)
    DrawPipeBackground(FBackCharge, frame.Cascade);
  const TTexts texts = PipeTexts(frame);
  const int rows = LiquidRows(frame.PercLoad);
  const bool shown = FShownValid && target.cacheKey() == FShownKey && target.size() == FPipeBackBmp.size() &&
                     target.format() == FPipeBackBmp.format() && frame.ChargeLayout == FShownLayout;
  QRegion changed;
  TBounds bounds = FShownBounds;
  if (!shown) {
    if (target.size() != FPipeBackBmp.size() || target.format() != FPipeBackBmp.format())
      target = QImage(FPipeBackBmp.size(), FPipeBackBmp.format());
    changed = QRegion(target.rect());
    for (std::size_t i = 0; i < texts.size(); ++i) bounds[i] = TextBounds(texts[i]);
  } else {
    // The rows between the old surface and the new one, both included.
    if (rows != FShownRows)
      changed += QRect(QPoint(InsideLeft, BottomRow - std::max(rows, FShownRows)),
                       QPoint(InsideRight, BottomRow - std::min(rows, FShownRows)));
    changed += MarksChanged(frame, FShownMarks);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].Text == FShownTexts[i].Text && texts[i].Alarm == FShownTexts[i].Alarm) continue;
      bounds[i] = TextBounds(texts[i]);
      changed += FShownBounds[i];
      changed += bounds[i];
    }
    changed &= QRegion(target.rect());
    if (changed.isEmpty()) return changed;
  }
  ComposeArea(target, frame, texts, bounds, changed);
  FShownValid = true;
  FShownBounds = bounds;
  FShownKey = target.cacheKey();
  FShownLayout = frame.ChargeLayout;
  FShownRows = rows;
  FShownMarks.TransmitterAlarm = frame.TransmitterAlarm;
  FShownMarks.Stuck = frame.Stuck;
  FShownTexts = texts;
  return changed;
}

QRegion TPipeView::MarksChanged(const TPipeFrame& a, const TPipeFrame& b) {
  QRegion changed;
  if (a.TransmitterAlarm != b.TransmitterAlarm) changed += TransmitterBox;
  for (std::size_t v = 0; v < a.Stuck.size(); ++v) {
    if (a.Stuck[v] != b.Stuck[v]) changed += ValveBoxes[v];
  }
  return changed;
}

void TPipeView::ComposeArea(QImage& target, const TPipeFrame& frame, const TTexts& texts, const TBounds& bounds,
                            const QRegion& area) const {
  const int surfaceRow = BottomRow - LiquidRows(frame.PercLoad);
  const QRect inside(QPoint(InsideLeft, surfaceRow), QPoint(InsideRight, BottomRow - 1));
  for (const QRect& rect : area) {
    const auto bytes = static_cast<std::size_t>(rect.width()) * sizeof(QRgb);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      std::memcpy(reinterpret_cast<QRgb*>(target.scanLine(y)) + rect.left(),
                  reinterpret_cast<const QRgb*>(FPipeBackBmp.constScanLine(y)) + rect.left(), bytes);
    }
    const QRect liquid = rect & inside;
    for (int y = liquid.top(); y <= liquid.bottom(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(target.scanLine(y));
      for (int x = liquid.left(); x <= liquid.right(); ++x) row[x] = BlendLiquid(row[x]);
    }
    // Written, not blended: the surface shows as a solid blue line.
    if (rect.top() <= surfaceRow && surfaceRow <= rect.bottom()) {
      auto* row = reinterpret_cast<QRgb*>(target.scanLine(surfaceRow));
      const int from = std::max(rect.left(), InsideLeft);
      const int to = std::min(rect.right(), InsideRight);
      for (int x = from; x <= to; ++x) row[x] = Surface;
    }
    if (frame.TransmitterAlarm) Recolour(target, TransmitterBox, rect, ColorPipeAlarm);
    for (std::size_t v = 0; v < frame.Stuck.size(); ++v) {
      if (frame.Stuck[v]) Recolour(target, ValveBoxes[v], rect, ColorPipeStuck);
    }
  }

  QPainter painter(&target);
  painter.setClipRegion(area);
  painter.setFont(FTextFont);
  const int ascent = FTextMetrics.ascent();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].Text.isEmpty() || !area.intersects(bounds[i])) continue;
    painter.setPen(texts[i].Alarm ? QColor(ColorPipeAlarm) : QColor(Qt::black));
    painter.drawText(texts[i].At.x(), texts[i].At.y() + ascent, texts[i].Text);
  }
}

QRect TPipeView::TextBounds(const TPipeText& text) const {
  if (text.Text.isEmpty()) return {};
  auto advance = FAdvances.constFind(text.Text);
  if (advance == FAdvances.constEnd()) {
    // Bounded: a run whose texts never repeat starts again.
    if (FAdvances.size() >= 8192) FAdvances.clear();
    advance = FAdvances.insert(text.Text, FTextMetrics.horizontalAdvance(text.Text));
  }
  const QRect line(text.At, QSize(*advance, FTextMetrics.height()));
  return line.adjusted(-TextMargin, -TextMargin, TextMargin, TextMargin);
}

}  // namespace vasorel
