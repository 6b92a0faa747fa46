#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "analysis/runhistory.h"
#include "console/panels/historywindow.h"
#include "support/console/consoletest.h"

namespace vasorel::test {
namespace {

constexpr std::int64_t Clock(int h, int n, int s, int z) { return ((h * 60LL + n) * 60 + s) * 1000 + z; }

TRunSample Sample(double t, double sp, double pv, double out) {
  TRunSample s;
  s.Time = t;
  s.Setpoint = sp;
  s.Level = pv;
  s.Output = out;
  return s;
}

// A live run of `seconds` at 25 refreshes a second: setpoint 50, a level ramp, output 20.
void Fill(TRunStore& store, double seconds, double from = 0) {
  // Times come from a whole index, so no rounding error builds up over a long run. The end is left
  // out: 60 seconds give indices 0 to 1499. A second call with `from` set to the first call's
  // `seconds` therefore continues without a gap or a repeated sample.
  for (int i = static_cast<int>(std::lround(from * 25)); i < std::lround(seconds * 25); ++i) {
    store.Add(Sample(i * 0.04, 50, 10 + i * 0.01, 20));
  }
}

// ASSERT_TRUE needs a void function and leaves just this helper: after a failed open the test
// itself goes on, with the failure recorded. The QFile closes on return, so the bytes are on disk
// before a window opens the path.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A log of a setpoint step from 50 to 60 at stepAt seconds, the level following with a lag, with
// its evaluation file naming the step as event 2.
QByteArray StepLog(double seconds, double stepAt, double gain) {
  QByteArray text;
  for (int i = 0; i < std::lround(seconds * 25); ++i) {
    const double t = i * 0.04;
    const double sp = t < stepAt ? 50 : 60;
    // A first-order response whose speed is `gain`. Two seconds after the step a gain of 0.5 gives
    // 60 - 10 * exp(-1) = 56.3, and 0.2 gives 60 - 10 * exp(-0.4) = 53.3.
    const double pv = t < stepAt ? 50 : 60 - 10 * std::exp(-(t - stepAt) * gain);
    const std::int64_t ms = Clock(14, 0, 0, 0) + i * 40;
    // QString::number writes a point whatever the locale, so the replacement puts in the comma
    // that these log lines use.
    text += QStringLiteral("2024-03-15;%1;%2;%3;30,0\n")
                .arg(QString::fromStdString(FormatClock(ms)), QString::number(sp, 'f', 1).replace('.', ','),
                     QString::number(pv, 'f', 1).replace('.', ','))
                .toUtf8();
  }
  return text;
}

// The step's clock must match the one StepLog writes, so both count from 14:00. A step at 12
// seconds becomes 14:00:12.000.
QByteArray StepEvents(double stepAt) {
  return QStringLiteral(
             "evento;inicio;tipo;desde;hasta\n1;14:00:00.000;automatico;50,0;50,0\n2;%1;consigna;50,0;60,0\n")
      .arg(QString::fromStdString(FormatClock(Clock(14, 0, 0, 0) + std::llround(stepAt * 1000))))
      .toUtf8();
}

// Gives a test a shown window of fixed size, already tied to a live store that has no samples yet.
class HistoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Window.resize(900, 430);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Window.SetLiveRun(&Live);
  }
  // Declared before Window and so destroyed after it: the window is given this store's address and
  // must not outlive it.
  TRunStore Live;
  THistoryWindow Window;
};

TEST_F(HistoryWindowTest, IsTitledAsTheConsolesToolWindows) {
  EXPECT_EQ(Window.windowTitle(), QStringLiteral("Historial - Vasorel - Tanque"));
  EXPECT_TRUE(Window.isWindow());
}

TEST_F(HistoryWindowTest, ReadoutAtAPixelReadsItsNearestSampleInTheLocalesMark) {
  TLocaleScope comma(QLocale(QLocale::Spanish, QLocale::Spain));
  Live.StartClock = Clock(14, 5, 10, 123);
  Fill(Live, 60);
  Window.LiveChanged();
  const THistoryFrame& f = Window.Frame();
  // The pixel of t = 30.01 s reads the sample of 30.00 s (index 750).
  Window.SetPointer(f.X(30.01));
  const std::size_t i = *Live.Nearest(f.TimeAt(f.X(30.01)));
  EXPECT_EQ(i, 750u);
  const QString header = QStringLiteral("marcha\tfecha\thora\tconsigna\tnivel\tsalida\n");
  EXPECT_EQ(Window.ReadingText(), header + QStringLiteral("Marcha actual\t\t14:05:40.123\t50,0\t17,5\t20,0\n"));
  const QStringList lines = Window.ReadoutLines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("14:05:40.123"));
  EXPECT_EQ(lines[2], QStringLiteral("Nivel: 17,5 %"));

  // Ctrl+C copies it as every copy of ours: a header line, then tab-separated values.
  QTest::keyClick(&Window, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), Window.ReadingText());
  TLocaleScope point(QLocale::c());
  Live.StartDay = QDate(1970, 1, 1).daysTo(QDate(2024, 3, 15));
  EXPECT_EQ(Window.ReadingText(),
            header + QStringLiteral("Marcha actual\t2024-03-15\t14:05:40.123\t50.0\t17.5\t20.0\n"));
}

TEST_F(HistoryWindowTest, TheNewestEndFollowsUntilTheStudentZoomsAndAgainAfterADoubleClick) {
  Fill(Live, 40);
  Window.LiveChanged();
  EXPECT_TRUE(Window.Following());
  // The run from its start on the first span of the axis that holds it.
  EXPECT_DOUBLE_EQ(Window.Frame().T0, 0.0);
  EXPECT_DOUBLE_EQ(Window.Frame().T1, 60.0);
  // The wheel keeps the time under the pointer where it was.
  const THistoryFrame before = Window.Frame();
  const double x = before.Left + before.Width * 0.25;
  const double under = before.TimeAt(x);
  Window.ZoomAt(x, 2);
  EXPECT_FALSE(Window.Following());
  EXPECT_NEAR(Window.Frame().TimeAt(x), under, 1e-9);
  EXPECT_NEAR(Window.Frame().T1 - Window.Frame().T0, (before.T1 - before.T0) * 0.64, 1e-9);
  const THistoryFrame zoomed = Window.Frame();
  Fill(Live, 80, 40);
  Window.LiveChanged();
  EXPECT_DOUBLE_EQ(Window.Frame().T0, zoomed.T0);
  EXPECT_DOUBLE_EQ(Window.Frame().T1, zoomed.T1);
  // A drag to the right shows earlier moments.
  Window.PanBy(100);
  EXPECT_LT(Window.Frame().T0, zoomed.T0);
  QTest::mouseDClick(Window.findChild<QWidget*>(QStringLiteral("HistoryPlot")), Qt::LeftButton);
  EXPECT_TRUE(Window.Following());
  EXPECT_DOUBLE_EQ(Window.Frame().T1, 120.0);
  // Past the span's end the axis takes the next one.
  for (auto [seconds, span] : {std::pair{120.0, 120.0}, {121.0, 300.0}, {3000.0, 3600.0}, {7300.0, 10800.0}}) {
    Fill(Live, seconds, Live.EndTime() + 0.04);
    Window.LiveChanged();
    EXPECT_DOUBLE_EQ(Window.Frame().T1 - Window.Frame().T0, span) << seconds;
    EXPECT_LE(Live.EndTime(), Window.Frame().T1);
  }
}

TEST_F(HistoryWindowTest, DrawsTheTrendsColoursAndKeepsAOneSamplePeakWhenZoomedOut) {
  // Two hours of samples in a window 900 pixels wide, which is at least 200 samples to a pixel
  // column. A drawing that picked one sample per column could easily miss the single 100 at index
  // 90000.
  for (int i = 0; i < 180000; ++i) Live.Add(Sample(i * 0.04, 50, i == 90000 ? 100 : 30, 20));
  Window.LiveChanged();
  const QImage& image = Window.PlotImage();
  const THistoryFrame& f = Window.Frame();
  const int peakX = static_cast<int>(std::lround(f.X(90000 * 0.04)));
  bool peak = false;
  // One column of play on either side allows for the rounding of the peak's position. The row is
  // read at 99, just below the tip, where the line up to 100 has to pass.
  for (int x = peakX - 1; x <= peakX + 1; ++x) {
    const QRgb pixel = image.pixel(x, static_cast<int>(std::lround(f.Y(99))));
    peak = peak || (qGreen(pixel) > 100 && qRed(pixel) < 100 && qBlue(pixel) < 100);
  }
  EXPECT_TRUE(peak) << "no level pixel at the peak's column";
  // The setpoint's line in the trend's blue (its nearest row fully covered but for the edge).
  const int x = f.Left + f.Width / 3;
  const QRgb setpoint = image.pixel(x, static_cast<int>(std::lround(f.Y(50))));
  EXPECT_TRUE(qBlue(setpoint) >= 250 && qRed(setpoint) < 70 && qGreen(setpoint) < 70) << Hex(setpoint).toStdString();
  // Nothing drawn where no curve runs: white, or the grid's grey.
  const QRgb empty = image.pixel(x, static_cast<int>(std::lround(f.Y(75))));
  EXPECT_TRUE(qRed(empty) == qGreen(empty) && qGreen(empty) == qBlue(empty)) << Hex(empty).toStdString();
}

TEST_F(HistoryWindowTest, TwoRunsAlignedAtTheirStepsReadTogether) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("240315140000.csv"));
  const QString b = dir.filePath(QStringLiteral("240316140000.csv"));
  WriteFile(a, StepLog(60, 12, 0.5));
  WriteFile(QString(a).replace(".csv", "-evaluacion.csv"), StepEvents(12));
  WriteFile(b, StepLog(60, 31, 0.2));
  WriteFile(QString(b).replace(".csv", "-evaluacion.csv"), StepEvents(31));
  ASSERT_TRUE(Window.OpenLog(a));
  ASSERT_TRUE(Window.OpenLog(b));
  ASSERT_EQ(Window.Runs().size(), 3u);
  Window.AlignRun(1, 2);
  Window.AlignRun(2, 2);
  EXPECT_DOUBLE_EQ(Window.Runs()[1].Shift, 12.0);
  EXPECT_DOUBLE_EQ(Window.Runs()[2].Shift, 31.0);
  // Two seconds after the aligned step, each run reads its own response at that moment.
  Window.SetPointer(Window.Frame().X(2.0));
  TLocaleScope point(QLocale::c());
  const QStringList lines = Window.ReadoutLines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("240315140000.csv  14:00:14.000"));
  EXPECT_EQ(lines[1], QStringLiteral("   SP 60.0 · nivel 56.3 · salida 30.0 %"));
  EXPECT_EQ(lines[2], QStringLiteral("240316140000.csv  14:00:33.000"));
  EXPECT_EQ(lines[3], QStringLiteral("   SP 60.0 · nivel 53.3 · salida 30.0 %"));
  // Ctrl+C reads every run shown, a line each, with the dates their logs carry.
  EXPECT_EQ(Window.ReadingText(), QStringLiteral("marcha\tfecha\thora\tconsigna\tnivel\tsalida\n"
                                                 "240315140000.csv\t2024-03-15\t14:00:14.000\t60.0\t56.3\t30.0\n"
                                                 "240316140000.csv\t2024-03-15\t14:00:33.000\t60.0\t53.3\t30.0\n"));
}

TEST_F(HistoryWindowTest, ADamagedLogShowsWhatItCouldReadAndNamesItsFirstBadLineWritingNothing) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("240315140000.csv"));
  const QByteArray bytes =
      "2024-03-15;14:00:00.000;50,0;48,7;62,5\n"
      "2024-03-15;14:00:00.040;50,0;abc;62,5\n"
      "2024-03-15;14:00:00.080;50,0;48,9;62,0\n"
      "2024-03-15;14:00:00.1";
  WriteFile(file, bytes);
  TErrorBoxRecorder boxes;
  // Opening counts as a success as soon as some samples could be read, even though an error box is
  // shown.
  EXPECT_TRUE(Window.OpenLog(file));
  ASSERT_EQ(boxes.Messages.size(), 1);
  EXPECT_EQ(boxes.Messages[0],
            QStringLiteral("No se pudo leer todo el registro:\n«240315140000.csv», línea 2: el nivel "
                           "«abc» no es un número. Hay 2 líneas que no se pudieron leer.\n\n"
                           "Se muestra lo que se pudo leer (2 muestras)."));
  EXPECT_EQ(Window.Runs().back().Store->Size(), 2u);
  QFile back(file);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), bytes);
  // One file in the folder means that nothing was written beside the log either.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(HistoryWindowTest, AnEmptyOrMissingLogIsToldAndNotOpened) {
  QTemporaryDir dir;
  const QString empty = dir.filePath(QStringLiteral("vacio.csv"));
  WriteFile(empty, {});
  TErrorBoxRecorder boxes;
  EXPECT_FALSE(Window.OpenLog(empty));
  EXPECT_FALSE(Window.OpenLog(dir.filePath(QStringLiteral("no.csv"))));
  ASSERT_EQ(boxes.Messages.size(), 2);
  EXPECT_EQ(boxes.Messages[0],
            QStringLiteral("No se pudo leer todo el registro:\n«vacio.csv»: el archivo está vacío.\n\n"
                           "No se pudo leer ninguna muestra; no se abrió."));
  // Just the live run is left: a log without a single sample takes no place in the list.
  EXPECT_EQ(Window.Runs().size(), 1u);
}

TEST_F(HistoryWindowTest, CtrlOOpensTheChosenLogAndAFourthRunTakesTheOldestOpenedPlace) {
  QTemporaryDir dir;
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    files << dir.filePath(QStringLiteral("log%1.csv").arg(i));
    WriteFile(files.back(), StepLog(2, 1, 1));
  }
  int asked = 0;
  // Stands in for the file dialog and answers with the next path at each call. It holds references
  // to locals, while the window belongs to the fixture, so it may be called only during this test
  // body.
  Window.OpenFileDialog = [&](const QString&) { return files[asked++]; };
  for (int i = 0; i < 3; ++i) QTest::keyClick(&Window, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(asked, 3);
  // The list holds the live run and two logs. Opening log2 drops log0, and log1 moves up to index
  // 1.
  ASSERT_EQ(Window.Runs().size(), 3u);
  EXPECT_EQ(Window.Runs()[1].Name, QStringLiteral("log1.csv"));
  EXPECT_EQ(Window.Runs()[2].Name, QStringLiteral("log2.csv"));
}

// How far a plot grown by new columns lies from the plot drawn whole: the largest difference of a
// colour channel, and where.
std::pair<int, QPoint> Difference(const QImage& grown, const QImage& whole) {
  std::pair<int, QPoint> worst{0, {}};
  if (grown.size() != whole.size()) return {256, {}};
  for (int y = 0; y < whole.height(); ++y) {
    const auto* grownRow = reinterpret_cast<const QRgb*>(grown.constScanLine(y));
    const auto* wholeRow = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
    if (std::equal(grownRow, grownRow + whole.width(), wholeRow)) continue;
    for (int x = 0; x < whole.width(); ++x) {
      const QRgb a = grownRow[x];
      const QRgb b = wholeRow[x];
      const int levels = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                   std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      if (levels > worst.first) worst = {levels, QPoint(x, y)};
    }
  }
  return worst;
}

// The live plot grows by the columns its new samples reach; every step of the way it is the plot
// drawn whole: one refresh or a ×20 wake-up at a time, as lines and as columns, through the axis's
// next span, an event, a saved run laid over it (dashed), a fixed view the run runs out of.
TEST_F(HistoryWindowTest, APlotGrownByNewColumnsIsThePlotDrawnWhole) {
  TRunStore reference;
  THistoryWindow whole;
  whole.resize(900, 430);
  whole.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&whole));
  whole.SetLiveRun(&reference);
  int frames = 0;
  double t = 0;
  auto grow = [&](double seconds, int perFrame, const std::string& stage) {
    const double until = t + seconds;
    while (t < until) {
      for (int i = 0; i < perFrame; ++i, t += 0.04) {
        const int k = static_cast<int>(std::lround(t * 25));
        const TRunSample s = Sample(t, 40 + 20 * ((k / 900) % 2), 45 + 10 * std::sin(t * 0.3) + ((k * 7919) % 23) * 0.2,
                                    50 + 30 * std::sin(t * 0.05) + ((k * 104729) % 7) * 0.5);
        Live.Add(s);
        reference.Add(s);
      }
      Window.LiveChanged();
      whole.LiveChanged();
      ++frames;
      const auto [levels, at] = Difference(Window.PlotImage(), whole.RedrawPlotImage());
      ASSERT_LE(levels, 2) << stage << ", frame " << frames << ", t " << t << ", at " << at.x() << "," << at.y();
    }
  };
  ASSERT_NO_FATAL_FAILURE(grow(32, 1, "lines, refresh by refresh, into the second span"));
  ASSERT_NO_FATAL_FAILURE(grow(50, 20, "lines to columns at x20"));
  Live.Events.push_back({1, 80, "consigna", 40, 60});
  reference.Events = Live.Events;
  ASSERT_NO_FATAL_FAILURE(grow(10, 3, "columns after an event"));

  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("240315140000.csv"));
  WriteFile(log, StepLog(200, 12, 0.5));
  ASSERT_TRUE(Window.OpenLog(log));
  ASSERT_TRUE(whole.OpenLog(log));
  ASSERT_NO_FATAL_FAILURE(grow(20, 7, "with a saved run laid over it"));

  // Zoomed in on the newest end: a fixed view, first of lines, that the run then runs out of.
  for (THistoryWindow* w : {&Window, &whole}) w->ZoomAt(w->Frame().Left + w->Frame().Width * 0.9, 12);
  ASSERT_FALSE(Window.Following());
  ASSERT_EQ(Window.Frame().T0, whole.Frame().T0);
  ASSERT_NO_FATAL_FAILURE(grow(15, 2, "a fixed view the run leaves"));
}

TEST(HistoryFrameTest, NiceStepsAreOneTwoOrFiveTimesAPowerOfTen) {
  // The wanted step goes up to the next 1, 2 or 5 times a power of ten: 1.3 gives 2, 7 gives 10,
  // and 1 stays as it is. The first pair is spelled out because it gives the list its element
  // type.
  for (auto [wanted, step] :
       {std::pair{0.7, 1.0}, {1.0, 1.0}, {1.3, 2.0}, {3.0, 5.0}, {7.0, 10.0}, {0.013, 0.02}, {420.0, 500.0}}) {
    EXPECT_DOUBLE_EQ(NiceStep(wanted), step) << wanted;
  }
}

TEST_F(HistoryWindowTest, ExportImageSavesTheVisibleViewUnderATitleAndLegend) {
  Fill(Live, 60);
  Window.LiveChanged();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath(QStringLiteral("vista.png"));
  QString suggested;
  Window.LogFolder = folder.path();
  Window.SaveFileDialog = [&](const QString& proposal) {
    suggested = proposal;
    return file;
  };
  Window.ExportImageClick();
  EXPECT_EQ(suggested, folder.filePath(QStringLiteral("historial.png")));
  const QImage saved(file);
  ASSERT_FALSE(saved.isNull());
  const QImage& plot = Window.PlotImage();
  // The plot as the window shows it, on white paper under the title, a line for the run and the
  // key of the traces.
  constexpr int Header = 36 + 18 + 18 + 6;
  EXPECT_EQ(saved.size(), QSize(plot.width() + 32, plot.height() + Header + 16));
  EXPECT_EQ(saved.pixel(2, 2), qRgb(255, 255, 255));
  EXPECT_EQ(saved.pixel(16 + plot.width() / 2, Header + plot.height() / 2),
            plot.pixel(plot.width() / 2, plot.height() / 2) | 0xFF000000);
  // The key shows each trace's colour above the plot, so a printed picture reads alone.
  const auto headerHas = [&saved](QRgb wanted) {
    for (int y = 36 + 18; y < Header; ++y) {
      for (int x = 0; x < saved.width(); ++x) {
        if ((saved.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF)) return true;
      }
    }
    return false;
  };
  for (const QRgb trace : {qRgb(0, 0, 255), qRgb(0, 127, 0), qRgb(255, 0, 0)}) {
    EXPECT_TRUE(headerHas(trace)) << Hex(trace).toStdString();
  }
  // Each opened run adds its own line.
  QTemporaryDir logs;
  const QString log = logs.filePath(QStringLiteral("240315140000.csv"));
  WriteFile(log, StepLog(20, 5, 0.5));
  ASSERT_TRUE(Window.OpenLog(log));
  EXPECT_EQ(Window.ExportPicture().height(), Window.PlotImage().height() + Header + 18 + 16);

  // A file that cannot be written is told, and nothing else happens.
  TErrorBoxRecorder box;
  EXPECT_FALSE(Window.ExportImage(folder.filePath(QStringLiteral("no/such/folder/vista.png"))));
  EXPECT_EQ(box.Messages.size(), 1);
}

}  // namespace
}  // namespace vasorel::test
