#include "console/widgets/cylgauge.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace vasorel {

int CylinderFillRows(int position, int maximum, int innerHeight) {
  if (maximum <= 0 || innerHeight <= 0) return 0;
  const long long clamped = std::clamp(position, 0, maximum);
  return static_cast<int>((clamped * innerHeight * 2 + maximum) / (2LL * maximum));
}

TCylinderGauge::TCylinderGauge(QWidget* parent, const TColors& colors) : QWidget(parent), FColors(colors) {}

void TCylinderGauge::SetPosition(int position) {
  FPosition = std::clamp(position, 0, Maximum);
  const int rows = FillRows();
  if (rows == FDrawnRows) return;
  FDrawnRows = rows;
  update();
}

int TCylinderGauge::FillRows() const { return CylinderFillRows(FPosition, Maximum, InnerHeight()); }

QColor TCylinderGauge::BackgroundColor() const {
  return FColors.Background.isValid() ? FColors.Background : palette().color(QPalette::Button);
}

void TCylinderGauge::resizeEvent(QResizeEvent*) { FDrawnRows = FillRows(); }

namespace {

// Light falls from the upper left: bright just left of the middle, dark towards both sides.
QLinearGradient CylinderShading(const QRect& area, const QColor& base) {
  QLinearGradient gradient(area.left(), 0, area.right() + 1, 0);
  gradient.setColorAt(0.0, base.darker(150));
  gradient.setColorAt(0.35, base.lighter(135));
  gradient.setColorAt(0.5, base.lighter(115));
  gradient.setColorAt(1.0, base.darker(170));
  return gradient;
}

}  // namespace

void TCylinderGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  const QColor background = BackgroundColor();
  if (FColors.Shaded) {
    painter.fillRect(inner, CylinderShading(inner, background));
  } else {
    painter.fillRect(inner, background);
  }
  const int rows = FillRows();
  if (rows > 0) {
    const QRect fill(inner.left(), inner.bottom() + 1 - rows, inner.width(), rows);
    if (FColors.Shaded) {
      painter.fillRect(fill, CylinderShading(fill, FColors.Fill));
    } else {
      painter.fillRect(fill, FColors.Fill);
    }
    painter.setPen(FColors.FillLine);
    painter.drawLine(fill.left(), fill.top(), fill.right(), fill.top());
    painter.drawLine(fill.left(), fill.top(), fill.left(), fill.bottom());
    painter.drawLine(fill.right(), fill.top(), fill.right(), fill.bottom());
  }
  painter.setPen(FColors.BackgroundBorder);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace vasorel
