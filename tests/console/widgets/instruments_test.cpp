#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QTest>

#include "console/widgets/cylgauge.h"
#include "console/widgets/ledlamp.h"
#include "console/widgets/paintbox.h"
#include "console/widgets/pictures.h"
#include "console/widgets/widgets.h"
#include "support/console/consoletest.h"

namespace vasorel {
namespace {

using test::Hex;
using test::PixelHex;

TEST(CylinderFillRowsTest, FillIsInProportionToThePositionRoundedToWholeRows) {
  const struct {
    int Position;
    int InnerHeight;
    int Rows;
  } cases[] = {
      {0, 198, 0},  {200, 198, 198}, {100, 198, 99},  {1, 198, 1},      // 0.99 rows shows one
      {-5, 198, 0}, {250, 198, 198},                                    // clamped to the range
      {1, 203, 1},  {3, 203, 3},     {101, 203, 103}, {199, 203, 202},  // 1.015, 3.045, 102.5 -> 103, 201.985
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CylinderFillRows(c.Position, 200, c.InnerHeight), c.Rows) << c.Position << " of " << c.InnerHeight;
  }
}

// Counts the paints and resizes a widget receives.
template <class Widget>
class TPaintCounter : public Widget {
 public:
  using Widget::Widget;
  int Paints = 0;
  int Resizes = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++Paints;
    Widget::paintEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    ++Resizes;
    Widget::resizeEvent(event);
  }
};

template <class Widget>
int PaintsAfter(TPaintCounter<Widget>& widget, const std::function<void()>& change) {
  QApplication::processEvents();
  widget.Paints = 0;
  change();
  QApplication::processEvents();
  return widget.Paints;
}

TEST(CylinderGaugeTest, ClampsThePositionAndRepaintsOnlyWhenTheFillChanges) {
  TPaintCounter<TCylinderGauge> gauge(nullptr,
                                      TCylinderGauge::TColors{Qt::blue, Qt::black, Qt::white, Qt::black, false});
  gauge.resize(15, 205);
  gauge.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge));
  gauge.SetPosition(300);
  EXPECT_EQ(gauge.Position(), 200);
  gauge.SetPosition(-1);
  EXPECT_EQ(gauge.Position(), 0);
  EXPECT_EQ(PaintsAfter(gauge, [&] { gauge.SetPosition(100); }), 1);
  // 203 inner rows: positions 100 and 101 fill 101.5 -> 102 and 102.5 -> 103 rows; 100 again changes nothing.
  EXPECT_EQ(PaintsAfter(gauge, [&] { gauge.SetPosition(100); }), 0);
  EXPECT_EQ(PaintsAfter(gauge, [&] { gauge.SetPosition(101); }), 1);
  EXPECT_EQ(PaintsAfter(gauge, [&] { gauge.SetPosition(250); }), 1);
  EXPECT_EQ(PaintsAfter(gauge, [&] { gauge.SetPosition(200); }), 0);
}

TEST(CylinderGaugeTest, DrawsItsFillFromTheBottomInsideTheBorder) {
  TCylinderGauge gauge(nullptr,
                       TCylinderGauge::TColors{QColor(0xFCC674), Qt::black, Qt::white, QColor(0x808080), false});
  gauge.resize(15, 205);
  gauge.SetPosition(100);
  const QImage image = gauge.grab().toImage();
  // 203 inner rows (1 to 203); position 100 fills 102 of them, rows 102 to 203.
  EXPECT_EQ(PixelHex(image, 0, 100), Hex(0x808080));  // border
  EXPECT_EQ(PixelHex(image, 7, 203), Hex(0xFCC674));  // bottom row of the fill
  EXPECT_EQ(PixelHex(image, 7, 103), Hex(0xFCC674));
  EXPECT_EQ(PixelHex(image, 7, 102), Hex(0x000000));  // the fill's top line
  EXPECT_EQ(PixelHex(image, 7, 101), Hex(0xFFFFFF));  // empty part
}

TEST(LedLampTest, RepaintsOnlyWhenTheStateChanges) {
  TPaintCounter<TLedLamp> led(nullptr, QSize(30, 15), 0x00FF00);
  led.resize(32, 17);
  led.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&led));
  EXPECT_FALSE(led.LedOn());
  EXPECT_EQ(PaintsAfter(led, [&] { led.SetLedOn(false); }), 0);
  EXPECT_EQ(PaintsAfter(led, [&] { led.SetLedOn(true); }), 1);
  EXPECT_TRUE(led.LedOn());
  EXPECT_EQ(PaintsAfter(led, [&] { led.SetLedOn(true); }), 0);
  EXPECT_EQ(PaintsAfter(led, [&] { led.SetLedOn(!led.LedOn()); }), 1);
}

TEST(LedLampTest, ADeferredStateIsReadAtOnceAndPaintedOncePerFlush) {
  TPaintCounter<TLedLamp> led(nullptr, QSize(30, 15), 0x00FF00);
  led.resize(32, 17);
  led.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&led));
  // Four control steps between two display refreshes: the state follows each one at once.
  EXPECT_EQ(PaintsAfter(led,
                        [&] {
                          for (const bool on : {true, false, true, true}) {
                            led.SetLedOnDeferred(on);
                            EXPECT_EQ(led.LedOn(), on);
                          }
                          EXPECT_TRUE(led.RepaintPending());
                        }),
            0);
  EXPECT_EQ(PaintsAfter(led, [&] { led.FlushRepaint(); }), 1);
  EXPECT_FALSE(led.RepaintPending());
  EXPECT_EQ(led.grab().toImage().pixelColor(16, 12), led.FaceColor(true));
  // Back where it was shown before the next refresh: nothing to paint.
  EXPECT_EQ(PaintsAfter(led,
                        [&] {
                          led.SetLedOnDeferred(false);
                          led.SetLedOnDeferred(true);
                          led.FlushRepaint();
                        }),
            0);
  // A command that must show at once still does, over a pending deferred state.
  led.SetLedOnDeferred(false);
  EXPECT_EQ(PaintsAfter(led, [&] { led.SetLedOn(false); }), 1);
  EXPECT_EQ(PaintsAfter(led, [&] { led.FlushRepaint(); }), 0);
}

TEST(LedLampTest, ALitLampShowsItsColourInsideTheBorderAndAnUnlitOneIsDimmed) {
  TLedLamp led(nullptr, QSize(22, 38), 0xFF3328);
  led.resize(24, 40);
  EXPECT_EQ(led.LampRect(), QRect(1, 1, 22, 38));
  const QImage off = led.grab().toImage();
  led.SetLedOn(true);
  const QImage on = led.grab().toImage();
  EXPECT_EQ(PixelHex(on, 0, 0), Hex(ColorLedBorder));
  EXPECT_EQ(PixelHex(on, 23, 39), Hex(ColorLedBorder));
  EXPECT_EQ(PixelHex(on, 12, 30), Hex(0xFF3328));
  const QColor dim = off.pixelColor(12, 30);
  EXPECT_LT(dim.lightness(), QColor(0xFF3328).lightness());
  // The raised inner border: lighter on top, darker at the bottom.
  EXPECT_GT(on.pixelColor(12, 1).lightness(), on.pixelColor(12, 38).lightness());
}

TEST(PaintBoxTest, ShowsItsBufferAndIgnoresTheAlphaTheDrawingLeft) {
  TPaintBox32 box(nullptr, QSize(20, 10));
  EXPECT_EQ(box.size(), QSize(20, 10));
  EXPECT_EQ(box.Buffer().size(), QSize(20, 10));
  EXPECT_EQ(box.Buffer().format(), QImage::Format_ARGB32);
  box.Buffer().fill(0x00CCCCCC);  // alpha 0, as the graph grid is written
  box.Buffer().setPixel(3, 4, 0x80123456);
  const QImage shown = box.grab().toImage();
  EXPECT_EQ(PixelHex(shown, 0, 0), Hex(0xCCCCCC));
  EXPECT_EQ(PixelHex(shown, 3, 4), Hex(0x123456));
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 255);
}

TEST(PaintBoxTest, RepaintsOnlyTheRegionItIsGiven) {
  class TRecordingBox : public TPaintBox32 {
   public:
    using TPaintBox32::TPaintBox32;
    QRegion Painted;

   protected:
    void paintEvent(QPaintEvent* event) override {
      Painted += event->region();
      TPaintBox32::paintEvent(event);
    }
  } box(nullptr, QSize(100, 60));
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QApplication::processEvents();
  box.Painted = QRegion();
  box.Invalidate(QRegion());
  QApplication::processEvents();
  EXPECT_TRUE(box.Painted.isEmpty());
  const QRegion region = QRegion(10, 10, 20, 5) + QRegion(50, 40, 30, 10);
  box.Invalidate(region);
  QApplication::processEvents();
  EXPECT_FALSE(box.Painted.isEmpty());
  EXPECT_TRUE((box.Painted - region).isEmpty());
}

TEST(PicturesTest, TheCloseCrossIsOrangeRedWithAWhiteOutlineOnTransparency) {
  const QImage cross = CloseCrossPicture().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(cross.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(cross.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(cross.pixel(8, 0)), 0);
  for (const QPoint at : {QPoint(7, 7), QPoint(3, 3), QPoint(12, 3), QPoint(3, 12), QPoint(12, 12)}) {
    EXPECT_EQ(PixelHex(cross, at.x(), at.y()), Hex(ColorCloseCross)) << at.x() << "," << at.y();
    EXPECT_EQ(qAlpha(cross.pixel(at)), 255);
  }
  for (const QPoint at : {QPoint(2, 2), QPoint(13, 13), QPoint(7, 4)}) {
    EXPECT_EQ(cross.pixel(at), 0xFFFFFFFFu) << at.x() << "," << at.y();
  }
}

TEST(PicturesTest, TheAboutPicturesHaveTheirSizes) {
  const QImage info = InfoPicture().toImage();
  EXPECT_EQ(info.size(), QSize(16, 16));
  EXPECT_EQ(PixelHex(info, 13, 10), Hex(ColorInfoSign));
  EXPECT_EQ(PixelHex(info, 10, 11), Hex(0xFFFFFF));  // the sign's letter
  EXPECT_EQ(LogoPicture().size(), QSize(300, 107));
  const QIcon icon = ApplicationIcon();
  EXPECT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
}

TEST(TrackBarTest, ArrowKeysMoveTheThumbTheWayTheyPoint) {
  TTrackBar bar(nullptr, 2);
  bar.setValue(100);
  QTest::keyClick(&bar, Qt::Key_Up);
  EXPECT_EQ(bar.value(), 99);  // the thumb went up, towards the minimum
  QTest::keyClick(&bar, Qt::Key_Down);
  QTest::keyClick(&bar, Qt::Key_Down);
  EXPECT_EQ(bar.value(), 101);
}

TEST(AutoSizeLabelTest, WidthFollowsTheTextAndTheLeftEdgeStays) {
  TAutoSizeLabel label(nullptr);
  label.setGeometry(315, 260, 0, 13);
  label.setText(QStringLiteral("100 Hz"));
  EXPECT_EQ(label.geometry(),
            QRect(315, 260, QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("100 Hz")), 13));
  label.setText(QString());
  EXPECT_EQ(label.width(), 0);
}

TEST(LabelTest, ALabelGivenItsCurrentTextIsNeitherRepaintedNorResized) {
  QWidget panel;
  panel.resize(200, 80);
  TPaintCounter<TLabel> label(&panel);
  TPaintCounter<TAutoSizeLabel> autoSize(&panel);
  label.setGeometry(10, 10, 50, 16);
  autoSize.setGeometry(10, 40, 0, 13);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  label.setText(QStringLiteral("48,7%"));
  autoSize.setText(QStringLiteral("100 Hz"));
  QApplication::processEvents();
  const QRect labelPlace = label.geometry();
  const QRect autoSizePlace = autoSize.geometry();
  label.Resizes = 0;
  autoSize.Resizes = 0;
  EXPECT_EQ(PaintsAfter(label, [&] { label.setText(QStringLiteral("48,7%")); }), 0);
  EXPECT_EQ(PaintsAfter(autoSize, [&] { autoSize.setText(QStringLiteral("100 Hz")); }), 0);
  EXPECT_EQ(label.Resizes + autoSize.Resizes, 0);
  EXPECT_EQ(label.geometry(), labelPlace);
  EXPECT_EQ(autoSize.geometry(), autoSizePlace);
  // A new text still shows.
  EXPECT_EQ(PaintsAfter(autoSize, [&] { autoSize.setText(QStringLiteral("99 Hz")); }), 1);
  EXPECT_LT(autoSize.width(), autoSizePlace.width());
}

TEST(ClickLabelTest, ALeftClickInsideReportsAClick) {
  TClickLabel label(nullptr);
  label.resize(71, 13);
  int clicks = 0;
  QObject::connect(&label, &TClickLabel::clicked, [&] { ++clicks; });
  QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  QTest::mouseClick(&label, Qt::RightButton, Qt::NoModifier, QPoint(10, 5));
  EXPECT_EQ(clicks, 1);
}

TEST(TitleStripTest, AnAmpersandIsShownAsItself) {
  TTitleStrip strip(nullptr, 0xA6ECE6);
  strip.resize(426, 24);
  strip.setText(QStringLiteral("D I A G R A M A   P & I D"));
  EXPECT_EQ(strip.textFormat(), Qt::PlainText);
  // With the ampersand as a mnemonic the text would be drawn one character short.
  TTitleStrip shorter(nullptr, 0xA6ECE6);
  shorter.resize(426, 24);
  shorter.setText(QStringLiteral("D I A G R A M A   P  I D"));
  EXPECT_NE(strip.grab().toImage(), shorter.grab().toImage());
}

}  // namespace
}  // namespace vasorel
