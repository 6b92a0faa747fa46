#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>
#include "console/widgets/palette.h"

namespace vasorel {

// A rectangular LED lamp: a lamp of its own size and colour, centred in the control, inside a
// 1-pixel border of #E6E6E6, with a raised inner border of depth 1; dimmed while off.
// Changing the lit state repaints only when the state changes. A lamp that changes faster than
// the screen refreshes takes its state at once with SetLedOnDeferred and is repainted by
// FlushRepaint, once per display refresh, only if what it shows differs. UI thread only.
class TLedLamp : public QWidget {
 public:
  TLedLamp(QWidget* parent, QSize lampSize, QRgb lampColor);

  bool LedOn() const { return FLedOn; }
  // Takes the state and asks for a repaint if it differs from what the lamp shows.
  void SetLedOn(bool on);
  // Takes the state; the repaint waits for FlushRepaint.
  void SetLedOnDeferred(bool on) { FLedOn = on; }
  // Asks for a repaint if the state differs from what the lamp shows or was last asked to show.
  void FlushRepaint();
  bool RepaintPending() const { return FLedOn != FShownOn; }
  QSize LampSize() const { return FLampSize; }
  QColor LampColor() const { return FLampColor; }
  // On a TPanel's plain ground (see PlainGround) the lamp paints the ground around it itself.
  void PaintPanelGround();
  // The rectangle of the lamp inside the control.
  QRect LampRect() const;
  // The colour the lamp's face shows in a state.
  QColor FaceColor(bool on) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize FLampSize;
  QColor FLampColor;
  QColor FGround;  // valid: the panel's colour, painted around the lamp
  bool FLedOn = false;
  bool FShownOn = false;  // the state painted or asked to be painted
};

}  // namespace vasorel
