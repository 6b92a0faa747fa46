#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QString>

#include <array>

#include "console/views/refreshview.h"

namespace vasorel {

// What one frame of the P&ID view shows; the main window reads it from the tank and its labels.
struct TPipeFrame {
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
  double TransportDelay = 0;        // s: the level transmitter's dead time; shown beside LT while above 0
  QString TimeCaption;              // the run's speed and pause in the top-left corner; empty at ×1
  // The alarms: LT and its reading in red while the transmitter is in alarm; a valve's symbol in
  // orange while stiction holds its stem away from its demand; a leak the student may see, in red
  // under the tank with its flow (m³/s; 0 shows none).
  bool TransmitterAlarm = false;
  std::array<bool, 4> Stuck{};  // V1..V4
  double LeakFlow = 0;
  bool Cascade = false;  // FT and FC on V1's line (the structure is not simple)
  QString FlowCaption;   // FT's reading, beside it in cascade
};

struct TPipeText {
  QPoint At;  // top-left corner of the text line
  QString Text;
  bool Alarm = false;  // in the alarm's red
};

// The fifteen value texts, the transmitter's dead time (empty while it is 0), the run's speed and
// pause, the leak's flow (empty without a leak shown) and FT's reading (empty but in cascade).
inline constexpr int PipeTextCount = 19;

// Value texts with their units, no blank before the unit.
QString PercentText(double percent);
QString FlowText(double flow);
QString VolumeText(double volume);
QString HeightText(double height);
// The noise as its label and the P&ID show it: two decimals at most, and "%".
QString NoiseText(double amplitude);
// "θ = 1.0 s", or empty for no dead time.
QString DelayText(double seconds);
// "×10" at a speed above 1; paused, what F9 and F10 do; empty at ×1 while running.
QString TimeText(int speed, bool paused);
// "fuga 0.002m³/s", or empty without a leak.
QString LeakText(double flow);

// A valve's stem is shown stuck when stiction holds it more than this (% of span) from its demand.
inline constexpr double StuckShownGap = 0.5;
// Whether valve `valve` (0 V1 .. 3 V4) of the tank is shown stuck.
bool ShownStuck(const TTank::TState& tank, std::size_t valve);
// The leak's flow the student may see: the tank's while a leak acts that is not hidden, else 0.
double ShownLeakFlow(const TStepSnapshot& snapshot);

// The frame of a refresh: its snapshot's values and captions, the loop's dead time and time, drawn
// for the layout of the driven valve.
TPipeFrame PipeFrameOf(const TStepSnapshot& snapshot, const TLoopReading& loop, bool chargeLayout);

// The fifteen texts of a frame in drawing order, at their places for the frame's layout.
std::array<TPipeText, PipeTextCount> PipeTexts(const TPipeFrame& frame);

// Rows of liquid drawn for a level in percent: truncated toward zero, kept within 0..100.
int LiquidRows(double percLoad);

// The P&ID view: a cached background (diagram and full-level mark) and a cheap frame on top. A
// frame recomposes only the liquid rows and the value texts that changed since the last one.
// UI thread only.
class TPipeView {
 public:
  TPipeView();  // starts with the charge layout's background

  const QImage& PipeBackBmp() const { return FPipeBackBmp; }
  const QFont& TextFont() const { return FTextFont; }

  // Rebuilds the background for the layout: the diagram plus the full-level mark on y = 115. A
  // frame in or out of cascade rebuilds it itself.
  void DrawPipeBackground(bool chargeLayout, bool cascade = false);

  // The bare diagram, without liquid or values.
  void CopyPipeBackground(QImage& target) const;

  // One frame: the background, the liquid with its surface, the fifteen value texts. Redraws
  // only what differs from the frame this view last drew on target, and returns that region;
  // empty when nothing changed. Target drawn on elsewhere since, or of another size or format
  // (replaced by a 420 x 260 ARGB32 image), or a new background or layout: the whole frame.
  QRegion DrawPipeView(QImage& target, const TPipeFrame& frame);

  // The whole frame composed afresh: the reference the partial frames follow.
  void DrawPipeViewFull(QImage& target, const TPipeFrame& frame) const;

 private:
  using TTexts = std::array<TPipeText, PipeTextCount>;
  using TBounds = std::array<QRect, PipeTextCount>;

  // Composes the frame within area only; bounds are the texts' TextBounds.
  void ComposeArea(QImage& target, const TPipeFrame& frame, const TTexts& texts, const TBounds& bounds,
                   const QRegion& area) const;
  // The pixels a text can ink, with a margin for anti-aliasing and the glyphs' side bearings.
  QRect TextBounds(const TPipeText& text) const;
  // The symbols the alarms recolour (LT, V1..V4) that differ between two frames.
  static QRegion MarksChanged(const TPipeFrame& a, const TPipeFrame& b);

  QImage FPipeBackBmp;
  bool FBackCharge = true;
  bool FBackCascade = false;
  QFont FTextFont;
  QFontMetrics FTextMetrics;
  // Each text's advance, measured once: the values come back to the same texts, and measuring
  // one shapes it.
  mutable QHash<QString, int> FAdvances;

  // What target showed after the last frame, to tell what changed.
  bool FShownValid = false;
  qint64 FShownKey = 0;
  bool FShownLayout = true;
  int FShownRows = 0;
  TPipeFrame FShownMarks;  // its alarms only
  TTexts FShownTexts;
  TBounds FShownBounds;
};

}  // namespace vasorel
