#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <vector>

#include "console/window/mainform.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"
#include "xserver.h"

// A recorded run of the built console on a real X server, driven with the mouse and the keyboard.

namespace vasorel {
namespace {

using test::ClickAt;
using test::PressKey;
using test::TChild;
using test::TXServer;

// The plant that the console applies at its first showing: 1 m³, constant outflow law, maximum
// flow 0.1 m³/s, V1 with a stroke of 2 s. A fully open V1 fills 0.1 % per cycle and V1 opens by
// 0.5 % per cycle, so after c cycles the level is 0.1 % × the sum of the openings over 100.
double FillLevel(int cycles) {
  double level = 0;
  for (int c = 1; c <= cycles; ++c) level += std::min(0.5 * c, 100.0) / 1000;
  return level;
}

QSet<QString> LogFiles(const QDir& folder) {
  const QStringList names = folder.entryList({QStringLiteral("*.csv")}, QDir::Files);
  return QSet<QString>(names.begin(), names.end());
}

// Deletes the log files that the run made, whatever way the test leaves.
struct TLogCleanup {
  QDir Folder;
  QSet<QString> Before;
  ~TLogCleanup() {
    for (const QString& name : LogFiles(Folder) - Before) QFile::remove(Folder.filePath(name));
  }
};

struct TRecord {
  double Setpoint, Level, Output;
};

TEST(RealWindowRunTest, AFullyOpenInletRecordsTheTanksFillCurve) {
  ASSERT_TRUE(test::HaveXTools());
  // Where the controls are, from a window of our own.
  TMainForm layout;
  const auto centre = [&layout](QWidget* widget) { return widget->mapTo(&layout, widget->rect().center()); };
  const QPoint saveBt = centre(test::SaveBt(layout));
  const QPoint startBt = centre(test::StartBt(layout));
  // The thumb of V1's slider sits at its bottom end.
  const TTrackBar* chargeTrack = test::ChargeTrack(layout);
  const QPoint chargeThumb = chargeTrack->mapTo(&layout, QPoint(chargeTrack->width() / 2, chargeTrack->height() - 6));

  // The executable writes its logs next to itself.
  const QDir folder = QFileInfo(QStringLiteral(VASOREL_EXECUTABLE)).absoluteDir();
  TLogCleanup cleanup{folder, LogFiles(folder)};

  TXServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start: " << xserver.Error().toStdString();
  const QProcessEnvironment& environment = xserver.Environment();
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  TChild console;
  console->setProcessEnvironment(environment);
  console->setWorkingDirectory(scratch.path());
  console->start(QStringLiteral(VASOREL_EXECUTABLE), {});
  ASSERT_TRUE(console->waitForStarted(20000)) << VASOREL_EXECUTABLE;
  const QString window = test::FindWindow(environment, QStringLiteral("Vasorel - Tanque"));
  ASSERT_FALSE(window.isEmpty()) << "no window titled Vasorel - Tanque appeared";
  const QHash<QString, int> geometry = test::WindowGeometry(environment, window);
  const QPoint client(geometry.value(QStringLiteral("X")), geometry.value(QStringLiteral("Y")));

  ASSERT_TRUE(ClickAt(environment, client + saveBt));
  // V1 fully open: the slider to its top end, from the keyboard once it has the focus.
  ASSERT_TRUE(ClickAt(environment, client + chargeThumb));
  ASSERT_TRUE(PressKey(environment, QStringLiteral("Home")));
  ASSERT_TRUE(ClickAt(environment, client + startBt));
  QThread::msleep(5000);
  ASSERT_TRUE(ClickAt(environment, client + startBt));

  // The stop writes the records still queued; wait until the file has stopped growing.
  QString file;
  qint64 size = -1;
  for (int attempt = 0; attempt < 50; ++attempt) {
    QThread::msleep(200);
    const QStringList made = (LogFiles(folder) - cleanup.Before).values();
    if (made.size() != 1) continue;
    const qint64 now = QFileInfo(folder.filePath(made.front())).size();
    if (now > 0 && now == size) {
      file = folder.filePath(made.front());
      break;
    }
    size = now;
  }
  ASSERT_FALSE(file.isEmpty()) << "the run left no log file in " << folder.path().toStdString();
  EXPECT_EQ(console->state(), QProcess::Running) << "the console ended during the run";

  QFile log(file);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromLocal8Bit(log.readAll());
  std::vector<TRecord> records;
  for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(u';');
    ASSERT_EQ(fields.size(), 5) << line.toStdString();
    // The console runs on the test machine's locale; the value fields carry its decimal mark.
    const auto value = [](QString field) { return field.replace(u',', u'.').toDouble(); };
    records.push_back({value(fields[2]), value(fields[3]), value(fields[4])});
  }
  // About 125 records in 5 s; the X round trips of the clicks blur the edges.
  ASSERT_GE(records.size(), 80u);
  ASSERT_LE(records.size(), 200u);

  // The first refresh comes after four cycles, and every fourth cycle after it: record k shows cycle 4k.
  EXPECT_LT(records.front().Level, 0.1);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const int cycles = 4 * static_cast<int>(i + 1);
    EXPECT_EQ(records[i].Setpoint, 0) << "record " << i;
    EXPECT_NEAR(records[i].Output, std::min(0.5 * cycles, 100.0), 0.051) << "record " << i;
    EXPECT_NEAR(records[i].Level, FillLevel(cycles), 0.051) << "record " << i;
    if (i > 0) {
      EXPECT_GE(records[i].Level, records[i - 1].Level) << "record " << i;
    }
  }
  // Once V1 is fully open (cycle 200, record 50) the level rises 0.4 % a record.
  for (std::size_t i = 60; i + 10 < records.size(); i += 10) {
    EXPECT_NEAR(records[i + 10].Level - records[i].Level, 4.0, 0.11) << "records " << i << " to " << i + 10;
  }
}

// The student's keys for time, pressed in the real window while the loop holds the level in
// automatic and the noise keeps the controller's output moving: the console goes on drawing after
// every change of speed, stands still while paused and draws one refresh at F10.
TEST(RealWindowRunTest, TheConsoleKeepsDrawingThroughTheKeysOfSpeedAndPause) {
  ASSERT_TRUE(test::HaveXTools());
  TMainForm layout;
  const auto centre = [&layout](QWidget* widget) { return widget->mapTo(&layout, widget->rect().center()); };
  const QPoint startBt = centre(test::StartBt(layout));
  const QPoint autoBt = centre(test::AutoBt(layout));
  // A slider's thumb at its bottom end (0 %).
  const auto bottom = [&layout](const TTrackBar* track) {
    return track->mapTo(&layout, QPoint(track->width() / 2, track->height() - 6));
  };
  const QPoint noiseThumb = bottom(test::DisturbNoiseTrack(layout));
  const QPoint setpointThumb = bottom(test::SPTrack(layout));
  const QPoint dischargeThumb = bottom(test::DischargeTrack(layout));
  QWidget* graph = test::GraphPaint32(layout);
  const QRect graphArea(graph->mapTo(&layout, QPoint(0, 0)), graph->size());

  const QDir folder = QFileInfo(QStringLiteral(VASOREL_EXECUTABLE)).absoluteDir();
  TLogCleanup cleanup{folder, LogFiles(folder)};
  TXServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start: " << xserver.Error().toStdString();
  const QProcessEnvironment& environment = xserver.Environment();
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  TChild console;
  console->setProcessEnvironment(environment);
  console->setWorkingDirectory(scratch.path());
  console->start(QStringLiteral(VASOREL_EXECUTABLE), {});
  ASSERT_TRUE(console->waitForStarted(20000)) << VASOREL_EXECUTABLE;
  const QString window = test::FindWindow(environment, QStringLiteral("Vasorel - Tanque"));
  ASSERT_FALSE(window.isEmpty()) << "no window titled Vasorel - Tanque appeared";
  const QHash<QString, int> geometry = test::WindowGeometry(environment, window);
  const QPoint client(geometry.value(QStringLiteral("X")), geometry.value(QStringLiteral("Y")));

  // Setpoint 50 % and V2 30 % (ten and six pages of 5 %), automatic, noise at its top.
  ASSERT_TRUE(ClickAt(environment, client + setpointThumb));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(PressKey(environment, QStringLiteral("Page_Up")));
  ASSERT_TRUE(ClickAt(environment, client + dischargeThumb));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(PressKey(environment, QStringLiteral("Page_Up")));
  ASSERT_TRUE(ClickAt(environment, client + autoBt));
  ASSERT_TRUE(ClickAt(environment, client + noiseThumb));
  ASSERT_TRUE(PressKey(environment, QStringLiteral("Home")));
  ASSERT_TRUE(ClickAt(environment, client + startBt));
  QThread::msleep(1500);

  int shot = 0;
  const auto trend = [&] {
    const QImage screen = test::GrabScreen(environment, scratch.filePath(QStringLiteral("s%1.png").arg(shot++)));
    return screen.copy(graphArea.translated(client));
  };
  const auto key = [&](const QString& name) {
    EXPECT_TRUE(test::FocusWindow(environment, window));
    EXPECT_TRUE(PressKey(environment, name));
    QThread::msleep(300);
  };
  const auto moving = [&](const QString& after) {
    const QImage before = trend();
    QThread::msleep(250);
    EXPECT_NE(trend(), before) << "the trend stood still after " << after.toStdString();
  };
  moving(QStringLiteral("the start"));
  for (const char* name : {"F8", "F8", "F8", "F8", "F7", "F7", "F7"}) {
    key(QString::fromLatin1(name));
    moving(QString::fromLatin1(name));
  }
  key(QStringLiteral("F9"));
  const QImage paused = trend();
  QThread::msleep(250);
  EXPECT_EQ(trend(), paused) << "the trend moved while paused";
  key(QStringLiteral("F10"));
  const QImage stepped = trend();
  EXPECT_NE(stepped, paused) << "F10 drew no refresh";
  QThread::msleep(250);
  EXPECT_EQ(trend(), stepped) << "the trend moved after F10 while paused";
  key(QStringLiteral("F9"));
  moving(QStringLiteral("F9 again"));
  EXPECT_EQ(console->state(), QProcess::Running) << "the console ended during the run";
}

}  // namespace
}  // namespace vasorel
