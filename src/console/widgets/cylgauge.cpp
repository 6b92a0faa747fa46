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

TCylinderGauge::TCylinderGauge(QWidget* parent, const TColors& colors) : QWidget(parent), FColors(colors) {
  // The face covers every pixel: the panel behind need not repaint when the fill moves.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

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

void TCylinderGauge::resizeEvent(QResizeEvent*) {
  FDrawnRows = FillRows();
  FBackRow.clear();
  FFace = QImage();
}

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

// One row of the inside: the shading depends on the column only.
std::vector<QRgb> InsideRow(int width, const QColor& base, bool shaded) {
  QImage row(std::max(width, 1), 1, QImage::Format_RGB32);
  QPainter painter(&row);
  const QRect area(0, 0, row.width(), 1);
  if (shaded) {
    painter.fillRect(area, CylinderShading(area, base));
  } else {
    painter.fillRect(area, base);
  }
  painter.end();
  const auto* pixels = reinterpret_cast<const QRgb*>(row.constScanLine(0));
  return std::vector<QRgb>(pixels, pixels + row.width());
}

}  // namespace

void TCylinderGauge::MakeRows() {
  const int width = std::max(this->width() - 2, 0);
  FRowsBackground = BackgroundColor().rgb();
  FBackRow = InsideRow(width, BackgroundColor(), FColors.Shaded);
  FFillRow = InsideRow(width, FColors.Fill, FColors.Shaded);
  FBackRow.resize(static_cast<std::size_t>(width));
  FFillRow.resize(static_cast<std::size_t>(width));
}

void TCylinderGauge::ComposeFace() {
  const int w = width();
  const int h = height();
  if (FBackRow.empty() || FRowsBackground != BackgroundColor().rgb()) MakeRows();
  FFace = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
  if (w < 2 || h < 2) {
    FFace.fill(FColors.BackgroundBorder);
    return;
  }
  const int inner = w - 2;
  const int rows = FillRows();
  const int fillTop = h - 1 - rows;  // the first filled row, in widget rows
  const QRgb line = FColors.FillLine.rgb();
  for (int y = 1; y < h - 1; ++y) {
    auto* pixels = reinterpret_cast<QRgb*>(FFace.scanLine(y));
    const std::vector<QRgb>& source = y >= fillTop ? FFillRow : FBackRow;
    std::copy(source.begin(), source.begin() + inner, pixels + 1);
    if (rows > 0 && y >= fillTop) {
      // The fill's outline: its top row and both sides.
      pixels[1] = line;
      pixels[inner] = line;
      if (y == fillTop) std::fill(pixels + 1, pixels + 1 + inner, line);
    }
  }
  // The border, over everything.
  const QRgb border = FColors.BackgroundBorder.rgb();
  std::fill(reinterpret_cast<QRgb*>(FFace.scanLine(0)), reinterpret_cast<QRgb*>(FFace.scanLine(0)) + w, border);
  std::fill(reinterpret_cast<QRgb*>(FFace.scanLine(h - 1)), reinterpret_cast<QRgb*>(FFace.scanLine(h - 1)) + w, border);
  for (int y = 1; y < h - 1; ++y) {
    auto* pixels = reinterpret_cast<QRgb*>(FFace.scanLine(y));
    pixels[0] = border;
    pixels[w - 1] = border;
  }
}

void TCylinderGauge::paintEvent(QPaintEvent*) {
  if (FFace.isNull() || FFace.size() != size() || FDrawnRows != FComposedRows ||
      FRowsBackground != BackgroundColor().rgb()) {
    ComposeFace();
    FComposedRows = FDrawnRows;
  }
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, FFace);
}

}  // namespace vasorel
