#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <functional>

class QPainter;

namespace vasorel {

// A surface that shows its own 32-bit ARGB back buffer, sized like the widget. Its owner
// composes a frame in Buffer() and asks for a repaint; the view shows red, green and blue
// only, so the alpha the drawing leaves has no visible effect. Given a painter instead, it keeps
// no buffer and the owner paints each asked area straight from its own surfaces. UI thread only.
class TPaintBox32 : public QWidget {
 public:
  using TPainter = std::function<void(QPainter& painter, const QRect& area)>;
  TPaintBox32(QWidget* parent, QSize size);
  TPaintBox32(QWidget* parent, QSize size, TPainter painter);

  QImage& Buffer() { return FBuffer; }
  const QImage& Buffer() const { return FBuffer; }
  // Shows the whole buffer again at the next paint.
  void Invalidate() { update(); }
  // Shows the region of the buffer again at the next paint; an empty region asks for nothing.
  void Invalidate(const QRegion& region) {
    if (!region.isEmpty()) update(region);
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage FBuffer;
  TPainter FPainter;
};

}  // namespace vasorel
