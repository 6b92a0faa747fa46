#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>

namespace vasorel {

// A rectangular LED lamp: a lamp of its own size and colour, centred in the control, inside a
// 1-pixel border of #E6E6E6, with a raised inner border of depth 1; dimmed while off.
// Changing the lit state repaints only when the state changes. UI thread only.
class TLedLamp : public QWidget {
 public:
  TLedLamp(QWidget* parent, QSize lampSize, QRgb lampColor);

  bool LedOn() const { return FLedOn; }
  void SetLedOn(bool on);
  QSize LampSize() const { return FLampSize; }
  QColor LampColor() const { return FLampColor; }
  // The rectangle of the lamp inside the control.
  QRect LampRect() const;
  // The colour the lamp's face shows in a state.
  QColor FaceColor(bool on) const;

  // General-purpose value of the control's own.
  int Tag = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize FLampSize;
  QColor FLampColor;
  bool FLedOn = false;
};

inline constexpr QRgb ColorLedBorder = 0xE6E6E6;

}  // namespace vasorel
