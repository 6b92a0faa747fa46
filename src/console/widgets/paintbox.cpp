#include "console/widgets/paintbox.h"

#include <QPaintEvent>
#include <QPainter>

#include <utility>

namespace vasorel {

TPaintBox32::TPaintBox32(QWidget* parent, QSize size) : QWidget(parent), FBuffer(size, QImage::Format_ARGB32) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(size);
  FBuffer.fill(Qt::white);
}

TPaintBox32::TPaintBox32(QWidget* parent, QSize size, TPainter painter)
    : QWidget(parent), FPainter(std::move(painter)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(size);
}

void TPaintBox32::paintEvent(QPaintEvent* event) {
  if (FPainter) {
    QPainter painter(this);
    FPainter(painter, event->rect());
    return;
  }
  const QRect area = event->rect() & FBuffer.rect();
  if (area.isEmpty()) return;
  if (FBuffer.format() != QImage::Format_ARGB32 && FBuffer.format() != QImage::Format_RGB32) {
    FBuffer.convertTo(QImage::Format_ARGB32);
  }
  // The same pixels read as opaque RGB: the alpha the drawing left is ignored without a copy,
  // and the copy into the window's buffer is a plain row copy.
  const QImage opaque(FBuffer.constBits(), FBuffer.width(), FBuffer.height(), FBuffer.bytesPerLine(),
                      QImage::Format_RGB32);
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(area.topLeft(), opaque, area);
}

}  // namespace vasorel
