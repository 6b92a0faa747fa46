#include "console/views/pipeview.h"

#include <QDir>
#include <QImage>
#include <QLocale>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "console/views/pipetest.h"

namespace vasorel {
namespace {

using namespace vasorel::test;

TEST(PipeView, BackgroundIsTheDiagramWithTheFullLevelMark) {
  TPipeView view;
  for (const bool charge : {false, true, false}) {
    view.DrawPipeBackground(charge);
    const QImage diagram = LayoutDiagram(charge);
    const QImage& back = view.PipeBackBmp();
    ASSERT_EQ(back.size(), QSize(420, 260));
    ASSERT_EQ(back.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 260; ++y) {
      for (int x = 0; x < 420; ++x) {
        const bool onMark = y == 115 && x >= 160 && x <= 251;
        ASSERT_EQ(back.pixel(x, y), onMark ? Mark : diagram.pixel(x, y)) << x << "," << y;
      }
    }
    // The mark goes onto the copy, never into the kept diagram.
    EXPECT_EQ(diagram.pixel(200, 115), Grey);
  }
}

TEST(PipeView, CopyPipeBackgroundShowsTheBareDiagram) {
  TPipeView view;
  view.DrawPipeBackground(false);
  QImage target(420, 260, QImage::Format_ARGB32);
  target.fill(Qt::green);
  view.CopyPipeBackground(target);
  EXPECT_EQ(target, view.PipeBackBmp());
}

TEST(PipeView, LiquidRowsTruncateAndClamp) {
  const struct {
    double percent;
    int rows;
  } cases[] = {{0, 0}, {0.99, 0}, {1, 1}, {37.9, 37}, {99.999, 99}, {100, 100}, {-3, 0}, {140, 100}, {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(LiquidRows(c.percent), c.rows) << c.percent;
}

// Blue at alpha 64 over the pixel below, to within one step of rounding.
void ExpectBlended(QRgb actual, QRgb below, int x, int y) {
  const auto blend = [](int blue, int channel) { return (blue * 64 + channel * 191) / 255.0; };
  EXPECT_NEAR(qRed(actual), blend(0, qRed(below)), 1.0) << x << "," << y;
  EXPECT_NEAR(qGreen(actual), blend(0, qGreen(below)), 1.0) << x << "," << y;
  EXPECT_NEAR(qBlue(actual), blend(255, qBlue(below)), 1.0) << x << "," << y;
  EXPECT_EQ(qAlpha(actual), 255) << x << "," << y;
}

struct TLiquidCase {
  double percent;
  int surfaceRow;
};

class PipeViewLiquid : public ::testing::TestWithParam<TLiquidCase> {};

TEST_P(PipeViewLiquid, FillsWholePercentRowsUnderASolidSurface) {
  const TLiquidCase c = GetParam();
  for (const bool charge : {true, false}) {
    TPipeView view;
    view.DrawPipeBackground(charge);
    TPipeFrame frame;
    frame.ChargeLayout = charge;
    frame.PercLoad = c.percent;
    QImage target;  // the view gives it the size of the diagram
    view.DrawPipeView(target, frame);
    ASSERT_EQ(target.size(), QSize(420, 260));
    const QImage& back = view.PipeBackBmp();
    // The columns clear of the value texts inside the tank.
    std::vector<int> columns;
    for (int x = 160; x <= 251; ++x) {
      if (x < 185 || x > 235) columns.push_back(x);
    }
    for (int y = 90; y <= 217; ++y) {
      for (const int x : columns) {
        if (y == c.surfaceRow) {
          ASSERT_EQ(target.pixel(x, y), SurfaceBlue) << x << "," << y;
        } else if (y > c.surfaceRow && y < 215) {
          ExpectBlended(target.pixel(x, y), back.pixel(x, y), x, y);
        } else {
          ASSERT_EQ(target.pixel(x, y), back.pixel(x, y)) << x << "," << y;
        }
      }
    }
    // Nothing outside the tank's inside changes colour except where texts go.
    EXPECT_EQ(target.pixel(159, c.surfaceRow), back.pixel(159, c.surfaceRow));
    EXPECT_EQ(target.pixel(252, c.surfaceRow), back.pixel(252, c.surfaceRow));
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, PipeViewLiquid,
                         ::testing::Values(TLiquidCase{0, 215}, TLiquidCase{37.9, 178}, TLiquidCase{100, 115}));

TPipeFrame QuietFrame(bool charge) {
  TPipeFrame frame;
  frame.ChargeLayout = charge;
  frame.PercLoad = 20;
  return frame;
}

QRect DifferenceBounds(const QImage& a, const QImage& b) {
  QRect bounds;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

TEST(PipeView, SetpointAndOutputValuesSwapPlacesWithTheLayout) {
  const struct {
    bool charge;
    bool setpoint;  // which caption carries the text
    QPoint at;
  } cases[] = {
      {true, true, {347, 19}},
      {true, false, {242, 19}},
      {false, true, {242, 19}},
      {false, false, {347, 19}},
  };
  for (const auto& c : cases) {
    TPipeView view;
    view.DrawPipeBackground(c.charge);
    const TPipeFrame quiet = QuietFrame(c.charge);
    TPipeFrame marked = quiet;
    (c.setpoint ? marked.SpValCaption : marked.OuValCaption) = QStringLiteral("88.8%");
    QImage without;
    QImage with;
    view.DrawPipeView(without, quiet);
    view.DrawPipeView(with, marked);
    const QRect ink = DifferenceBounds(without, with);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(QRect(c.at, QSize(40, 14)).contains(ink))
        << "text at " << ink.x() << "," << ink.y() << " size " << ink.width() << "x" << ink.height();
    // The point of the other layout stays clear.
    const QPoint other = c.at.x() == 347 ? QPoint(242, 19) : QPoint(347, 19);
    EXPECT_FALSE(ink.intersects(QRect(other, QSize(40, 14))));
  }
}

TEST(PipeView, EveryValueTextStartsAtItsPoint) {
  TPipeView view;
  TPipeFrame frame = QuietFrame(true);
  frame.InValCaption = QStringLiteral("48.7%");
  frame.DisturbNoiseCaption = QStringLiteral("2.0%");
  QImage image;
  view.DrawPipeView(image, frame);
  for (const TPipeText& text : PipeTexts(frame)) {
    if (text.Text.isEmpty()) continue;
    // Tahoma's digits start within a pixel of the point and stand below the ascent line.
    const QRect cell(text.At, QSize(6, 14));
    bool dark = false;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) dark = dark || qGray(image.pixel(x, y)) < 100;
    }
    EXPECT_TRUE(dark) << text.Text.toStdString() << " at " << text.At.x() << "," << text.At.y();
  }
}

class PipeViewText : public ::testing::Test {
 protected:
  void TearDown() override { QLocale::setDefault(FSaved); }

 private:
  QLocale FSaved;
};

TEST_F(PipeViewText, UnitsFollowTheNumberWithoutABlank) {
  const struct {
    QLocale locale;
    QString flow;
    QString volume;
    QString height;
    QString percent;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), QString::fromUtf8("0.013m³/s"), QString::fromUtf8("0.5m³"),
       QStringLiteral("1.25m"), QStringLiteral("37.9%")},
      {QLocale(QLocale::German, QLocale::Germany), QString::fromUtf8("0,013m³/s"), QString::fromUtf8("0,5m³"),
       QStringLiteral("1,25m"), QStringLiteral("37,9%")},
  };
  for (const auto& c : cases) {
    QLocale::setDefault(c.locale);
    EXPECT_EQ(FlowText(0.0125), c.flow);
    EXPECT_EQ(VolumeText(0.5), c.volume);
    EXPECT_EQ(HeightText(1.25), c.height);
    EXPECT_EQ(PercentText(37.94), c.percent);
  }
  // The transmitter's dead time shows only while there is one.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(DelayText(1), QString::fromUtf8("θ = 1,0 s"));
  EXPECT_EQ(DelayText(0.25), QString::fromUtf8("θ = 0,25 s"));
  EXPECT_TRUE(DelayText(0).isEmpty());
}

TEST(PipeTimeTextTest, SaysTheSpeedAboveOneAndWhatTheKeysDoWhilePaused) {
  EXPECT_EQ(TimeText(1, false), QString());
  EXPECT_EQ(TimeText(20, false), QStringLiteral("×20"));
  EXPECT_EQ(TimeText(1, true), QStringLiteral("En pausa: F9 sigue, F10 avanza"));
  EXPECT_EQ(TimeText(5, true), QStringLiteral("×5 · En pausa: F9 sigue, F10 avanza"));
}

TEST_F(PipeViewText, FrameTextsTakeTheTankValuesInOrder) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  TPipeFrame frame;
  frame.ChargeLayout = false;
  frame.SpValCaption = QStringLiteral("sp");
  frame.OuValCaption = QStringLiteral("ou");
  frame.InValCaption = QStringLiteral("in");
  frame.DisturbNoiseCaption = QStringLiteral("noise");
  frame.V1 = 1;
  frame.V2 = 2;
  frame.V3 = 3;
  frame.V4 = 4;
  frame.PercLoad = 55.56;
  frame.RealLoadVolume = 0.5;
  frame.RealLoadHeight = 0.75;
  frame.CurChargeFlow = 0.001;
  frame.CurDischargeFlow = 0.002;
  frame.CurDistChargeFlow = 0.003;
  frame.CurDistDischargeFlow = 0.004;
  frame.TransportDelay = 1;
  frame.TimeCaption = TimeText(10, false);
  frame.LeakFlow = 0.002;
  frame.TransmitterAlarm = true;
  const auto texts = PipeTexts(frame);
  const std::vector<std::pair<QPoint, std::string>> expected = {
      {{242, 19}, "sp"},         {{347, 19}, "ou"},        {{314, 76}, "in"},
      {{67, 48}, "1.0%"},        {{160, 53}, "0.001m³/s"}, {{331, 188}, "2.0%"},
      {{331, 223}, "0.002m³/s"}, {{55, 104}, "3.0%"},      {{140, 76}, "0.003m³/s"},
      {{81, 223}, "4.0%"},       {{41, 188}, "0.004m³/s"}, {{270, 171}, "noise"},
      {{187, 140}, "55.6%"},     {{187, 155}, "0.5m³"},    {{187, 170}, "0.75m"},
      {{298, 150}, "θ = 1.0 s"}, {{8, 6}, "×10"},          {{110, 242}, "fuga 0.002m³/s"},
      {{258, 80}, ""},
  };
  ASSERT_EQ(texts.size(), expected.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].At, expected[i].first) << i;
    EXPECT_EQ(texts[i].Text.toStdString(), expected[i].second) << i;
    // In red: the level's reading while the transmitter is in alarm, and the leak.
    EXPECT_EQ(texts[i].Alarm, i == 2 || i == 17) << i;
  }
  frame.LeakFlow = 0;
  EXPECT_TRUE(PipeTexts(frame)[17].Text.isEmpty());
}

// What a refresh's frame shows of the alarms: «FALLO» for a failure the student may see, the reading
// in red out of its range, a valve stuck only while stiction holds it away from its demand, and a
// leak only while one the student may see acts.
TEST(PipeView, TheFrameShowsTheAlarmsTheStudentMaySee) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  TStepSnapshot snapshot;
  snapshot.InVal = 104;
  snapshot.Alarm = TTransmitterAlarm::AboveRange;
  snapshot.Tank.Stuck = {true, true, false, true};
  snapshot.Tank.Demands = {52, 40, 10, 0};
  snapshot.Tank.Openings = {50, 39.8, 0, 0};
  snapshot.Tank.LeakFlow = 0.002;
  snapshot.Faults.Items[0].Kind = TFaultKind::Leak;
  snapshot.Faults.Items[0].Active = true;
  snapshot.Faults.Items[0].Hidden = true;
  snapshot.Faults.Count = 1;
  TPipeFrame frame = PipeFrameOf(snapshot, TLoopReading{}, true);
  EXPECT_EQ(frame.InValCaption.toStdString(), "104.0%");
  EXPECT_TRUE(frame.TransmitterAlarm);
  // V2 stuck 0.2 from its demand reads as following it; V3 moves; V4 rests on its demand.
  EXPECT_EQ(frame.Stuck, (std::array<bool, 4>{true, false, false, false}));
  EXPECT_EQ(frame.LeakFlow, 0);  // hidden

  snapshot.Alarm = TTransmitterAlarm::Failed;
  snapshot.Faults.Items[0].Hidden = false;
  frame = PipeFrameOf(snapshot, TLoopReading{}, true);
  EXPECT_EQ(frame.InValCaption.toStdString(), "FALLO");
  EXPECT_DOUBLE_EQ(frame.LeakFlow, 0.002);
  snapshot.Faults.Items[0].Active = false;
  snapshot.Alarm = TTransmitterAlarm::None;
  frame = PipeFrameOf(snapshot, TLoopReading{}, true);
  EXPECT_FALSE(frame.TransmitterAlarm);
  EXPECT_EQ(frame.LeakFlow, 0);
}

// LT in red and a stuck valve in orange, each within its own symbol and nowhere else.
TEST(PipeView, AnAlarmRecoloursItsSymbolOnly) {
  for (const bool charge : {true, false}) {
    SCOPED_TRACE(charge);
    TPipeView view;
    view.DrawPipeBackground(charge);
    QImage plain, marked;
    TPipeFrame frame = QuietFrame(charge);
    view.DrawPipeViewFull(plain, frame);
    frame.TransmitterAlarm = true;
    frame.Stuck[0] = true;
    view.DrawPipeViewFull(marked, frame);
    const QRect changed = DifferenceBounds(plain, marked);
    ASSERT_FALSE(changed.isEmpty());
    int red = 0, orange = 0;
    for (int y = changed.top(); y <= changed.bottom(); ++y) {
      for (int x = changed.left(); x <= changed.right(); ++x) {
        const QRgb pixel = marked.pixel(x, y);
        if (pixel == plain.pixel(x, y)) continue;
        const QPoint at(x, y);
        const bool inTransmitter = QRect(QPoint(293, 120), QPoint(321, 148)).contains(at);
        const bool inV1 = QRect(QPoint(102, 58), QPoint(124, 77)).contains(at);
        ASSERT_TRUE(inTransmitter || inV1) << x << "," << y;
        // Ink keeps its darkness, now in the alarm's hue.
        if (inTransmitter && qRed(pixel) > qGreen(pixel) + 40 && qRed(pixel) > qBlue(pixel) + 40) ++red;
        if (inV1 && qRed(pixel) > qBlue(pixel) + 40 && qGreen(pixel) > qBlue(pixel)) ++orange;
      }
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(orange, 20);
  }
}

// A run's frames: the level rises and falls through whole rows, the texts grow and shrink.
TPipeFrame RunFrame(int tick, bool charge) {
  TPipeFrame frame;
  frame.ChargeLayout = charge;
  const double level = 50 + 48 * std::sin(tick * 0.3);
  frame.PercLoad = tick % 9 == 4 ? frame.PercLoad : level;
  frame.SpValCaption = tick % 5 == 0 ? QStringLiteral("100.0%") : QStringLiteral("5.0%");
  frame.OuValCaption = QString::number(tick * 7.3, 'f', 1) + u'%';
  frame.InValCaption = tick % 3 == 0 ? QString() : QString::number(level, 'f', 1) + u'%';
  frame.DisturbNoiseCaption = QStringLiteral("2.0%");
  frame.V1 = tick % 4 == 0 ? 0 : 100;
  frame.V2 = 30;
  frame.V3 = tick % 7;
  frame.PercLoad = level;
  frame.RealLoadVolume = level / 100;
  frame.RealLoadHeight = level / 80;
  frame.CurChargeFlow = tick % 2 == 0 ? 0.01 : 0.0125;
  // The alarms come and go on their own beats.
  frame.TransmitterAlarm = tick % 11 < 3;
  frame.Stuck[static_cast<std::size_t>(tick % 4)] = tick % 6 < 2;
  frame.LeakFlow = tick % 8 < 3 ? 0.001 * (1 + tick % 2) : 0;
  return frame;
}

// In and out of cascade the frame brings its own background (FT and FC on V1's line), FT's reading
// beside FT; the partial frames still match the whole one.
TEST(PipeView, ACascadeFrameDrawsFtAndFcWithFtsReadingAndLeavesThemAgain) {
  TPipeView view;
  QImage target;
  QImage whole;
  const QImage simple = view.PipeBackBmp().copy();
  for (int tick = 0; tick < 30; ++tick) {
    TPipeFrame frame = RunFrame(tick, true);
    frame.Cascade = tick >= 10 && tick < 20;
    frame.FlowCaption = QString::number(30 + tick, 'f', 1) + u'%';
    view.DrawPipeView(target, frame);
    view.DrawPipeViewFull(whole, frame);
    ASSERT_EQ(target, whole) << "frame " << tick;
    EXPECT_EQ(view.PipeBackBmp() != simple, frame.Cascade) << "frame " << tick;
    EXPECT_EQ(PipeTexts(frame).back().Text.isEmpty(), !frame.Cascade) << "frame " << tick;
  }
  // FT and FC lie right of V1's I/P and above the tank: the rest of the diagram is the simple one's.
  TPipeFrame cascade = RunFrame(0, true);
  cascade.Cascade = true;
  view.DrawPipeView(target, cascade);
  const QRect instruments(QPoint(189, 20), QPoint(256, 101));
  for (int y = 0; y < simple.height(); ++y) {
    for (int x = 0; x < simple.width(); ++x) {
      if (!instruments.contains(x, y)) {
        ASSERT_EQ(view.PipeBackBmp().pixel(x, y), simple.pixel(x, y)) << x << "," << y;
      }
    }
  }
  // Driving V2 there is no cascade to draw.
  TStepSnapshot snapshot;
  snapshot.Flow.Mode = TCascadeMode::Cascade;
  EXPECT_TRUE(PipeFrameOf(snapshot, {}, true).Cascade);
  EXPECT_FALSE(PipeFrameOf(snapshot, {}, false).Cascade);
  snapshot.Flow.Mode = TCascadeMode::Simple;
  EXPECT_FALSE(PipeFrameOf(snapshot, {}, true).Cascade);
}

TEST(PipeView, PartialFramesMatchTheWholeFrameAndReportWhatChanged) {
  TPipeView view;
  QImage target;
  QImage whole;
  bool charge = true;
  for (int tick = 0; tick < 60; ++tick) {
    if (tick == 30) {
      charge = false;
      view.DrawPipeBackground(charge);
    }
    const TPipeFrame frame = RunFrame(tick, charge);
    const QImage before = target.copy();
    const QRegion changed = view.DrawPipeView(target, frame);
    view.DrawPipeViewFull(whole, frame);
    ASSERT_EQ(target, whole) << "frame " << tick;
    if (tick == 0 || tick == 30) {
      EXPECT_EQ(changed, QRegion(target.rect())) << "frame " << tick;
      continue;
    }
    EXPECT_FALSE((QRegion(target.rect()) - changed).isEmpty()) << "frame " << tick;
    for (int y = 0; y < target.height(); ++y) {
      for (int x = 0; x < target.width(); ++x) {
        if (target.pixel(x, y) != before.pixel(x, y)) {
          ASSERT_TRUE(changed.contains(QPoint(x, y))) << "frame " << tick << " at " << x << "," << y;
        }
      }
    }
  }
  // The same frame again: nothing to do.
  const TPipeFrame last = RunFrame(59, charge);
  EXPECT_TRUE(view.DrawPipeView(target, last).isEmpty());
  // Another frame of the layout on a target drawn on elsewhere: the whole frame.
  target.fill(Qt::green);
  EXPECT_EQ(view.DrawPipeView(target, last), QRegion(target.rect()));
  view.DrawPipeViewFull(whole, last);
  EXPECT_EQ(target, whole);
}

}  // namespace
}  // namespace vasorel
