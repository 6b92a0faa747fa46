#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "console/views/plotframe.h"

namespace vasorel {
namespace {

std::vector<TStepSample> Samples(std::initializer_list<std::pair<double, double>> timeLevel) {
  std::vector<TStepSample> samples;
  for (const auto& [t, level] : timeLevel) {
    TStepSample s;
    s.Time = t;
    s.Level = level;
    samples.push_back(s);
  }
  return samples;
}

TValveTrace Trace(std::initializer_list<std::pair<double, double>> outputStem) {
  TValveTrace trace(16);
  for (const auto& [output, stem] : outputStem) trace.Push(output, stem);
  return trace;
}

TEST(ValvePlotFrame, BothAxesOnOneScaleInASquareZoomedToTheNewestSamplesWithinTheSpan) {
  const QSize size(300, 260);
  // Unzoomed, or with nothing to show: 0 to 100 % on both, a line every 20 %.
  const TValveTrace cycle = Trace({{10, 10}, {45, 48}, {55, 52}, {50, 51}});
  for (const TValvePlotFrame& f :
       {ValvePlotFrame(cycle, 0, size, false), ValvePlotFrame(TValveTrace(4), 0, size, true)}) {
    EXPECT_EQ(f.Area, QRectF(TValvePlotFrame::Axis, 8, 212, 212));
    EXPECT_EQ(f.XLow, 0);
    EXPECT_EQ(f.XHigh, 100);
    EXPECT_EQ(f.YLow, 0);
    EXPECT_EQ(f.YHigh, 100);
    EXPECT_EQ(f.XTicks, (std::vector<double>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(f.YTicks, f.XTicks);
    EXPECT_DOUBLE_EQ(f.X(50), TValvePlotFrame::Axis + 106);
    EXPECT_DOUBLE_EQ(f.Y(0), f.Area.bottom());
  }
  // The newest three: output 45..55 and stem 48..52; both span 12 % (the wider range and a tenth
  // each side), each centred on its own data, so the diagonal keeps 45°.
  const TValvePlotFrame zoom = ValvePlotFrame(cycle, 3, size, true);
  EXPECT_DOUBLE_EQ(zoom.XLow, 44);
  EXPECT_DOUBLE_EQ(zoom.XHigh, 56);
  EXPECT_DOUBLE_EQ(zoom.YLow, 44);
  EXPECT_DOUBLE_EQ(zoom.YHigh, 56);
  EXPECT_DOUBLE_EQ(zoom.X(56) - zoom.X(44), zoom.Y(44) - zoom.Y(56));
  ASSERT_GE(zoom.XTicks.size(), 3u);
  for (double tick : zoom.XTicks) {
    EXPECT_GE(tick, 44 - 1e-9);
    EXPECT_LE(tick, 56 + 1e-9);
  }
  // At the scale's end the span stays whole inside 0..100; a still valve spans 2 %.
  const TValvePlotFrame edge = ValvePlotFrame(Trace({{95, 99}, {100, 100}}), 0, size, true);
  EXPECT_DOUBLE_EQ(edge.XHigh, 100);
  EXPECT_DOUBLE_EQ(edge.XLow, 94);
  EXPECT_DOUBLE_EQ(edge.YHigh, 100);
  const TValvePlotFrame still = ValvePlotFrame(Trace({{30, 31}, {30, 31}}), 0, size, true);
  EXPECT_DOUBLE_EQ(still.XHigh - still.XLow, 2);
  EXPECT_DOUBLE_EQ(still.YLow, 30);
}

TEST(ValvePlotAlpha, TheOldestEighthFaintestTheNewestOpaqueInEightSteps) {
  EXPECT_EQ(ValvePlotAlpha(0, 1), 255);
  EXPECT_EQ(ValvePlotAlpha(0, 800), 48);
  EXPECT_EQ(ValvePlotAlpha(799, 800), 255);
  int last = 0, steps = 0;
  for (std::size_t k = 0; k < 800; ++k) {
    const int alpha = ValvePlotAlpha(k, 800);
    EXPECT_GE(alpha, last);
    if (alpha != last) ++steps;
    last = alpha;
  }
  EXPECT_EQ(steps, 8);
}

TEST(StepPlotFrame, HoldsTheWholeChangeWithZeroAtLeastHalfAPercentTallAndASecondWide) {
  const QSize size(300, 120);
  // A rise of 4 % over 35 s: zero at the bottom, the top at +4 %, a line every 10 s inside.
  TStepPlotFrame rise = StepPlotFrame(Samples({{0, 50}, {20, 52}, {35, 54}}), 50, size);
  EXPECT_EQ(rise.Area, QRectF(6, 6, 288, 108));
  EXPECT_DOUBLE_EQ(rise.Duration, 35);
  EXPECT_DOUBLE_EQ(rise.Low, 0);
  EXPECT_DOUBLE_EQ(rise.High, 4);
  EXPECT_EQ(rise.GridSeconds, (std::vector<int>{10, 20, 30}));
  EXPECT_DOUBLE_EQ(rise.X(0), rise.Area.left());
  EXPECT_DOUBLE_EQ(rise.X(35), rise.Area.right());
  EXPECT_DOUBLE_EQ(rise.Y(0), rise.Area.bottom());
  EXPECT_DOUBLE_EQ(rise.Y(4), rise.Area.top());

  // A fall keeps zero at the top; a still level gets half a percent; one sample a second.
  const TStepPlotFrame fall = StepPlotFrame(Samples({{0, 50}, {12, 47}}), 50, size);
  EXPECT_DOUBLE_EQ(fall.Low, -3);
  EXPECT_DOUBLE_EQ(fall.High, 0);
  const TStepPlotFrame still = StepPlotFrame(Samples({{0.2, 50}}), 50, size);
  EXPECT_DOUBLE_EQ(still.Duration, 1);
  EXPECT_DOUBLE_EQ(still.High - still.Low, 0.5);
  EXPECT_TRUE(still.GridSeconds.empty());
}

std::vector<TBodePoint> Bode(std::initializer_list<std::array<double, 3>> points) {
  std::vector<TBodePoint> out;
  for (const auto& [w, db, deg] : points) {
    TBodePoint p;
    p.W = w;
    p.MagnitudeDb = db;
    p.PhaseDeg = deg;
    out.push_back(p);
  }
  return out;
}

TEST(BodeFrame, RangesInWholeStepsWithinTheirLimitsAndDecadeLines) {
  const QSize size(520, 300);
  const TBodeFrame f = BodeFrame(Bode({{0.01, 55, -95}, {0.5, 3, -170}, {20, -33, -260}}), size);
  EXPECT_DOUBLE_EQ(f.DbLow, -40);
  EXPECT_DOUBLE_EQ(f.DbHigh, 60);
  EXPECT_DOUBLE_EQ(f.PhaseLow, -270);
  EXPECT_DOUBLE_EQ(f.PhaseHigh, -90);
  EXPECT_EQ(f.Decades, (std::vector<double>{0.01, 0.1, 1, 10}));
  EXPECT_EQ(f.DbTicks, (std::vector<double>{-40, -20, 0, 20, 40, 60}));
  EXPECT_EQ(f.PhaseTicks, (std::vector<double>{-270, -180, -90}));
  // The two plots share the width right of the scales, one above the other.
  EXPECT_DOUBLE_EQ(f.Magnitude.left(), TBodeFrame::Axis);
  EXPECT_DOUBLE_EQ(f.Magnitude.width(), f.Phase.width());
  EXPECT_LT(f.Magnitude.bottom(), f.Phase.top());
  EXPECT_DOUBLE_EQ(f.X(0.01), f.Magnitude.left());
  EXPECT_DOUBLE_EQ(f.X(20), f.Magnitude.right());
  EXPECT_NEAR(f.X(1), f.Magnitude.left() + 2 / std::log10(2000) * f.Magnitude.width(), 1e-9);
  // Beyond the range a value sits on the plot's edge.
  EXPECT_DOUBLE_EQ(f.YMagnitude(200), f.Magnitude.top());
  EXPECT_DOUBLE_EQ(f.YPhase(-900), f.Phase.bottom());

  // A flat curve still gets 40 dB and 180°; a huge one stops at ±80 dB and −540°.
  const TBodeFrame flat = BodeFrame(Bode({{0.1, -1, -100}, {1, -2, -120}}), size);
  EXPECT_DOUBLE_EQ(flat.DbHigh - flat.DbLow, 40);
  EXPECT_DOUBLE_EQ(flat.PhaseHigh - flat.PhaseLow, 180);
  const TBodeFrame huge = BodeFrame(Bode({{0.1, 300, 0}, {1, -300, -2000}}), size);
  EXPECT_DOUBLE_EQ(huge.DbLow, -80);
  EXPECT_DOUBLE_EQ(huge.DbHigh, 80);
  EXPECT_DOUBLE_EQ(huge.PhaseLow, -540);
  EXPECT_DOUBLE_EQ(huge.PhaseHigh, 0);
}

std::vector<TResponsePoint> Response(std::initializer_list<std::array<double, 3>> points) {
  std::vector<TResponsePoint> out;
  for (const auto& [t, setpoint, level] : points) {
    TResponsePoint p;
    p.Time = t;
    p.Setpoint = setpoint;
    p.Level = level;
    out.push_back(p);
  }
  return out;
}

TEST(ResponseFrame, SpansTheLeastTimeOrTheMeasuredOneAndWholePercentsRoundWhatItShows) {
  const QSize size(520, 200);
  // Measured for 20 s, predicted beyond the least span: what lies past 60 s does not widen the range.
  const TResponseFrame f = ResponseFrame(Response({{0, 50, 50}, {20, 60, 57.4}}),
                                         Response({{0, 50, 50}, {40, 60, 61.2}, {90, 60, 99}}), size, 60);
  EXPECT_DOUBLE_EQ(f.Span, 60);
  EXPECT_DOUBLE_EQ(f.Low, 49);
  EXPECT_DOUBLE_EQ(f.High, 63);
  EXPECT_EQ(f.LevelTicks, (std::vector<double>{50, 52, 54, 56, 58, 60, 62}));
  EXPECT_EQ(f.TimeTicks, (std::vector<double>{0, 10, 20, 30, 40, 50, 60}));
  EXPECT_DOUBLE_EQ(f.X(60), f.Area.right());
  EXPECT_DOUBLE_EQ(f.Y(49), f.Area.bottom());

  // A long measured response sets the span, with a label every 30 s; the range stays in 0..100.
  const TResponseFrame along = ResponseFrame(Response({{0, 0, 0.5}, {150, 100, 99.6}}), {}, size, 60);
  EXPECT_DOUBLE_EQ(along.Span, 150);
  EXPECT_DOUBLE_EQ(along.Low, 0);
  EXPECT_DOUBLE_EQ(along.High, 100);
  EXPECT_EQ(along.TimeTicks, (std::vector<double>{0, 30, 60, 90, 120, 150}));
  EXPECT_EQ(along.LevelTicks.front(), 0);
  EXPECT_EQ(along.LevelTicks.size(), 11u);
}

TEST(ContributionBarFrame, ClipsToTheScaleAndMarksAValueBeyondItWithATip) {
  const QSize size(220, 16);
  const TBarFrame half = ContributionBarFrame(size, 50);
  EXPECT_DOUBLE_EQ(half.Mid, 110);
  EXPECT_DOUBLE_EQ(half.Half, 108);
  EXPECT_EQ(half.Bar, QRectF(110, 3, 54, 10));
  EXPECT_FALSE(half.Tip);
  EXPECT_EQ(half.Ticks, (std::vector<double>{56, 164}));

  const TBarFrame negative = ContributionBarFrame(size, -250);
  EXPECT_EQ(negative.Bar, QRectF(2, 3, 108, 10));
  ASSERT_TRUE(negative.Tip);
  EXPECT_DOUBLE_EQ(negative.Tip->at(1).x(), 1);
  const TBarFrame positive = ContributionBarFrame(size, 100.5);
  ASSERT_TRUE(positive.Tip);
  EXPECT_DOUBLE_EQ(positive.Tip->at(1).x(), 219);
  EXPECT_FALSE(ContributionBarFrame(size, 100).Tip);
}

TEST(HistoryGrid, LabelsAtNiceStepsInsideTheViewAndDecimalsForSmallOnes) {
  THistoryFrame f;
  f.Left = 40;
  f.Top = 18;
  f.Width = 700;
  f.Height = 301;
  f.T0 = 3;
  f.T1 = 63;
  // 60 s on 700 px: a label at least 70 px apart is 6 s, so 10 s.
  const THistoryGrid grid = HistoryGrid(f, 70);
  EXPECT_DOUBLE_EQ(grid.Step, 10);
  EXPECT_EQ(grid.Decimals, 0);
  EXPECT_EQ(grid.Ticks, (std::vector<double>{10, 20, 30, 40, 50, 60}));
  ASSERT_EQ(grid.Columns.size(), 6u);
  EXPECT_EQ(grid.Columns.front(), static_cast<int>(std::lround(7 * 700 / 60.0)));
  EXPECT_EQ(grid.Rows.size(), 9u);
  EXPECT_EQ(grid.Rows.front(), 270);  // 10 %, near the bottom

  f.T0 = 0;
  f.T1 = 1.5;
  const THistoryGrid fine = HistoryGrid(f, 70);
  EXPECT_DOUBLE_EQ(fine.Step, 0.2);
  EXPECT_EQ(fine.Decimals, 1);
}

TEST(HistoryFollowSpan, TakesTheFirstSpanThatHoldsTheRunThenDoubles) {
  EXPECT_DOUBLE_EQ(HistoryFollowSpan(0), 30);
  EXPECT_DOUBLE_EQ(HistoryFollowSpan(30), 30);
  EXPECT_DOUBLE_EQ(HistoryFollowSpan(30.04), 60);
  EXPECT_DOUBLE_EQ(HistoryFollowSpan(4000), 7200);
  EXPECT_DOUBLE_EQ(HistoryFollowSpan(86401), 172800);
}

}  // namespace
}  // namespace vasorel
