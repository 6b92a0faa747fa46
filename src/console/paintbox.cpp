#include "console/paintbox.h"

#include <QPaintEvent>
#include <QPainter>

namespace vasorel {

TPaintBox32::TPaintBox32(QWidget* parent, QSize size)
    : QWidget(parent), FBuffer(size, QImage::Format_ARGB32), FOpaque(size, QImage::Format_RGB32) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(size);
  FBuffer.fill(Qt::white);
}

void TPaintBox32::paintEvent(QPaintEvent* event) {
  const QRect area = event->rect() & FBuffer.rect();
  if (area.isEmpty()) return;
  if (FBuffer.format() != QImage::Format_ARGB32 && FBuffer.format() != QImage::Format_RGB32) {
    FBuffer.convertTo(QImage::Format_ARGB32);
  }
  if (FOpaque.size() != FBuffer.size()) FOpaque = QImage(FBuffer.size(), QImage::Format_RGB32);
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(FBuffer.constScanLine(y));
    auto* to = reinterpret_cast<QRgb*>(FOpaque.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) to[x] = from[x] | 0xFF000000u;
  }
  QPainter painter(this);
  painter.drawImage(area.topLeft(), FOpaque, area);
}

}  // namespace vasorel
