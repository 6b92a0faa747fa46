#include "console/views/pipediagram.h"

#include "console/widgets/fonts.h"
#include "console/widgets/palette.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <memory>
#include <utility>

namespace vasorel {

namespace {

constexpr QRgb InkColor = Opaque(ColorInk);
constexpr int CapHeight = 11;
// Stem width of a bold capital 11 pixels high.
constexpr double BoldStem = 2.4;

// Rounds num / den (den > 0) half away from zero, so mirrored lines get mirrored pixels.
int RoundDiv(int num, int den) { return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den)); }

// Black written straight into the pixels: every line and shape lands exactly where it is meant.
class TInk {
 public:
  explicit TInk(QImage& image) : FImage(image) {}

  void Plot(int x, int y) {
    if (FImage.rect().contains(x, y)) reinterpret_cast<QRgb*>(FImage.scanLine(y))[x] = InkColor;
  }

  void Rect(int x0, int y0, int x1, int y1) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
      for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Plot(x, y);
    }
  }

  void HLine(int x0, int x1, int y) { Rect(x0, y, x1, y); }
  void VLine(int x, int y0, int y1) { Rect(x, y0, x, y1); }

  void Frame(int x0, int y0, int x1, int y1) {
    HLine(x0, x1, y0);
    HLine(x0, x1, y1);
    VLine(x0, y0, y1);
    VLine(x1, y0, y1);
  }

  // One pixel per step along the longer axis, stepped from a, so a line and its mirror image
  // drawn from mirrored ends match pixel for pixel.
  void Line(QPoint a, QPoint b) {
    const int dx = b.x() - a.x();
    const int dy = b.y() - a.y();
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0) {
      Plot(a.x(), a.y());
      return;
    }
    for (int t = 0; t <= steps; ++t) {
      Plot(a.x() + RoundDiv(t * dx, steps), a.y() + RoundDiv(t * dy, steps));
    }
  }

  // Filled: every pixel whose centre lies inside or on an edge, plus the edges themselves.
  void Triangle(QPoint a, QPoint b, QPoint c) {
    const auto side = [](QPoint p, QPoint q, int x, int y) {
      return (q.x() - p.x()) * (y - p.y()) - (q.y() - p.y()) * (x - p.x());
    };
    const int left = std::min({a.x(), b.x(), c.x()});
    const int right = std::max({a.x(), b.x(), c.x()});
    const int top = std::min({a.y(), b.y(), c.y()});
    const int bottom = std::max({a.y(), b.y(), c.y()});
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        const int e0 = side(a, b, x, y);
        const int e1 = side(b, c, x, y);
        const int e2 = side(c, a, x, y);
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) Plot(x, y);
      }
    }
    Line(a, b);
    Line(b, c);
    Line(c, a);
  }

  // Black laid over what is there with the given coverage (0..1).
  void Cover(int x, int y, double coverage) {
    if (!FImage.rect().contains(x, y) || coverage <= 0) return;
    QRgb& pixel = reinterpret_cast<QRgb*>(FImage.scanLine(y))[x];
    const double keep = 1.0 - std::min(coverage, 1.0);
    const auto scaled = [keep](int channel) { return static_cast<int>(std::lround(channel * keep)); };
    pixel = qRgba(scaled(qRed(pixel)), scaled(qGreen(pixel)), scaled(qBlue(pixel)), qAlpha(pixel));
  }

 private:
  QImage& FImage;
};

enum class TTowards { Left, Right, Down };

// Filled triangle 8 pixels long with a base 7 pixels across, its tip on the given point.
void Arrow(TInk& ink, QPoint tip, TTowards towards) {
  switch (towards) {
    case TTowards::Left:
      ink.Triangle(tip, tip + QPoint(7, -3), tip + QPoint(7, 3));
      break;
    case TTowards::Right:
      ink.Triangle(tip, tip + QPoint(-7, -3), tip + QPoint(-7, 3));
      break;
    case TTowards::Down:
      ink.Triangle(tip, tip + QPoint(-3, -7), tip + QPoint(3, -7));
      break;
  }
}

// Two outlined triangles 11 long with bases 13 high, meeting tip to tip at the centre.
void ValveBody(TInk& ink, int cx, int cy) {
  for (const int side : {-1, 1}) {
    const int base = cx + side * 11;
    ink.VLine(base, cy - 6, cy + 6);
    ink.Line({base, cy - 6}, {cx, cy});
    ink.Line({base, cy + 6}, {cx, cy});
  }
}

// A bar 11 wide 9 pixels above the valve centre, with its stem down to the centre.
void Handle(TInk& ink, int cx, int cy) {
  ink.HLine(cx - 5, cx + 5, cy - 9);
  ink.VLine(cx, cy - 9, cy);
}

// A half ellipse 11 wide and 4 high standing on the handle bar.
void Diaphragm(TInk& ink, int cx, int barY) {
  QPoint previous;
  for (int dx = -5; dx <= 5; ++dx) {
    const double u = dx / 5.0;
    const QPoint point(cx + dx, barY - static_cast<int>(std::lround(4.0 * std::sqrt(1.0 - u * u))));
    if (dx > -5) ink.Line(previous, point);
    previous = point;
  }
}

// Two parallel 45-degree slashes filling the box (inclusive corners) along its longer side.
void SignalMark(TInk& ink, int x0, int y0, int x1, int y1) {
  const int width = x1 - x0 + 1;
  const int height = y1 - y0 + 1;
  const int size = std::min(width, height);
  for (const int k : {0, 1}) {
    const int offsetX = k * (width - size);
    const int offsetY = k * (height - size);
    ink.Line({x0 + offsetX, y0 + offsetY + size - 1}, {x0 + offsetX + size - 1, y0 + offsetY});
  }
}

using TSpans = std::initializer_list<std::pair<int, int>>;

void HDashes(TInk& ink, int y, TSpans dashes) {
  for (const auto& [from, to] : dashes) ink.HLine(from, to, y);
}

void VDashes(TInk& ink, int x, TSpans dashes) {
  for (const auto& [from, to] : dashes) ink.VLine(x, from, to);
}

// A ring of outer radius 13 and width 2 around the centre pixel, anti-aliased by 8 x 8 samples.
void Bubble(TInk& ink, int cx, int cy) {
  constexpr int Samples = 8;
  constexpr double Outer = 13.5;
  constexpr double Inner = 11.5;
  for (int y = cy - 14; y <= cy + 14; ++y) {
    for (int x = cx - 14; x <= cx + 14; ++x) {
      int inside = 0;
      for (int sy = 0; sy < Samples; ++sy) {
        for (int sx = 0; sx < Samples; ++sx) {
          const double px = x - cx + (sx + 0.5) / Samples - 0.5;
          const double py = y - cy + (sy + 0.5) / Samples - 0.5;
          const double r2 = px * px + py * py;
          if (r2 >= Inner * Inner && r2 <= Outer * Outer) ++inside;
        }
      }
      ink.Cover(x, y, static_cast<double>(inside) / (Samples * Samples));
    }
  }
}

// The lightning mark of the measurement noise: tail at the lower right, head at the upper left.
void NoiseMark(TInk& ink) {
  ink.Line({272, 155}, {266, 149});
  ink.Line({266, 149}, {271, 149});
  ink.Line({271, 149}, {263, 141});
  ink.Triangle({261, 138}, {265, 139}, {262, 142});
}

// Outlines of the bold capitals, scaled so that a capital stands 11 pixels high. A face whose
// stems come out thinner than a bold's is thickened by a band around its outline, so any face
// gives the same heavy capitals.
class TLettering {
 public:
  TLettering() {
    const QString family = TahomaBoldFamily();
    FFont = family.isEmpty() ? QFont(QStringLiteral("Sans Serif")) : QFont(family);
    FFont.setStyleHint(QFont::SansSerif);
    FFont.setBold(true);
    FFont.setPixelSize(200);
    FFont.setHintingPreference(QFont::PreferNoHinting);
    const QPainterPath capital = Shape(QStringLiteral("H"));
    const QRectF bounds = capital.boundingRect();
    if (bounds.height() <= 0) return;
    const double scale = CapHeight / bounds.height();
    // The left stem of the H, cut a quarter of the way down.
    QPainterPath slice;
    slice.addRect(QRectF(bounds.left(), bounds.top() + bounds.height() / 4, bounds.width() / 2, 1));
    const double stem = capital.intersected(slice).boundingRect().width() * scale;
    FBand = std::clamp(BoldStem - stem, 0.0, 1.0) / scale;
    FScale = CapHeight / Outline(QStringLiteral("H")).boundingRect().height();
  }

  // Makes the outlines of every text the diagrams letter, so that afterwards nothing is added.
  void MakeAll() const {
    for (const char* text : {"TK", "V1", "V3", "V2", "V4", "N", "LT", "LC", "SP", "I", "P", "FT", "FC"})
      Outline(QString::fromLatin1(text));
  }

  // Fills the text so that its ink covers exactly the box (inclusive corners).
  void Fit(QPainter& painter, const QString& text, int x0, int y0, int x1, int y1) const {
    const QPainterPath& path = Outline(text);
    const QRectF ink = path.boundingRect();
    if (ink.isEmpty()) return;
    const QRectF box(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    QTransform transform;
    transform.translate(box.left(), box.top());
    transform.scale(box.width() / ink.width(), box.height() / ink.height());
    transform.translate(-ink.left(), -ink.top());
    painter.fillPath(transform.map(path), Qt::black);
  }

  // The text at its natural width, centred on the centre pixel.
  void Centre(QPainter& painter, const QString& text, int cx, int cy) const {
    const double width = Outline(text).boundingRect().width() * FScale;
    const int columns = std::max(1, static_cast<int>(std::lround(width)));
    const int x0 = cx - (columns - 1) / 2;
    const int y0 = cy - CapHeight / 2;
    Fit(painter, text, x0, y0, x0 + columns - 1, y0 + CapHeight - 1);
  }

 private:
  // Both layouts letter the same texts, and the band's union is the costly part.
  const QPainterPath& Outline(const QString& text) const {
    auto known = FOutlines.constFind(text);
    if (known == FOutlines.constEnd()) known = FOutlines.insert(text, Shape(text));
    return *known;
  }

  QPainterPath Shape(const QString& text) const {
    QPainterPath path;
    path.addText(0, 0, FFont, text);
    if (FBand > 0) {
      QPainterPathStroker stroker;
      stroker.setWidth(FBand);
      stroker.setJoinStyle(Qt::MiterJoin);
      path = path.united(stroker.createStroke(path));
    }
    return path;
  }

  QFont FFont;
  double FScale = 0;
  double FBand = 0;  // font units
  mutable QHash<QString, QPainterPath> FOutlines;
};

void DrawCommon(TInk& ink) {
  // Tank TK: an open vessel.
  ink.Rect(157, 101, 159, 217);
  ink.Rect(252, 101, 254, 217);
  ink.Rect(157, 215, 254, 217);

  // Inlet through V1, down into the tank opening.
  ink.HLine(28, 102, 71);
  Arrow(ink, {102, 71}, TTowards::Right);
  ValveBody(ink, 113, 71);
  ink.HLine(124, 219, 71);
  ink.VLine(219, 71, 107);
  Arrow(ink, {219, 107}, TTowards::Down);

  // Disturbance inlet through V3.
  ink.HLine(28, 74, 93);
  Arrow(ink, {74, 93}, TTowards::Right);
  ValveBody(ink, 85, 93);
  Handle(ink, 85, 93);
  ink.HLine(96, 191, 93);
  ink.VLine(191, 93, 107);
  Arrow(ink, {191, 107}, TTowards::Down);

  // Outlet through V2.
  ink.HLine(255, 309, 213);
  ValveBody(ink, 320, 213);
  ink.HLine(331, 384, 213);
  Arrow(ink, {384, 213}, TTowards::Right);

  // Disturbance outlet through V4.
  ink.HLine(103, 156, 213);
  Arrow(ink, {103, 213}, TTowards::Left);
  ValveBody(ink, 92, 213);
  Handle(ink, 92, 213);
  ink.HLine(28, 81, 213);
  Arrow(ink, {28, 213}, TTowards::Left);

  // Level transmitter, its noise and the measurement up to the controller.
  ink.HLine(254, 295, 134);
  Bubble(ink, 307, 134);
  NoiseMark(ink);
  Bubble(ink, 307, 35);
  VDashes(ink, 307, {{47, 54}, {67, 78}, {91, 102}, {115, 122}});
}

void DrawChargeLayout(TInk& ink) {
  Handle(ink, 113, 71);
  Diaphragm(ink, 113, 62);
  ink.VLine(113, 35, 58);
  ink.HLine(113, 164, 35);
  SignalMark(ink, 110, 40, 116, 50);
  SignalMark(ink, 139, 31, 149, 38);

  ink.Frame(164, 23, 188, 48);
  ink.Line({164, 48}, {188, 23});
  HDashes(ink, 35, {{188, 196}, {209, 221}, {234, 248}, {261, 275}, {288, 296}});

  ink.HLine(318, 365, 35);
  Arrow(ink, {318, 35}, TTowards::Left);

  Handle(ink, 320, 213);
}

void DrawDischargeLayout(TInk& ink) {
  Handle(ink, 113, 71);

  ink.HLine(249, 296, 35);
  Arrow(ink, {296, 35}, TTowards::Right);

  HDashes(ink, 35, {{318, 323}, {336, 348}, {361, 365}});
  VDashes(ink, 365, {{35, 47}, {60, 74}, {87, 101}, {114, 121}});
  ink.Frame(353, 121, 377, 146);
  ink.Line({353, 146}, {377, 121});

  ink.VLine(365, 146, 176);
  ink.HLine(320, 365, 176);
  ink.VLine(320, 176, 200);
  SignalMark(ink, 362, 157, 368, 166);
  SignalMark(ink, 338, 172, 348, 179);
  SignalMark(ink, 317, 182, 323, 192);

  Handle(ink, 320, 213);
  Diaphragm(ink, 320, 204);
}

// The cascade on the charge layout: FC in series on the signal line from LC to V1's I/P (LC's
// output its setpoint), FT on the drop into the tank with its measurement up to FC.
constexpr QPoint FcCentre{226, 35};
constexpr QPoint FtCentre{240, 86};

void DrawCascadeLayout(QImage& image, TInk& ink) {
  DrawChargeLayout(ink);
  // FC's disc cleared of the signal line it sits on.
  for (int y = FcCentre.y() - 12; y <= FcCentre.y() + 12; ++y) {
    for (int x = FcCentre.x() - 12; x <= FcCentre.x() + 12; ++x) {
      const int dx = x - FcCentre.x();
      const int dy = y - FcCentre.y();
      if (dx * dx + dy * dy <= 144) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = Opaque(ColorPipeGround);
    }
  }
  Bubble(ink, FcCentre.x(), FcCentre.y());
  Bubble(ink, FtCentre.x(), FtCentre.y());
  // FT's tap on the line, and its signal from the ring's top left to FC's bottom right.
  ink.HLine(220, FtCentre.x() - 14, FtCentre.y());
  VDashes(ink, 233, {{48, 53}, {59, 64}, {70, 74}});
}

// The outlines, made on the thread PrepareDiagramLettering started, or here when it was not.
std::future<std::unique_ptr<TLettering>>& LetteringWork() {
  static std::future<std::unique_ptr<TLettering>> work;
  return work;
}

const TLettering& Lettering() {
  static const std::unique_ptr<TLettering> lettering = [] {
    std::future<std::unique_ptr<TLettering>>& work = LetteringWork();
    if (work.valid()) return work.get();
    auto made = std::make_unique<TLettering>();
    made->MakeAll();
    return made;
  }();
  return *lettering;
}

void DrawLetters(QImage& image, bool chargeLayout, bool cascade) {
  const TLettering& lettering = Lettering();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  lettering.Fit(painter, QStringLiteral("TK"), 199, 224, 217, 234);
  lettering.Fit(painter, QStringLiteral("V1"), 126, 52, 144, 62);
  lettering.Fit(painter, QStringLiteral("V3"), 99, 104, 117, 114);
  lettering.Fit(painter, QStringLiteral("V2"), 288, 224, 306, 234);
  lettering.Fit(painter, QStringLiteral("V4"), 101, 190, 120, 200);
  lettering.Fit(painter, QStringLiteral("N"), 275, 158, 284, 168);
  lettering.Centre(painter, QStringLiteral("LT"), 307, 134);
  lettering.Centre(painter, QStringLiteral("LC"), 307, 35);
  if (chargeLayout) {
    lettering.Fit(painter, QStringLiteral("SP"), 347, 41, 364, 51);
    lettering.Fit(painter, QStringLiteral("I"), 170, 26, 171, 36);
    lettering.Fit(painter, QStringLiteral("P"), 179, 36, 186, 46);
    if (cascade) {
      lettering.Centre(painter, QStringLiteral("FC"), FcCentre.x(), FcCentre.y());
      lettering.Centre(painter, QStringLiteral("FT"), FtCentre.x(), FtCentre.y());
    }
  } else {
    lettering.Fit(painter, QStringLiteral("SP"), 252, 41, 269, 51);
    lettering.Fit(painter, QStringLiteral("I"), 357, 124, 358, 134);
    lettering.Fit(painter, QStringLiteral("P"), 367, 134, 373, 144);
  }
}

QImage DrawDiagram(bool chargeLayout, bool cascade = false) {
  QImage image(PipeWidth, PipeHeight, QImage::Format_ARGB32);
  image.fill(ColorPipeGround);
  TInk ink(image);
  DrawCommon(ink);
  if (cascade) {
    DrawCascadeLayout(image, ink);
  } else if (chargeLayout) {
    DrawChargeLayout(ink);
  } else {
    DrawDischargeLayout(ink);
  }
  DrawLetters(image, chargeLayout || cascade, cascade);
  return image;
}

}  // namespace

void PrepareDiagramLettering() {
  static bool started = false;
  if (std::exchange(started, true)) return;
  // The face is registered here: the font database's registrations stay on the UI thread.
  TahomaBoldFamily();
  LetteringWork() = std::async(std::launch::async, [] {
    auto made = std::make_unique<TLettering>();
    made->MakeAll();
    return made;
  });
}

void LoadResBitmap(const QString& name, QImage* bitmap) {
  if (bitmap == nullptr) return;
  if (name == QLatin1String("PIPECHARGEBMP")) {
    static const QImage charge = DrawDiagram(true);
    *bitmap = charge;
  } else if (name == QLatin1String("PIPEDISCHARGEBMP")) {
    static const QImage discharge = DrawDiagram(false);
    *bitmap = discharge;
  } else if (name == QLatin1String("PIPECASCADEBMP")) {
    static const QImage cascade = DrawDiagram(true, true);
    *bitmap = cascade;
  }
}

}  // namespace vasorel
