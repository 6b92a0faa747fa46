#include "console/views/trendgraph.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <set>
#include <vector>

namespace vasorel {
namespace {

constexpr QRgb White = 0x00FFFFFF;
constexpr QRgb Grey = 0x00CCCCCC;
constexpr QRgb Blue = qRgba(0, 0, 255, 255);
constexpr QRgb Green = qRgba(0, 127, 0, 255);
constexpr QRgb Red = qRgba(255, 0, 0, 255);

// A column that no grid line crosses at either scale.
constexpr int FreeX = 413;

TEST(TrendGeometryTest, CurveRowsOfSamples) {
  struct Case {
    std::int32_t sample;
    int y;
  };
  const Case cases[] = {
      {0, 249},    // 0 % on the bottom row
      {1000, -1},  // 100 % one row above the top
      {500, 124},  // on the middle grid line
      {250, 187},  // one row above the line at 188
      {750, 62},   // one row below the line at 61
      {-3, 249},   // truncation toward zero: -0.3 % like 0 %
      {-4, 250},   // just below the surface
      {1003, -1}, {1004, -2},
  };
  for (const Case& c : cases) EXPECT_EQ(CurveY(c.sample), c.y) << c.sample;
}

TEST(TrendGeometryTest, ErrorRowsAreFourTimesMagnified) {
  struct Case {
    std::int64_t error;
    std::int64_t y;
  };
  const Case cases[] = {{0, 124}, {1, 123}, {-1, 125}, {100, 24}, {-125, 249}, {1000, -876}};
  for (const Case& c : cases) EXPECT_EQ(ErrorY(c.error), c.y) << c.error;
  EXPECT_EQ(GraphMiddle, 125);  // the closing edge of the error area
}

TEST(TrendGeometryTest, SampleColumns) {
  struct Case {
    int i;
    int speed;
    int x;
  };
  const Case cases[] = {
      {0, 1, 750}, {1, 1, 749}, {749, 1, 1},  {750, 1, 0},    {0, 2, 750},
      {1, 2, 748}, {375, 2, 0}, {376, 2, -2}, {749, 2, -748},
  };
  for (const Case& c : cases) EXPECT_EQ(SampleX(c.i, c.speed), c.x) << c.i << " at " << c.speed;
}

std::set<int> FullGreyColumns(const QImage& image) {
  std::set<int> columns;
  for (int x = 0; x < image.width(); ++x) {
    bool grey = true;
    for (int y = 0; y < image.height() && grey; ++y) grey = image.pixel(x, y) == Grey;
    if (grey) columns.insert(x);
  }
  return columns;
}

std::set<int> FullGreyRows(const QImage& image) {
  std::set<int> rows;
  for (int y = 0; y < image.height(); ++y) {
    bool grey = true;
    for (int x = 0; x < image.width() && grey; ++x) grey = image.pixel(x, y) == Grey;
    if (grey) rows.insert(y);
  }
  return rows;
}

void ExpectGrid(const QImage& back, int step, std::size_t lines) {
  std::set<int> columns;
  for (int x = step; x < back.width(); x += step) columns.insert(x);
  ASSERT_EQ(columns.size(), lines);
  EXPECT_EQ(FullGreyColumns(back), columns);
  const std::set<int> rows{61, 124, 188};
  EXPECT_EQ(FullGreyRows(back), rows);
  for (int y = 0; y < back.height(); ++y)
    for (int x = 0; x < back.width(); ++x)
      if (!columns.contains(x) && !rows.contains(y)) {
        ASSERT_EQ(back.pixel(x, y), White) << x << "," << y;
      }
}

TEST(TrendGraphTest, StartsEmptyAtThe30SecondScale) {
  TTrendGraph graph;
  EXPECT_EQ(graph.GraphWidth(), 750);
  EXPECT_EQ(graph.GraphSpeed(), 1);
  EXPECT_TRUE(graph.SetpointList().empty());
  EXPECT_TRUE(graph.InputList().empty());
  EXPECT_TRUE(graph.OutputList().empty());
  EXPECT_EQ(graph.GraphBackBmp().size(), QSize(750, 250));
  EXPECT_EQ(graph.GraphBackBmp().format(), QImage::Format_ARGB32);
}

TEST(TrendGraphTest, GridAtBothScales) {
  TTrendGraph graph;
  {
    SCOPED_TRACE("30 s");
    ExpectGrid(graph.GraphBackBmp(), 25, 29);
    EXPECT_TRUE(FullGreyColumns(graph.GraphBackBmp()).contains(725));
  }
  EXPECT_EQ(graph.ToggleSpeed(), "15 segundos");
  EXPECT_EQ(graph.GraphSpeed(), 2);
  {
    SCOPED_TRACE("15 s");
    ExpectGrid(graph.GraphBackBmp(), 50, 14);
    EXPECT_TRUE(FullGreyColumns(graph.GraphBackBmp()).contains(700));
  }
  EXPECT_EQ(graph.ToggleSpeed(), "30 segundos");
  EXPECT_EQ(graph.GraphSpeed(), 1);
  ExpectGrid(graph.GraphBackBmp(), 25, 29);
}

TEST(TrendGraphTest, PushKeepsNewestFirstAndDropsTheOldestBeyondTheWidth) {
  TTrendGraph graph;
  for (std::int32_t v = 0; v <= 750; ++v) graph.PushSample(graph.InputList(), v);
  const TSampleList& list = graph.InputList();
  ASSERT_EQ(list.size(), 750u);
  EXPECT_EQ(list.front(), 750);
  EXPECT_EQ(list.back(), 1);  // sample 0, the oldest, went
  graph.ClearSamples();
  EXPECT_TRUE(graph.InputList().empty());
}

void Fill(TTrendGraph& graph, std::int32_t setpoint, std::int32_t input, std::int32_t output, int count = 750) {
  for (int i = 0; i < count; ++i) {
    graph.PushSample(graph.SetpointList(), setpoint);
    graph.PushSample(graph.InputList(), input);
    graph.PushSample(graph.OutputList(), output);
  }
}

constexpr TTraceFlags AllTraces{true, true, true, true};

TEST(TrendGraphTest, EmptyListsShowTheBareGrid) {
  for (int toggles : {0, 1}) {
    TTrendGraph graph;
    for (int t = 0; t < toggles; ++t) graph.ToggleSpeed();
    QImage target;
    graph.DrawTrend(target, AllTraces);
    EXPECT_EQ(target.format(), QImage::Format_ARGB32);
    EXPECT_TRUE(target == graph.GraphBackBmp()) << toggles;
  }
}

TEST(TrendGraphTest, FrameReplacesEveryPixelOfTheTarget) {
  TTrendGraph graph;
  QImage target(750, 250, QImage::Format_ARGB32);
  target.fill(0xFF123456);
  graph.DrawTrend(target, AllTraces);
  EXPECT_TRUE(target == graph.GraphBackBmp());
}

TEST(TrendGraphTest, ConstantCurvesLieOnTheirRowsInTheirColours) {
  struct Case {
    const char* trace;
    std::int32_t setpoint, input, output;
    int y;
    QRgb colour;
  };
  const Case cases[] = {
      {"setpoint", 500, 100, 900, 124, Blue},   {"input", 100, 500, 900, 124, Green},
      {"output", 100, 900, 500, 124, Red},      {"output 25 %", 100, 900, 250, 187, Red},
      {"input 75 %", 100, 750, 900, 62, Green},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    TTrendGraph graph;
    Fill(graph, c.setpoint, c.input, c.output);
    QImage target;
    graph.DrawTrend(target, TTraceFlags{});
    for (int x : {2, 100, FreeX, 725, 749}) EXPECT_EQ(target.pixel(x, c.y) & 0xFFFFFF, c.colour & 0xFFFFFF) << x;
    // Anti-aliased: the 1.5 px pen tints the neighbouring rows without covering them.
    for (int y : {c.y - 1, c.y + 1}) {
      const QRgb edge = target.pixel(FreeX, y);
      EXPECT_NE(edge, graph.GraphBackBmp().pixel(FreeX, y)) << y;
      EXPECT_NE(edge & 0xFFFFFF, c.colour & 0xFFFFFF) << y;
    }
    EXPECT_EQ(target.pixel(FreeX, c.y - 2), graph.GraphBackBmp().pixel(FreeX, c.y - 2));
    EXPECT_EQ(target.pixel(FreeX, c.y + 2), graph.GraphBackBmp().pixel(FreeX, c.y + 2));
  }
}

TEST(TrendGraphTest, OutputIsDrawnOverInputOverSetpoint) {
  TTrendGraph graph;
  Fill(graph, 500, 500, 500);
  QImage target;
  graph.DrawTrend(target, AllTraces);
  EXPECT_EQ(target.pixel(FreeX, 124) & 0xFFFFFF, Red & 0xFFFFFF);
  graph.DrawTrend(target, TTraceFlags{true, true, false, true});
  EXPECT_EQ(target.pixel(FreeX, 124) & 0xFFFFFF, Green & 0xFFFFFF);
}

TEST(TrendGraphTest, UncheckingATraceRemovesItFromTheNextFrame) {
  struct Case {
    const char* trace;
    TTraceFlags flags;
    int goneY;
  };
  // Setpoint on row 49, level on 124, output on 199.
  const Case cases[] = {
      {"setpoint", {false, true, true, true}, 49},
      {"input", {true, false, true, true}, 124},
      {"output", {true, true, false, true}, 199},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    TTrendGraph graph;
    Fill(graph, 800, 500, 200);
    QImage all;
    graph.DrawTrend(all, TTraceFlags{true, true, true, false});
    EXPECT_NE(all.pixel(FreeX, c.goneY), graph.GraphBackBmp().pixel(FreeX, c.goneY));
    QImage without;
    graph.DrawTrend(without, TTraceFlags{c.flags.Setpoint, c.flags.Input, c.flags.Output, false});
    EXPECT_EQ(without.pixel(FreeX, c.goneY), graph.GraphBackBmp().pixel(FreeX, c.goneY));
    for (int y : {49, 124, 199})
      if (y != c.goneY) {
        EXPECT_EQ(without.pixel(FreeX, y), all.pixel(FreeX, y)) << y;
      }
  }
}

TEST(TrendGraphTest, ErrorAreaAddsGreyUnderTheCurves) {
  TTrendGraph graph;
  Fill(graph, 600, 520, 200);  // error 80: area from row 44 down to the middle row
  QImage plain;
  graph.DrawTrend(plain, TTraceFlags{true, true, true, false});
  QImage withError;
  graph.DrawTrend(withError, AllTraces);

  // Translucent grey over white and over the grid line at 61 (255 -> 217, 204 -> 181).
  EXPECT_EQ(plain.pixel(FreeX, 80) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(withError.pixel(FreeX, 80) & 0xFFFFFF, qRgb(217, 217, 217) & 0xFFFFFF);
  EXPECT_EQ(withError.pixel(FreeX, 61) & 0xFFFFFF, qRgb(181, 181, 181) & 0xFFFFFF);
  // Opaque outline along the error line and along the closing edge on the middle row.
  EXPECT_EQ(withError.pixel(FreeX, 44) & 0xFFFFFF, qRgb(127, 127, 127) & 0xFFFFFF);
  EXPECT_EQ(withError.pixel(FreeX, 125) & 0xFFFFFF, qRgb(127, 127, 127) & 0xFFFFFF);
  // Outside the area nothing changes.
  EXPECT_EQ(withError.pixel(FreeX, 30), plain.pixel(FreeX, 30));
  EXPECT_EQ(withError.pixel(FreeX, 150), plain.pixel(FreeX, 150));
  // The curves stay on top: setpoint on 99 and level on 119 inside the area.
  EXPECT_EQ(withError.pixel(FreeX, 99) & 0xFFFFFF, Blue & 0xFFFFFF);
  EXPECT_EQ(withError.pixel(FreeX, 119) & 0xFFFFFF, Green & 0xFFFFFF);
}

TEST(TrendGraphTest, SteadyZeroErrorIsAThinBandAboveTheClosingEdge) {
  TTrendGraph graph;
  Fill(graph, 500, 500, 500);
  QImage target;
  graph.DrawTrend(target, TTraceFlags{false, false, false, true});
  const QRgb outline = qRgb(127, 127, 127) & 0xFFFFFF;
  for (int x : {0, FreeX, 749}) {
    EXPECT_EQ(target.pixel(x, 124) & 0xFFFFFF, outline) << x;
    EXPECT_EQ(target.pixel(x, 125) & 0xFFFFFF, outline) << x;
    EXPECT_EQ(target.pixel(x, 123), graph.GraphBackBmp().pixel(x, 123)) << x;
    EXPECT_EQ(target.pixel(x, 126), graph.GraphBackBmp().pixel(x, 126)) << x;
  }
}

TEST(TrendGraphTest, ErrorAreaNeedsLevelSamples) {
  TTrendGraph graph;
  for (int i = 0; i < 10; ++i) graph.PushSample(graph.SetpointList(), 900);
  QImage target;
  graph.DrawTrend(target, TTraceFlags{false, false, false, true});
  EXPECT_TRUE(target == graph.GraphBackBmp());
}

TEST(TrendGraphTest, FifteenSecondScaleKeepsAllSamplesAndShowsTheNewest376) {
  TTrendGraph graph;
  EXPECT_EQ(graph.ToggleSpeed(), "15 segundos");
  // Older samples high (row 24), the newest 376 low (row 224).
  for (int i = 0; i < 750; ++i) graph.PushSample(graph.InputList(), i < 374 ? 900 : 100);
  ASSERT_EQ(graph.InputList().size(), 750u);
  ASSERT_EQ(graph.InputList()[375], 100);
  ASSERT_EQ(graph.InputList()[376], 900);

  const TTraceFlags levelOnly{false, true, false, false};
  QImage target;
  graph.DrawTrend(target, levelOnly);
  EXPECT_EQ(target.pixel(11, 224) & 0xFFFFFF, Green & 0xFFFFFF);
  EXPECT_EQ(target.pixel(11, 24), graph.GraphBackBmp().pixel(11, 24));
  for (int y = 0; y < 190; ++y) ASSERT_EQ(target.pixel(1, y), graph.GraphBackBmp().pixel(1, y)) << y;

  // Back at 30 s the older half reappears on the left.
  EXPECT_EQ(graph.ToggleSpeed(), "30 segundos");
  graph.DrawTrend(target, levelOnly);
  EXPECT_EQ(target.pixel(11, 24) & 0xFFFFFF, Green & 0xFFFFFF);
  EXPECT_EQ(target.pixel(FreeX + 300, 224) & 0xFFFFFF, Green & 0xFFFFFF);
}

TEST(TrendGraphTest, NewestSampleSitsOnTheRightBorder) {
  TTrendGraph graph;
  graph.PushSample(graph.OutputList(), 600);
  QImage target;
  graph.DrawTrend(target, TTraceFlags{});
  // One sample: the stub from x = 751 to 750 lies wholly outside the surface.
  EXPECT_TRUE(target == graph.GraphBackBmp());
  graph.PushSample(graph.OutputList(), 600);
  graph.DrawTrend(target, TTraceFlags{});
  // The second reaches x = 749, the centre of the last column: half of it is covered.
  const QRgb half = target.pixel(749, 99);
  EXPECT_EQ(qRed(half), 255);
  EXPECT_GT(qGreen(half), 60);
  EXPECT_LT(qGreen(half), 150);
  EXPECT_EQ(target.pixel(748, 99), graph.GraphBackBmp().pixel(748, 99));
}

TEST(TrendGraphTest, ShowBackgroundPutsTheBareGridOnTheView) {
  TTrendGraph graph;
  Fill(graph, 500, 500, 500);
  QImage target;
  graph.DrawTrend(target, AllTraces);
  graph.ToggleSpeed();
  graph.ShowBackground(target);
  EXPECT_TRUE(target == graph.GraphBackBmp());
  EXPECT_EQ(graph.InputList().size(), 750u);
}

}  // namespace
}  // namespace vasorel
