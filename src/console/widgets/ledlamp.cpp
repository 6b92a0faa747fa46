#include "console/widgets/ledlamp.h"

#include <QPainter>

#include "console/widgets/widgets.h"

namespace vasorel {

TLedLamp::TLedLamp(QWidget* parent, QSize lampSize, QRgb lampColor)
    : QWidget(parent), FLampSize(lampSize), FLampColor(lampColor) {}

void TLedLamp::PaintPanelGround() {
  FGround = PlainGround(this);
  setAttribute(Qt::WA_OpaquePaintEvent, FGround.isValid());
}

void TLedLamp::SetLedOn(bool on) {
  FLedOn = on;
  FlushRepaint();
}

void TLedLamp::FlushRepaint() {
  if (FLedOn == FShownOn) return;
  FShownOn = FLedOn;
  update();
}

QRect TLedLamp::LampRect() const {
  return QRect(QPoint((width() - FLampSize.width()) / 2, (height() - FLampSize.height()) / 2), FLampSize);
}

QColor TLedLamp::FaceColor(bool on) const {
  if (on) return FLampColor;
  // An unlit lamp keeps a dark hint of its colour.
  return QColor(FLampColor.red() * 30 / 100 + 24, FLampColor.green() * 30 / 100 + 24,
                FLampColor.blue() * 30 / 100 + 24);
}

void TLedLamp::paintEvent(QPaintEvent*) {
  FShownOn = FLedOn;
  QPainter painter(this);
  if (FGround.isValid()) painter.fillRect(rect(), FGround);
  const QRect lamp = LampRect();
  painter.setPen(QColor(ColorLedBorder));
  painter.drawRect(lamp.adjusted(-1, -1, 0, 0));
  const QColor face = FaceColor(FLedOn);
  painter.fillRect(lamp, face);
  // The raised inner border: lit along the top and left, shaded along the bottom and right.
  painter.setPen(face.lighter(FLedOn ? 140 : 170));
  painter.drawLine(lamp.left(), lamp.top(), lamp.right() - 1, lamp.top());
  painter.drawLine(lamp.left(), lamp.top(), lamp.left(), lamp.bottom() - 1);
  painter.setPen(face.darker(FLedOn ? 150 : 140));
  painter.drawLine(lamp.left(), lamp.bottom(), lamp.right(), lamp.bottom());
  painter.drawLine(lamp.right(), lamp.top(), lamp.right(), lamp.bottom());
  if (FLedOn) {
    // A soft glint in the upper half, so a lit lamp reads as glowing.
    QRect glint(lamp.left() + 2, lamp.top() + 2, lamp.width() - 4, lamp.height() / 2 - 2);
    if (glint.width() > 0 && glint.height() > 0) {
      QLinearGradient gradient(glint.topLeft(), glint.bottomLeft());
      gradient.setColorAt(0, QColor(255, 255, 255, 110));
      gradient.setColorAt(1, QColor(255, 255, 255, 0));
      painter.fillRect(glint, gradient);
    }
  }
}

}  // namespace vasorel
