#include "console/widgets/pictures.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

#include "console/widgets/theme.h"

namespace vasorel {

namespace {

// The arms of the close cross: two diagonals three pixels wide, from pixel 3 to pixel 12.
bool InCross(int x, int y) {
  if (x < 3 || x > 12 || y < 3 || y > 12) return false;
  return std::abs(x - y) <= 1 || std::abs(x + y - 15) <= 1;
}

}  // namespace

QPixmap CloseCrossPicture() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      if (InCross(x, y)) {
        image.setPixel(x, y, 0xFF000000u | ColorCloseCross);
        continue;
      }
      bool touches = false;
      for (int dy = -1; dy <= 1 && !touches; ++dy) {
        for (int dx = -1; dx <= 1 && !touches; ++dx) touches = InCross(x + dx, y + dy);
      }
      if (touches) image.setPixel(x, y, 0xFFFFFFFFu);
    }
  }
  return QPixmap::fromImage(image);
}

QPixmap InfoPicture() {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // The monitor: a dark case, a pale screen, a neck and a foot.
  painter.fillRect(QRect(0, 1, 14, 10), QColor(0x4A4A58));
  painter.fillRect(QRect(1, 2, 12, 8), QColor(0xBFD8F2));
  painter.fillRect(QRect(1, 2, 12, 2), QColor(0xE3EEFA));
  painter.fillRect(QRect(5, 11, 4, 2), QColor(0x6A6A78));
  painter.fillRect(QRect(2, 13, 10, 2), QColor(0x4A4A58));
  // The information sign over the lower right corner of the screen.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(QColor(ColorInfoSign));
  painter.drawEllipse(QRectF(6.5, 5.5, 9, 9));
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRect(QRect(10, 7, 2, 1));
  painter.drawRect(QRect(10, 9, 2, 4));
  painter.end();
  return QPixmap::fromImage(image);
}

void DrawTank(QPainter& painter, const QRectF& area, double level) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double rim = area.height() * 0.12;  // height of the elliptical top and bottom
  const QRectF body(area.left(), area.top() + rim / 2, area.width(), area.height() - rim);
  const double outline = std::max(1.0, area.width() / 28.0);

  QLinearGradient steel(area.left(), 0, area.right(), 0);
  steel.setColorAt(0.0, QColor(0x8E96A3));
  steel.setColorAt(0.35, QColor(0xEEF1F5));
  steel.setColorAt(1.0, QColor(0x6F7682));
  QPainterPath shell;
  shell.moveTo(body.left(), body.top());
  shell.lineTo(body.left(), body.bottom());
  shell.arcTo(QRectF(body.left(), body.bottom() - rim / 2, body.width(), rim), 180, 180);
  shell.lineTo(body.right(), body.top());
  shell.arcTo(QRectF(body.left(), body.top() - rim / 2, body.width(), rim), 0, 180);
  painter.setPen(Qt::NoPen);
  painter.setBrush(steel);
  painter.drawPath(shell);

  const double clamped = std::clamp(level, 0.0, 1.0);
  if (clamped > 0) {
    const double surface = body.bottom() - clamped * body.height();
    QLinearGradient water(area.left(), 0, area.right(), 0);
    water.setColorAt(0.0, QColor(0x1C5FA8));
    water.setColorAt(0.35, QColor(0x5FA8EC));
    water.setColorAt(1.0, QColor(0x164C88));
    QPainterPath liquid;
    liquid.moveTo(body.left(), surface);
    liquid.lineTo(body.left(), body.bottom());
    liquid.arcTo(QRectF(body.left(), body.bottom() - rim / 2, body.width(), rim), 180, 180);
    liquid.lineTo(body.right(), surface);
    liquid.arcTo(QRectF(body.left(), surface - rim / 2, body.width(), rim), 0, -180);
    painter.setBrush(water);
    painter.drawPath(liquid);
    painter.setBrush(QColor(0x8CC8F5));
    painter.drawEllipse(QRectF(body.left(), surface - rim / 2, body.width(), rim));
  }

  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0x2E3440), outline));
  painter.drawPath(shell);
  painter.drawEllipse(QRectF(body.left(), body.top() - rim / 2, body.width(), rim));
  painter.restore();
}

QPixmap LogoPicture() {
  QImage image(300, 107, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 107);
  sky.setColorAt(0.0, QColor(0xF7F5FC));
  sky.setColorAt(1.0, QColor(0xDCD5EE));
  painter.fillRect(image.rect(), sky);
  painter.setRenderHint(QPainter::Antialiasing);

  // Inlet pipe with its valve above the tank, outlet pipe at the foot.
  painter.setPen(QPen(QColor(0x2E3440), 1.2));
  painter.setBrush(QColor(0xB8BFCA));
  painter.drawRect(QRectF(8, 14, 48, 5));
  painter.drawRect(QRectF(51, 14, 5, 16));
  QPainterPath valve;
  valve.moveTo(22, 10);
  valve.lineTo(32, 16.5);
  valve.lineTo(22, 23);
  valve.closeSubpath();
  valve.moveTo(42, 10);
  valve.lineTo(32, 16.5);
  valve.lineTo(42, 23);
  valve.closeSubpath();
  painter.setBrush(QColor(0xCA6500));
  painter.drawPath(valve);
  painter.drawRect(QRectF(74, 88, 30, 5));

  DrawTank(painter, QRectF(30, 24, 50, 74), 0.62);

  // The level transmitter on the tank's side, joined by its impulse line.
  painter.setPen(QPen(QColor(0x2E3440), 1.2));
  painter.drawLine(QPointF(80, 62), QPointF(92, 62));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(100, 62), 9, 9);
  QFont tag = ConsoleFont(9, true);
  painter.setFont(tag);
  painter.setPen(QColor(0x2E3440));
  painter.drawText(QRectF(91, 53, 18, 18), Qt::AlignCenter, QStringLiteral("LT"));

  painter.setPen(QColor(0x3B2F6B));
  painter.setFont(ConsoleFont(20, true));
  painter.drawText(QRectF(116, 22, 182, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vasorel - Tanque"));
  painter.setPen(QPen(QColor(0x7B68B5), 2));
  painter.drawLine(QPointF(117, 56), QPointF(290, 56));
  painter.setPen(QColor(0x4E4A5E));
  painter.setFont(ConsoleFont(11));
  painter.drawText(QRectF(117, 62, 182, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Simulador de control de nivel"));
  painter.drawText(QRectF(117, 78, 182, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("en tiempo real"));
  painter.end();
  return QPixmap::fromImage(image);
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const double margin = size / 8.0;
    DrawTank(painter, QRectF(margin, margin / 2, size - 2 * margin, size - margin), 0.6);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace vasorel
