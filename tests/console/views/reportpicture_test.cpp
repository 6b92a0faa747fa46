#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>

#include <cmath>

#include "console/views/reportpicture.h"
#include "console/widgets/theme.h"
#include "support/console/consoletest.h"

namespace vasorel::test {
namespace {

// 30 s of flat traces (750 refreshes of 40 ms): setpoint 50 %, level 25 %, output 75 %.
TReportInputs FlatTraces(int speed = 1) {
  TReportInputs in;
  for (int i = 0; i < 750; ++i) {
    in.Setpoint.push_back(500);
    in.Level.push_back(250);
    in.Output.push_back(750);
  }
  in.Speed = speed;
  in.Moment = QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9));
  in.Tuning = TuningInEffect(DefaultTuning);
  return in;
}

int Column(double age, int speed = 1) { return static_cast<int>(std::floor(ReportX(age, speed))); }
int Row(double percent) { return static_cast<int>(std::floor(ReportY(percent))); }

// Whether the colour appears within two rows of the given row, in that column.
bool TraceNear(const QImage& picture, int x, int y, QRgb color) {
  for (int dy = -2; dy <= 2; ++dy) {
    if ((picture.pixel(x, y + dy) & 0xFFFFFF) == (color & 0xFFFFFF)) return true;
  }
  return false;
}

TEST(ReportGeometryTest, PutsTheNewestSampleOnTheRightEdgeAndTheSpanOnTheLeft) {
  EXPECT_DOUBLE_EQ(ReportX(0, 1), ReportPlot.left() + ReportPlot.width());
  EXPECT_DOUBLE_EQ(ReportX(30, 1), ReportPlot.left());
  EXPECT_DOUBLE_EQ(ReportX(15, 2), ReportPlot.left());
  // Twice the console's graph: one refresh is 2 pixels on the 30 s scale, 4 on the 15 s one.
  EXPECT_DOUBLE_EQ(ReportX(0, 1) - ReportX(0.04, 1), 2);
  EXPECT_DOUBLE_EQ(ReportX(0, 2) - ReportX(0.04, 2), 4);
  EXPECT_DOUBLE_EQ(ReportY(0), ReportPlot.top() + ReportPlot.height());
  EXPECT_DOUBLE_EQ(ReportY(100), ReportPlot.top());
  EXPECT_EQ(ReportPlot.size(), QSize(1500, 500));
  EXPECT_TRUE(QRect(QPoint(0, 0), ReportSize).contains(ReportPlot));
}

TEST(ReportPictureTest, HasItsSizeAxesAndTheShownTracesInTheConsolesColours) {
  const QImage picture = ReportPicture(FlatTraces());
  ASSERT_EQ(picture.size(), ReportSize);
  // The axes: the column left of the plot and the row under it are ink.
  const int axisColumn = ReportPlot.left() - 1;
  const int axisRow = ReportPlot.bottom() + 1;
  for (const double percent : {5.0, 33.0, 95.0}) EXPECT_EQ(PixelHex(picture, axisColumn, Row(percent)), "#000000");
  for (const double age : {1.5, 14.5, 28.5}) EXPECT_EQ(PixelHex(picture, Column(age), axisRow), "#000000");
  // Labelled ticks every 5 s under the axis, none between.
  EXPECT_EQ(PixelHex(picture, Column(10), axisRow + 5), "#000000");
  EXPECT_EQ(PixelHex(picture, Column(12.5), axisRow + 5), "#FFFFFF");

  for (const double age : {0.5, 12.0, 29.0}) {
    EXPECT_TRUE(TraceNear(picture, Column(age), Row(50), ColorSetPoint)) << age;
    EXPECT_TRUE(TraceNear(picture, Column(age), Row(25), ColorInput)) << age;
    EXPECT_TRUE(TraceNear(picture, Column(age), Row(75), ColorOutput)) << age;
  }
  // Nothing but paper and grid between the traces.
  EXPECT_EQ(PixelHex(picture, Column(12.3), Row(62.7)), "#FFFFFF");
}

TEST(ReportPictureTest, DrawsOnlyTheCheckedTracesAndTheSpanOfItsScale) {
  TReportInputs in = FlatTraces(2);
  in.Traces.Output = false;
  const QImage picture = ReportPicture(in);
  EXPECT_TRUE(TraceNear(picture, Column(14, 2), Row(50), ColorSetPoint));
  EXPECT_FALSE(TraceNear(picture, Column(7, 2), Row(75), ColorOutput));
  // On the 15 s scale the left edge is 15 s old; the 30 s of samples do not spill out of the plot.
  EXPECT_FALSE(TraceNear(picture, ReportPlot.left() - 3, Row(50), ColorSetPoint));
}

TEST(ReportPictureTest, TheErrorTraceIsFourTimesTheErrorAboutHalfHeightWithItsArea) {
  TReportInputs in = FlatTraces();
  in.Traces = {false, false, false, true};
  // Setpoint 50 % less level 45 %: an error of 5 %, drawn at 50 + 4 x 5 = 70 %.
  for (std::int32_t& level : in.Level) level = 450;
  const QImage picture = ReportPicture(in);
  EXPECT_TRUE(TraceNear(picture, Column(10), Row(70), ColorLoopGrey));
  EXPECT_FALSE(TraceNear(picture, Column(10), Row(57.5), ColorLoopGrey));
  // Between zero and the line the translucent grey; above the line the paper.
  const QRgb filled = picture.pixel(Column(10.3), Row(63.3));
  EXPECT_EQ(qRed(filled), qBlue(filled));
  EXPECT_LT(qRed(filled), 0xF0);
  EXPECT_EQ(PixelHex(picture, Column(10.3), Row(76.3)), "#FFFFFF");
}

TEST(ReportPictureTest, AnEmptyTrendGivesTheAxesAlone) {
  TReportInputs in;
  in.Moment = QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9));
  const QImage picture = ReportPicture(in);
  ASSERT_EQ(picture.size(), ReportSize);
  EXPECT_EQ(PixelHex(picture, ReportPlot.left() - 1, Row(50)), "#000000");
}

struct TTextCase {
  const char* Name;
  QLocale Locale;
  const char* Plant;
  const char* Tuning;
};

class ReportTextTest : public ::testing::TestWithParam<TTextCase> {};

TEST_P(ReportTextTest, NamesThePlantAndTheTuningAsThePanelsShowThem) {
  const TTextCase& c = GetParam();
  TLocaleScope locale(c.Locale);
  EXPECT_EQ(ReportTitle(QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9))),
            QStringLiteral("Vasorel - Tanque · 15/03/2024 14:05:09"));
  TPlant gravity = DefaultPlant;
  gravity.GravityDischarge = true;
  gravity.MaxFlow = 0.25;
  EXPECT_EQ(ReportPlantText(DefaultPlant), QString::fromUtf8(c.Plant));
  EXPECT_TRUE(ReportPlantText(gravity).endsWith(QStringLiteral("descarga por gravedad")));
  EXPECT_EQ(ReportTuningText({12.5, 800, 0}), QString::fromUtf8(c.Tuning));
}

INSTANTIATE_TEST_SUITE_P(Locales, ReportTextTest,
                         ::testing::Values(TTextCase{"Point", QLocale::c(),
                                                     "Tanque 1.0 m³, Ø 1.0 m, Qmáx 0.1 m³/s, descarga constante",
                                                     "Kp 12.5  TI 800 ms  TD 0 ms"},
                                           TTextCase{"Comma", QLocale(QLocale::Spanish, QLocale::Spain),
                                                     "Tanque 1,0 m³, Ø 1,0 m, Qmáx 0,1 m³/s, descarga constante",
                                                     "Kp 12,5  TI 800 ms  TD 0 ms"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SaveReportPictureTest, WritesAPngOrTellsWhyAndLeavesTheOldFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QImage picture = ReportPicture(FlatTraces());
  const QString file = dir.filePath(QStringLiteral("240315140509-grafico.png"));
  EXPECT_EQ(SaveReportPicture(picture, file), QString());
  EXPECT_EQ(QImage(file).size(), ReportSize);

  const QString missing = dir.filePath(QStringLiteral("no/such/folder/a.png"));
  const QString error = SaveReportPicture(picture, missing);
  EXPECT_TRUE(error.startsWith(QStringLiteral("No se pudo guardar el gráfico en «") + missing + u'»'))
      << error.toStdString();
  EXPECT_FALSE(QFile::exists(missing));

  // A name that is a folder cannot be replaced; the folder stays.
  const QString folder = dir.filePath(QStringLiteral("folder.png"));
  ASSERT_TRUE(QDir().mkdir(folder));
  EXPECT_FALSE(SaveReportPicture(picture, folder).isEmpty());
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

}  // namespace
}  // namespace vasorel::test
