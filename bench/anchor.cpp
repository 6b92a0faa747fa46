// The anchor of the live-run figures: the least a 25 Hz scrolling chart costs in Qt Widgets. A
// 1030×665 window (the console's size, in its grey) whose one child, a 754×300 image, scrolls left
// by one pixel every 40 ms with its newest column drawn, and only that child is repainted. The
// image is a ring of columns shown in two pieces, so a frame copies nothing but what the paint
// itself must copy into the window's buffer. Qt's plain Unix event loop (QT_NO_GLIB), as the
// program runs. Usage: anchor [title, default "Ancla - Vasorel - Tanque"]
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

constexpr int WindowWidth = 1030;
constexpr int WindowHeight = 665;
constexpr int ChartWidth = 754;
constexpr int ChartHeight = 300;
constexpr QRgb WindowGrey = 0xFFAEAEAE;  // the console's window colour, which first_paint looks for
constexpr QRgb Paper = 0xFFFFFFFF;
constexpr QRgb Grid = 0xFFCCCCCC;
constexpr QRgb Ink = 0xFF007F00;

class TChart : public QWidget {
 public:
  explicit TChart(QWidget* parent) : QWidget(parent), FRing(ChartWidth, ChartHeight, QImage::Format_RGB32) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(138, 180, ChartWidth, ChartHeight);
    FRing.fill(Paper);
    for (int x = 0; x < ChartWidth; ++x) Advance();
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, [this] {
      Advance();
      update();
    });
    FTimer.start(40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The oldest column sits at FHead: the ring's right part first, then its left part.
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int right = ChartWidth - FHead;
    painter.drawImage(QPoint(0, 0), FRing, QRect(FHead, 0, right, ChartHeight));
    if (FHead > 0) painter.drawImage(QPoint(right, 0), FRing, QRect(0, 0, FHead, ChartHeight));
  }

 private:
  // The newest column: paper, a grid row every 50 px, and the curve's step from the last value.
  void Advance() {
    ++FTick;
    const int y = static_cast<int>(ChartHeight / 2 + 100 * std::sin(FTick * 0.05));
    const int from = FLastY < 0 ? y : FLastY;
    for (int row = 0; row < ChartHeight; ++row) {
      auto* line = reinterpret_cast<QRgb*>(FRing.scanLine(row));
      line[FHead] = (row % 50 == 0) ? Grid : Paper;
      if ((row >= from && row <= y) || (row >= y && row <= from)) line[FHead] = Ink;
    }
    FLastY = y;
    FHead = (FHead + 1) % ChartWidth;
  }

  QImage FRing;
  int FHead = 0;
  int FTick = 0;
  int FLastY = -1;
  QTimer FTimer;
};

class TAnchorWindow : public QWidget {
 public:
  explicit TAnchorWindow(const QString& title) {
    setWindowTitle(title);
    setFixedSize(WindowWidth, WindowHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    new TChart(this);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgb(WindowGrey));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  QApplication app(argc, argv);
  TAnchorWindow window(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Ancla - Vasorel - Tanque"));
  window.move(0, 0);
  window.show();
  return app.exec();
}
