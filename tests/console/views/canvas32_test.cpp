#include "console/views/canvas32.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace vasorel {
namespace {

QImage Surface(QRgb background) {
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(background);
  return image;
}

void Square(TCanvas32& canvas, double left, double top, double size) {
  canvas.MoveTo(left, top);
  canvas.LineTo(left + size, top);
  canvas.LineTo(left + size, top + size);
  canvas.LineTo(left, top + size);
  canvas.ClosePath();
}

TEST(Canvas32Test, TranslucentFillOverAlphaZeroBlendsAsOverOpaqueColour) {
  struct Case {
    QRgb background;
    QRgb expected;
  };
  // 255 + (127 - 255) * 75 / 255 = 217.4; alpha composes by "over": 75 + a * (1 - 75 / 255).
  const Case cases[] = {
      {0x00FFFFFF, qRgba(217, 217, 217, 75)},
      {0xFFFFFFFF, qRgba(217, 217, 217, 255)},
      {0x00CCCCCC, qRgba(181, 181, 181, 75)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background);
    QImage image = Surface(c.background);
    TCanvas32 canvas;
    canvas.AddSolidBrush(qRgba(127, 127, 127, 75));
    canvas.Attach(image);
    Square(canvas, 10, 10, 10);
    canvas.DrawPath();
    EXPECT_EQ(image.pixel(15, 15), c.expected);
    EXPECT_EQ(image.pixel(5, 5), c.background);
  }
}

TEST(Canvas32Test, LongAndShortTranslucentRunsRoundAlike) {
  // Row 0 is one long run, row 1 runs of 4 pixels; both must give the rounded exact blend.
  auto background = [](int x) { return qRgba(x, 255 - x, (x * 7) & 255, x); };
  auto mix = [](int d, int s, int a) { return static_cast<int>(std::lround((d * (255.0 - a) + s * a) / 255.0)); };
  for (int alpha : {1, 75, 128, 254}) {
    SCOPED_TRACE(alpha);
    QImage image(256, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 256; ++x) image.setPixel(x, y, background(x));
    TCanvas32 canvas;
    const QRgb colour = qRgba(10, 200, 127, alpha);
    canvas.AddSolidBrush(colour);
    canvas.Attach(image);
    auto rect = [&](double left, double right, double top, double bottom) {
      canvas.MoveTo(left, top);
      canvas.LineTo(right, top);
      canvas.LineTo(right, bottom);
      canvas.LineTo(left, bottom);
      canvas.ClosePath();
      canvas.DrawPath();
    };
    rect(-0.5, 255.5, -0.5, 0.5);
    for (int x = 0; x < 256; x += 4) rect(x - 0.5, x + 3.5, 0.5, 1.5);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 256; ++x) {
        const QRgb d = background(x);
        const QRgb expected = qRgba(mix(qRed(d), qRed(colour), alpha), mix(qGreen(d), qGreen(colour), alpha),
                                    mix(qBlue(d), qBlue(colour), alpha), mix(qAlpha(d), 255, alpha));
        ASSERT_EQ(image.pixel(x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST(Canvas32Test, ChannelsFollowTheArgb32ByteOrder) {
  QImage image = Surface(0x00FFFFFF);
  TCanvas32 canvas;
  canvas.AddSolidBrush(qRgba(10, 20, 30, 255));
  canvas.Attach(image);
  Square(canvas, 0, 0, 20);
  canvas.DrawPath();
  EXPECT_EQ(image.pixel(10, 10), qRgba(10, 20, 30, 255));
}

TEST(Canvas32Test, OverlappingFiguresFillOnceByNonZeroRule) {
  QImage image = Surface(0x00FFFFFF);
  TCanvas32 canvas;
  canvas.AddSolidBrush(qRgba(0, 0, 0, 128));
  canvas.Attach(image);
  Square(canvas, 5, 5, 15);
  Square(canvas, 12, 12, 15);
  canvas.DrawPath();
  const QRgb single = image.pixel(8, 8);
  EXPECT_LT(qRed(single), 255);
  EXPECT_EQ(image.pixel(16, 16), single);  // overlap: neither empty (even-odd) nor darker
  EXPECT_EQ(image.pixel(24, 24), single);
}

TEST(Canvas32Test, StrokeHasButtEndsCentredOnPixelCentres) {
  QImage image = Surface(0x00FFFFFF);
  TCanvas32 canvas;
  canvas.AddStrokeBrush(qRgba(0, 0, 0, 255), 1.0);
  canvas.Attach(image);
  canvas.MoveTo(10, 5);
  canvas.LineTo(20, 5);
  canvas.DrawPath();

  EXPECT_EQ(image.pixel(15, 5), qRgba(0, 0, 0, 255));  // whole row 5 covered
  EXPECT_EQ(image.pixel(15, 4), 0x00FFFFFFu);
  EXPECT_EQ(image.pixel(15, 6), 0x00FFFFFFu);
  // The ends stop at the end points: half of the end columns, nothing beyond.
  for (int x : {10, 20}) {
    EXPECT_GT(qRed(image.pixel(x, 5)), 100) << x;
    EXPECT_LT(qRed(image.pixel(x, 5)), 160) << x;
  }
  EXPECT_EQ(image.pixel(9, 5), 0x00FFFFFFu);
  EXPECT_EQ(image.pixel(21, 5), 0x00FFFFFFu);
}

TEST(Canvas32Test, CornersAreBevelled) {
  QImage image = Surface(0x00FFFFFF);
  TCanvas32 canvas;
  canvas.AddStrokeBrush(qRgba(0, 0, 0, 255), 8.0);
  canvas.Attach(image);
  canvas.MoveTo(5, 10);
  canvas.LineTo(20, 10);
  canvas.LineTo(20, 30);
  canvas.DrawPath();

  EXPECT_EQ(image.pixel(21, 9), qRgba(0, 0, 0, 255));  // inside the bevel
  // A mitred corner would reach (24, 6); the bevel cuts from (20, 6) to (24, 10).
  EXPECT_EQ(image.pixel(23, 7), 0x00FFFFFFu);
}

TEST(Canvas32Test, BrushesPaintInOrderAndPathIsConsumed) {
  QImage image = Surface(0x00FFFFFF);
  TCanvas32 canvas;
  canvas.AddSolidBrush(qRgba(0, 255, 0, 255));
  TStrokeBrush* stroke = canvas.AddStrokeBrush(qRgba(255, 0, 0, 255), 2.0);
  canvas.Attach(image);
  Square(canvas, 10, 10, 20);
  canvas.DrawPath();
  EXPECT_EQ(image.pixel(20, 20), qRgba(0, 255, 0, 255));
  EXPECT_EQ(image.pixel(20, 10), qRgba(255, 0, 0, 255));  // stroke over fill

  stroke->SetStrokeColor(qRgba(0, 0, 255, 255));
  canvas.DrawPath();  // nothing left to draw
  EXPECT_EQ(image.pixel(20, 10), qRgba(255, 0, 0, 255));
}

TEST(Canvas32Test, PathsBeyondTheEdgesAreClipped) {
  QImage image = Surface(0x00FFFFFF);
  TCanvas32 canvas;
  canvas.AddStrokeBrush(qRgba(0, 0, 0, 255), 1.5);
  canvas.Attach(image);
  canvas.MoveTo(-1e9, 20);
  canvas.LineTo(1e9, 20);
  canvas.MoveTo(20, -5e8);
  canvas.LineTo(20, 5e8);
  canvas.DrawPath();
  EXPECT_EQ(image.pixel(0, 20), qRgba(0, 0, 0, 255));
  EXPECT_EQ(image.pixel(39, 20), qRgba(0, 0, 0, 255));
  EXPECT_EQ(image.pixel(20, 0), qRgba(0, 0, 0, 255));
  EXPECT_EQ(image.pixel(5, 5), 0x00FFFFFFu);
}

TEST(Canvas32Test, ColumnMaskedPathChangesOnlyItsColumnsAndThereAsTheWholePath) {
  // A translucent fill and a stroke of a zig-zag that leaves the surface at both ends.
  auto draw = [](QImage& image, const std::vector<TColumnRange>* columns) {
    TCanvas32 canvas;
    canvas.AddSolidBrush(qRgba(127, 127, 127, 75));
    canvas.AddStrokeBrush(qRgba(0, 0, 255, 255), 1.5);
    canvas.Attach(image);
    canvas.MoveTo(-5, 20);
    for (int x = 0; x <= 40; x += 3) canvas.LineTo(x, x % 2 == 0 ? -8 : 37);
    canvas.LineTo(45, 20);
    canvas.ClosePath();
    if (columns) {
      canvas.DrawPath(*columns);
    } else {
      canvas.DrawPath();
    }
  };
  QImage whole = Surface(0x00FFFFFF);
  draw(whole, nullptr);
  const std::vector<TColumnRange> columns{{0, 0}, {7, 9}, {21, 21}, {37, 39}};
  QImage masked = Surface(0x00FFFFFF);
  draw(masked, &columns);
  for (int x = 0; x < 40; ++x) {
    const bool inside =
        std::any_of(columns.begin(), columns.end(), [x](TColumnRange c) { return c.First <= x && x <= c.Last; });
    for (int y = 0; y < 40; ++y) {
      ASSERT_EQ(masked.pixel(x, y), inside ? whole.pixel(x, y) : 0x00FFFFFFu) << x << "," << y;
    }
  }
}

// One rasterization on two surfaces (the trend's layer over white and its twin over grey): each
// gets the pixels its own drawing gives, masked or whole.
TEST(Canvas32Test, ATwinDrawingGivesEachSurfaceItsOwnDrawingsPixels) {
  auto draw = [](TCanvas32& canvas) {
    canvas.MoveTo(-5, 20);
    for (int x = 0; x <= 40; x += 3) canvas.LineTo(x, x % 2 == 0 ? -8 : 37);
    canvas.LineTo(45, 20);
    canvas.ClosePath();
  };
  const std::vector<TColumnRange> columns{{2, 5}, {18, 30}};
  for (const std::vector<TColumnRange>* mask : {&columns, static_cast<const std::vector<TColumnRange>*>(nullptr)}) {
    TCanvas32 canvas;
    canvas.AddSolidBrush(qRgba(127, 127, 127, 75));
    canvas.AddStrokeBrush(qRgba(0, 0, 255, 255), 1.5);
    QImage white = Surface(0x00FFFFFF);
    QImage grey = Surface(0x00CCCCCC);
    canvas.Attach(white);
    draw(canvas);
    canvas.DrawPathTwice(mask ? std::span<const TColumnRange>(*mask) : std::span<const TColumnRange>(), grey);
    for (QRgb background : {0x00FFFFFFu, 0x00CCCCCCu}) {
      QImage alone = Surface(background);
      canvas.Attach(alone);
      draw(canvas);
      if (mask) {
        canvas.DrawPath(*mask);
      } else {
        canvas.DrawPath();
      }
      EXPECT_TRUE(alone == (background == 0x00FFFFFFu ? white : grey)) << (mask ? "masked " : "whole ") << background;
    }
  }
  TCanvas32 canvas;
  canvas.AddStrokeBrush(qRgba(0, 0, 255, 255), 1.5);
  QImage image = Surface(0x00FFFFFF);
  QImage smaller(10, 10, QImage::Format_ARGB32);
  canvas.Attach(image);
  EXPECT_THROW(canvas.DrawPathTwice({}, smaller), std::invalid_argument);
}

TEST(Canvas32Test, RefusesOtherPixelFormats) {
  QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
  TCanvas32 canvas;
  EXPECT_THROW(canvas.Attach(image), std::invalid_argument);
}

}  // namespace
}  // namespace vasorel
