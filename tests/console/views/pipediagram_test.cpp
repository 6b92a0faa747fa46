/*
 * Loads the plant diagram in its charge and discharge layouts and checks both at pixel level. Line
 * work is compared with tables of single pixels that must be black or exactly the background grey,
 * lettering with the bounding box of the non-grey pixels in a region. The parameterised tests run
 * once per layout and join the shared tables to those of the layout under test. Moving anything in
 * a drawing means changing its coordinates here, in the shared tables if both layouts have it.
 */
#include "console/views/pipediagram.h"

#include <QDir>
#include <QImage>
#include <QLocale>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "console/views/pipetest.h"

namespace vasorel {
namespace {

using namespace vasorel::test;

// Alpha is masked off, as the test of size and background checks it separately. A dark
// anti-aliased grey does not count as black.
bool IsBlack(QRgb pixel) { return (pixel & 0xFFFFFF) == 0; }

// Bounding box of the pixels in region that differ from the grey, skipping those ignore names.
QRect InkBounds(const QImage& image, const QRect& region, const std::function<bool(int, int)>& ignore = {}) {
  // A null rectangle united with a pixel gives just that pixel, so the first ink found starts the
  // box. Without ink the result stays empty and matches none of the expected boxes.
  QRect bounds;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      // The default ignore is an empty std::function, and calling one throws, so it is tested
      // first.
      if (ignore && ignore(x, y)) continue;
      // Any shade but the exact grey is ink, so even a faint anti-aliased edge widens the box.
      if (image.pixel(x, y) != Grey) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

// Both corners belong to the box: Box(199, 224, 217, 234) is 19 pixels wide and 11 high.
QRect Box(int x0, int y0, int x1, int y1) { return QRect(QPoint(x0, y0), QPoint(x1, y1)); }

struct TPixel {
  int x;
  int y;
  // False demands the exact background grey, not merely something other than black, so an
  // anti-aliased pixel fails either way.
  bool black;
};

// Pixels named by the geometry of the diagram, shared by both layouts.
const std::vector<TPixel> CommonPixels = {
    // tank walls and bottom
    {157, 101, true},
    {159, 101, true},
    {158, 160, true},
    {156, 160, false},
    {160, 160, false},
    {252, 101, true},
    {254, 160, true},
    {251, 160, false},
    {255, 160, false},
    {158, 100, false},
    {157, 217, true},
    {254, 217, true},
    {200, 215, true},
    {200, 217, true},
    {200, 218, false},
    {200, 214, false},
    {160, 115, false},
    // inlet through V1
    {27, 71, false},
    {28, 71, true},
    {60, 71, true},
    {102, 71, true},
    {95, 68, true},
    {95, 74, true},
    {95, 67, false},
    {95, 75, false},
    {94, 68, false},
    {102, 65, true},
    {102, 77, true},
    {102, 64, false},
    {102, 78, false},
    {124, 65, true},
    {124, 77, true},
    {113, 71, true},
    {108, 62, true},
    {118, 62, true},
    {107, 62, false},
    {119, 62, false},
    {150, 71, true},
    {219, 71, true},
    {220, 71, false},
    {219, 90, true},
    {219, 107, true},
    {216, 100, true},
    {222, 100, true},
    {215, 100, false},
    {223, 100, false},
    {219, 108, false},
    // disturbance inlet through V3
    {27, 93, false},
    {28, 93, true},
    {74, 93, true},
    {74, 87, true},
    {74, 99, true},
    {96, 87, true},
    {96, 99, true},
    {96, 86, false},
    {80, 84, true},
    {90, 84, true},
    {79, 84, false},
    {91, 84, false},
    {85, 88, true},
    {140, 93, true},
    {191, 93, true},
    {192, 93, false},
    {191, 107, true},
    {191, 108, false},
    // outlet through V2
    {255, 213, true},
    {280, 213, true},
    {309, 207, true},
    {309, 219, true},
    {309, 220, false},
    {331, 207, true},
    {331, 219, true},
    {320, 213, true},
    {315, 204, true},
    {325, 204, true},
    {314, 204, false},
    {326, 204, false},
    {384, 213, true},
    {385, 213, false},
    {377, 210, true},
    {377, 216, true},
    // disturbance outlet through V4
    {156, 213, true},
    {120, 213, true},
    {103, 213, true},
    {110, 210, true},
    {110, 216, true},
    {81, 207, true},
    {81, 219, true},
    {103, 207, true},
    {103, 219, true},
    {103, 206, false},
    {87, 204, true},
    {97, 204, true},
    {86, 204, false},
    {98, 204, false},
    {50, 213, true},
    {28, 213, true},
    {27, 213, false},
    {35, 210, true},
    {35, 216, true},
    // level transmitter
    {256, 134, true},
    {280, 134, true},
    {294, 134, true},
    {295, 134, true},
    {296, 134, false},
    {320, 134, true},
    {319, 134, true},
    {321, 134, false},
    {307, 121, true},
    {307, 122, true},
    {307, 146, true},
    {307, 147, true},
    {307, 148, false},
    // level controller and the dashed measurement line
    {294, 35, true},
    {320, 35, true},
    {307, 22, true},
    {307, 21, false},
    {307, 48, true},
    {307, 49, true},
    {307, 54, true},
    {307, 55, false},
    {307, 66, false},
    {307, 67, true},
    {307, 78, true},
    {307, 79, false},
    {307, 90, false},
    {307, 91, true},
    {307, 102, true},
    {307, 103, false},
    {307, 114, false},
    {307, 115, true},
    {307, 120, true},
};

// Expected only when V1 is the control valve. Dashes are pinned at both ends: on row 35, 234 and
// 248 are black while 249 and 260 are grey and 261 is black again, which makes a dash of 15 pixels
// and a gap of 12. The grey entries at the end name places where the discharge layout has ink,
// such as (365, 60), so a mix-up of the layouts fails.
const std::vector<TPixel> ChargePixels = {
    // V1 is a control valve, its signal rises to the I/P box
    {113, 58, true},
    {113, 57, true},
    {113, 36, true},
    {113, 35, true},
    {112, 35, false},
    {150, 35, true},
    {163, 35, true},
    // I/P box
    {164, 23, true},
    {188, 23, true},
    {164, 48, true},
    {188, 48, true},
    {163, 22, false},
    {189, 49, false},
    {176, 23, true},
    {164, 30, true},
    {170, 26, true},
    {171, 36, true},
    {169, 30, false},
    {172, 30, false},
    // controller output, dashed
    {189, 35, true},
    {196, 35, true},
    {197, 35, false},
    {208, 35, false},
    {209, 35, true},
    {221, 35, true},
    {222, 35, false},
    {233, 35, false},
    {234, 35, true},
    {248, 35, true},
    {249, 35, false},
    {260, 35, false},
    {261, 35, true},
    {275, 35, true},
    {276, 35, false},
    {287, 35, false},
    {288, 35, true},
    {296, 35, true},
    // setpoint arrow into LC from the right
    {365, 35, true},
    {366, 35, false},
    {340, 35, true},
    {318, 35, true},
    {325, 32, true},
    {325, 38, true},
    {326, 31, false},
    // V2 is manual: no diaphragm, no signal
    {320, 200, false},
    {320, 190, false},
    {365, 60, false},
    {365, 176, false},
};

// Counterpart of ChargePixels, with V2 as the control valve. The dash that turns the corner is
// pinned on both legs: it starts at (361, 35), reaches the corner at (365, 35) and ends at (365,
// 47), 17 pixels with the corner counted once. The grey pixel (366, 35) shows that it does not run
// on to the right.
const std::vector<TPixel> DischargePixels = {
    // V1 is manual
    {113, 58, false},
    {113, 45, false},
    {150, 35, false},
    // setpoint arrow into LC from the left
    {248, 35, false},
    {249, 35, true},
    {270, 35, true},
    {296, 35, true},
    {289, 32, true},
    {289, 38, true},
    // controller output, dashed, round the corner and down to the I/P box
    {318, 35, true},
    {323, 35, true},
    {324, 35, false},
    {335, 35, false},
    {336, 35, true},
    {348, 35, true},
    {349, 35, false},
    {360, 35, false},
    {361, 35, true},
    {365, 35, true},
    {366, 35, false},
    {365, 47, true},
    {365, 48, false},
    {365, 59, false},
    {365, 60, true},
    {365, 74, true},
    {365, 75, false},
    {365, 86, false},
    {365, 87, true},
    {365, 101, true},
    {365, 102, false},
    {365, 113, false},
    {365, 114, true},
    // I/P box
    {353, 121, true},
    {377, 121, true},
    {353, 146, true},
    {377, 146, true},
    {352, 120, false},
    {378, 147, false},
    {357, 124, true},
    {358, 134, true},
    {356, 128, false},
    // V2 signal and control valve
    {365, 147, true},
    {365, 176, true},
    {340, 176, true},
    {320, 176, true},
    {319, 176, false},
    {320, 190, true},
    {320, 200, true},
    {315, 204, true},
    {325, 204, true},
    {314, 204, false},
    {326, 204, false},
};

// The parameter is true for the charge layout and false for the discharge layout.
class PipeDiagramLayout : public ::testing::TestWithParam<bool> {};

TEST_P(PipeDiagramLayout, HasItsSizeGreyBackgroundAndBlackInk) {
  const QImage image = LayoutDiagram(GetParam());
  // A wrong size ends the test here, before the reads below could fall outside the image.
  ASSERT_EQ(image.size(), QSize(420, 260));
  EXPECT_EQ(image.pixel(0, 0), Grey);
  EXPECT_EQ(image.pixel(419, 259), Grey);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      ASSERT_EQ(qAlpha(pixel), 255);
      // Black and the grey, or an anti-aliased grey between them on letters and rings.
      ASSERT_TRUE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) && qRed(pixel) <= 220)
          << "pixel " << x << "," << y;
    }
  }
}

TEST_P(PipeDiagramLayout, MatchesTheGeometryPixelForPixel) {
  const bool charge = GetParam();
  const QImage image = LayoutDiagram(charge);
  // A copy, because the layout's own pixels are appended and the common table serves both runs.
  std::vector<TPixel> pixels = CommonPixels;
  const auto& own = charge ? ChargePixels : DischargePixels;
  pixels.insert(pixels.end(), own.begin(), own.end());
  for (const TPixel& p : pixels) {
    const QRgb pixel = image.pixel(p.x, p.y);
    if (p.black) {
      EXPECT_TRUE(IsBlack(pixel)) << "expected black at " << p.x << "," << p.y;
    } else {
      EXPECT_EQ(pixel, Grey) << "expected grey at " << p.x << "," << p.y;
    }
  }
}

struct TInkBox {
  QRect expected;
  // The search region is the expected box widened by this many pixels on each side, and ink in
  // that rim enlarges the result and fails the test. The P of the I/P box allows only 1: in the
  // charge layout it ends at (186, 46), and a margin of 2 would reach the frame at column 188 and
  // row 48.
  int margin;
  std::function<bool(int, int)> ignore;  // the signal line a mark sits on
};

std::vector<TInkBox> CommonInkBoxes() {
  return {
      {Box(199, 224, 217, 234), 2, {}},  // TK
      {Box(126, 52, 144, 62), 2, {}},    // V1
      {Box(99, 104, 117, 114), 2, {}},   // V3
      {Box(288, 224, 306, 234), 2, {}},  // V2
      {Box(101, 190, 120, 200), 2, {}},  // V4
      {Box(275, 158, 284, 168), 2, {}},  // N
      {Box(261, 138, 272, 155), 2, {}},  // noise mark
  };
}

std::vector<TInkBox> LayoutInkBoxes(bool charge) {
  // The inner lambda captures the column by value because it is kept in a TInkBox after this call
  // has returned. Leaving out column 113, for example, stops the signal line through the mark at
  // rows 40 to 50 from stretching its bounds over the whole region, rows 38 to 52.
  const auto onColumn = [](int column) { return [column](int x, int) { return x == column; }; };
  const auto onRow = [](int line) { return [line](int, int y) { return y == line; }; };
  if (charge) {
    return {
        {Box(347, 41, 364, 51), 2, {}},  // SP
        {Box(110, 40, 116, 50), 2, onColumn(113)},
        {Box(139, 31, 149, 38), 2, onRow(35)},
        {Box(179, 36, 186, 46), 1, {}},  // P of the I/P box
    };
  }
  return {
      {Box(252, 41, 269, 51), 2, {}},  // SP
      {Box(362, 157, 368, 166), 2, onColumn(365)},
      {Box(338, 172, 348, 179), 2, onRow(176)},
      {Box(317, 182, 323, 192), 2, onColumn(320)},
      {Box(367, 134, 373, 144), 1, {}},  // P of the I/P box
  };
}

// Equality of the boxes checks place and size together, and also that nothing else is drawn within
// the margin.
TEST_P(PipeDiagramLayout, LettersAndMarksFillTheirBoxes) {
  const bool charge = GetParam();
  const QImage image = LayoutDiagram(charge);
  std::vector<TInkBox> boxes = CommonInkBoxes();
  for (TInkBox& box : LayoutInkBoxes(charge)) boxes.push_back(std::move(box));
  for (const TInkBox& box : boxes) {
    // Box(199, 224, 217, 234) with margin 2 is searched from (197, 222) to (219, 236).
    const QRect region = box.expected.adjusted(-box.margin, -box.margin, box.margin, box.margin);
    EXPECT_EQ(InkBounds(image, region, box.ignore), box.expected)
        << "box at " << box.expected.x() << "," << box.expected.y();
  }
}

TEST_P(PipeDiagramLayout, BubbleLettersAreCentredCapitalsElevenHigh) {
  const QImage image = LayoutDiagram(GetParam());
  // The centres of the two rings, the level controller above and the level transmitter below. The
  // pixel tables put the rings 13 pixels from these centres, so a radius of 10 stays clear of
  // their lines.
  for (const QPoint centre : {QPoint(307, 35), QPoint(307, 134)}) {
    // The inside of the ring holds nothing but the letters.
    const auto outsideRing = [centre](int x, int y) {
      const int dx = x - centre.x();
      const int dy = y - centre.y();
      return dx * dx + dy * dy > 10 * 10;
    };
    // The square runs from 10 pixels before the centre to 10 after it, 21 in all; outsideRing then
    // drops its corners, where the ring's ink could lie.
    const QRect letters = InkBounds(image, QRect(centre - QPoint(10, 10), QSize(21, 21)), outsideRing);
    EXPECT_EQ(letters.top(), centre.y() - 5);
    EXPECT_EQ(letters.bottom(), centre.y() + 5);
    // The sum is exactly twice the centre for letters of odd width. An even width cannot be
    // centred on a pixel, hence the tolerance of 1, which is half a pixel of offset.
    EXPECT_NEAR(letters.left() + letters.right(), 2 * centre.x(), 1);
    EXPECT_GE(letters.width(), 12);
  }
}

// Bool() yields false and true, and the name generator labels the two runs by layout instead of by
// index.
INSTANTIATE_TEST_SUITE_P(Layouts, PipeDiagramLayout, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Charge" : "Discharge"; });

// A failed lookup must leave the caller's image as it was, in size and in pixels.
TEST(PipeDiagram, LoadResBitmapIgnoresANullImageAndUnknownNames) {
  // Nothing is compared here: the call passes by returning without touching the null pointer.
  LoadResBitmap(QStringLiteral("PIPECHARGEBMP"), nullptr);
  // A size and colour unlike the diagram's, so that any replacement shows in the comparison.
  QImage untouched(3, 2, QImage::Format_RGB32);
  untouched.fill(Qt::red);
  const QImage before = untouched.copy();
  LoadResBitmap(QStringLiteral("PIPEOTHERBMP"), &untouched);
  EXPECT_EQ(untouched, before);
  // Names are matched with their case, so the lower-case spelling of a valid name counts as
  // unknown.
  LoadResBitmap(QStringLiteral("pipechargebmp"), &untouched);
  EXPECT_EQ(untouched, before);
}

// Catches both names leading to one picture. It would also fail if neither loaded, since two null
// images compare equal.
TEST(PipeDiagram, TheLayoutsDiffer) { EXPECT_NE(Diagram("PIPECHARGEBMP"), Diagram("PIPEDISCHARGEBMP")); }

}  // namespace
}  // namespace vasorel
