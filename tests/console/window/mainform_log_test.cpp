/*
 * Records runs of the main form into real files in a scratch folder and checks which records reach
 * which file, and when. Four steps make one refresh and, while the save button is down, one
 * record. Records queue in the form's log until the 126th triggers a write; Stop or closing the
 * window writes what is left. The failure tests follow the other path, where records stay queued
 * with the name of their file until a later write succeeds. The step counts are built on these
 * numbers, so a change of refresh rate or batch size upsets them together.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <vector>

#include "console/support.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

namespace vasorel::test {
namespace {

// A run whose samples move: V1 fills the tank towards a rising setpoint in manual mode.
class LiveLogTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    form.Loop().SetDemand(TValveId::V1, 100);
    form.Loop().SetSetpoint(50);
  }

  static QString ReadAll(const QString& file) {
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLocal8Bit(log.readAll());
  }

  // A file that is missing or cannot be opened counts as 0 lines, since ReadAll then returns an
  // empty string. The newline at the end of the file adds no line because empty parts are skipped.
  static qsizetype LineCount(const QString& file) { return ReadAll(file).split(u'\n', Qt::SkipEmptyParts).size(); }

  // The three value fields of every record that the newest-first trend lists still hold.
  QStringList SampleFields() const {
    QStringList fields;
    const TSampleList& sp = GraphPanel(form)->Graph().SetpointList();
    const TSampleList& pv = GraphPanel(form)->Graph().InputList();
    const TSampleList& out = GraphPanel(form)->Graph().OutputList();
    // Counts down because the lists are newest first and the file is oldest first. Testing before
    // decrementing lets the unsigned index end at 0 without wrapping. The stored values are
    // tenths, so 505 stands for 50.5.
    for (std::size_t i = sp.size(); i-- > 0;) {
      fields << FmtFloat1(sp[i] / 10.0) + u';' + FmtFloat1(pv[i] / 10.0) + u';' + FmtFloat1(out[i] / 10.0);
    }
    return fields;
  }
};

// TEST_P needs the fixture and the parameter interface in one class; the parameter is true for the
// decimal comma.
class TenSecondRunTest : public LiveLogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TenSecondRunTest, GivesTwoHundredFiftyRecordsInAWriteOf126AndOneOf124AtStop) {
  const bool comma = GetParam();
  // Set before Start so that the records and the expected texts are formatted with the same
  // decimal mark.
  QLocale::setDefault(comma ? QLocale(QLocale::Spanish, QLocale::Spain) : QLocale::c());
  SaveBt(form)->setChecked(true);
  const QDateTime before = QDateTime::currentDateTime();
  Start();
  // The file is named after the moment of Start, and the clock may move on between the two
  // readings, so the name for either one is accepted.
  const QDateTime after = QDateTime::currentDateTime();
  const QString file = form.Log->LogFile;
  EXPECT_TRUE(file == TSampleLog::LogFileName(scratch.path(), before) ||
              file == TSampleLog::LogFileName(scratch.path(), after))
      << file.toStdString();

  // 503 steps are 125 whole refreshes and three steps over, so a single further step completes the
  // 126th.
  Step(503);  // 125 records: counted, not written
  EXPECT_FALSE(QFileInfo::exists(file));
  Step(1);  // the 126th
  EXPECT_EQ(LineCount(file), 126);
  // 504 + 496 = 1000 steps make 250 records: 126 are in the file and 124 wait, too few for another
  // write.
  Step(496);
  EXPECT_EQ(LineCount(file), 126);
  const QStringList expected = SampleFields();
  ASSERT_EQ(expected.size(), 250);
  Stop();

  const QString text = ReadAll(file);
  EXPECT_TRUE(text.endsWith(u'\n'));
  EXPECT_FALSE(text.contains(u'\r'));
  const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 250);
  const QString value = comma ? QStringLiteral("-?\\d+,\\d") : QStringLiteral("-?\\d+\\.\\d");
  // The one pattern fills all three places of %1. Group 1 leaves out date and time, which
  // SampleFields cannot know. Fields are split by semicolons, so a decimal comma stays
  // unambiguous.
  const QRegularExpression record(
      QStringLiteral("^\\d{4}-\\d\\d-\\d\\d;\\d\\d:\\d\\d:\\d\\d\\.\\d{3};(%1;%1;%1)$").arg(value));
  for (int i = 0; i < lines.size(); ++i) {
    const QRegularExpressionMatch match = record.match(lines[i]);
    ASSERT_TRUE(match.hasMatch()) << "record " << i << ": " << lines[i].toStdString();
    EXPECT_EQ(match.captured(1), expected[i]) << "record " << i;
  }
  // The values move: the level rises and so does the lagged setpoint.
  EXPECT_NE(lines.front().section(u';', 3, 3), lines.back().section(u';', 3, 3));
}

INSTANTIATE_TEST_SUITE_P(PointAndComma, TenSecondRunTest, ::testing::Values(false, true));

TEST_F(LiveLogTest, StopWritesTheRunsRecordsToItsOwnFileEvenWithGuardarReleased) {
  const QString first = scratch.filePath(QStringLiteral("first"));
  const QString second = scratch.filePath(QStringLiteral("second"));
  ASSERT_TRUE(QDir().mkpath(first));
  ASSERT_TRUE(QDir().mkpath(second));

  form.Log->LogDir = first + u'/';
  SaveBt(form)->setChecked(true);
  Start();
  Step(40);
  // Releasing the button ends the recording but keeps the queue: the first 40 steps gave 10
  // records, the next 40 add none, and Stop still writes the 10.
  SaveBt(form)->setChecked(false);
  Step(40);
  Stop();
  EXPECT_EQ(LogLines(first).size(), 10);
  EXPECT_EQ(form.Log->QueuedRecords(), 0);

  form.Log->LogDir = second + u'/';
  Start();
  // Pressed after Start this time: the 20 steps that follow give 5 records, and they go to the
  // second folder.
  SaveBt(form)->setChecked(true);
  Step(20);
  Stop();
  EXPECT_EQ(LogLines(first).size(), 10);
  EXPECT_EQ(LogLines(second).size(), 5);
}

TEST_F(LiveLogTest, APausedChartStillRecordsTheProcessAsItGoesOn) {
  form.Loop().SetDemand(TValveId::V1, 100);
  SaveBt(form)->setChecked(true);
  PauseBt(form)->setChecked(true);
  Start();
  Step(200);
  // Fifty refreshes under "Pausa", all recorded, the filling tank's level rising in each.
  ASSERT_EQ(form.Log->QueuedRecords(), 50);
  const QStringList queued = form.Log->LogStrList;
  for (int i = 20; i < 50; ++i) {
    EXPECT_GT(queued[i].section(u';', 3, 3).toDouble(), queued[i - 1].section(u';', 3, 3).toDouble()) << i;
  }
  EXPECT_TRUE(GraphPanel(form)->Graph().InputList().empty());
  Stop();
  EXPECT_EQ(LogLines(scratch.path()).size(), 50);
}

TEST_F(LiveLogTest, AFolderThatCannotBeWrittenKeepsEveryRecordAndIsToldOncePerRun) {
  // A folder that is a file: nothing can be created in it, even as root.
  const QString folder = scratch.filePath(QStringLiteral("blocked"));
  {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  form.Log->LogDir = folder + u'/';
  TErrorBoxRecorder box;
  // What the refresh had done when the box came up.
  std::vector<int> tagAtBox;
  // Must come after the recorder is built, as it takes the place of the recorder's handler; it
  // still passes the messages on to box.
  SetErrorBox([&](const QString& message) {
    box.Messages << message;
    tagAtBox.push_back(StartPanel(form)->BlinkCount());
  });
  SaveBt(form)->setChecked(true);

  Start();
  const QString firstFile = form.Log->LogFile;
  Step(503);
  EXPECT_TRUE(box.Messages.isEmpty());
  Step(1);
  ASSERT_EQ(box.Messages.size(), 1);
  EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("No se pudo escribir el registro en «") + firstFile + u'»'))
      << box.Messages[0].toStdString();
  // The refresh that failed was finished before the box: the run LED had counted it.
  ASSERT_EQ(tagAtBox.size(), 1u);
  // The LED's counter starts again after 13, so 126 refreshes leave it at 126 - 9 * 13 = 9.
  EXPECT_EQ(tagAtBox[0], 126 % 13);
  EXPECT_TRUE(form.Loop().Running());
  Step(496);
  Stop();
  EXPECT_EQ(box.Messages.size(), 1);
  EXPECT_EQ(form.Log->QueuedRecords(), 250);

  // The next run is told again, while the fault lasts.
  Start();
  const QString secondFile = form.Log->LogFile;
  Step(8);  // the count carried over: two more records make the next write
  // The 124 records since the failed attempt and these 2 make 126, so a write is tried again and
  // the new run reports its own failure.
  EXPECT_EQ(box.Messages.size(), 2);
  EXPECT_EQ(form.Log->QueuedRecords(), 252);

  // The blocking file has to go first, because a folder cannot be created under a name already in
  // use.
  ASSERT_TRUE(QFile::remove(folder));
  ASSERT_TRUE(QDir().mkpath(folder));
  Step(504);  // 126 more records: the next write finds the folder
  EXPECT_EQ(form.Log->QueuedRecords(), 0);
  Stop();
  EXPECT_EQ(box.Messages.size(), 2);
  const QStringList lines = LogLines(folder);
  EXPECT_EQ(lines.size(), 250 + 2 + 126);
  // Two runs started within one second share their file; otherwise each run has its own.
  if (secondFile == firstFile) {
    EXPECT_EQ(LineCount(firstFile), 378);
  } else {
    // The batches stay apart by run: 250 records for the first, 2 + 126 = 128 for the second.
    EXPECT_EQ(LineCount(firstFile), 250);
    EXPECT_EQ(LineCount(secondFile), 128);
  }
  for (const QString& line : lines) EXPECT_EQ(line.count(u';'), 4) << line.toStdString();
}

TEST_F(LiveLogTest, AFullDeviceKeepsTheBatchAndItsFileUntilTheFaultClears) {
  const QString file = scratch.filePath(QStringLiteral("full.csv"));
  // On Linux /dev/full opens normally and fails each write with ENOSPC, so this reaches the write
  // error rather than the open error.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), file));
  TErrorBoxRecorder box;
  SaveBt(form)->setChecked(true);

  Start();
  // Replaced after Start, since Start sets the name of the run's file.
  form.Log->LogFile = file;
  Step(1000);
  EXPECT_EQ(box.Messages.size(), 1);
  ASSERT_FALSE(box.Messages.isEmpty());
  EXPECT_TRUE(box.Messages[0].contains(file)) << box.Messages[0].toStdString();
  EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("No space left on device"))) << box.Messages[0].toStdString();
  Stop();
  EXPECT_EQ(box.Messages.size(), 1);
  EXPECT_EQ(form.Log->QueuedRecords(), 250);
  ASSERT_EQ(form.Log->PendingBatches().size(), 1u);
  EXPECT_EQ(form.Log->PendingBatches()[0].File, file);

  // Removes the link and not the device, so the same path can now become an ordinary file.
  ASSERT_TRUE(QFile::remove(file));
  // The next run's stop writes the earlier run's batch to the earlier run's file.
  Start();
  Stop();
  EXPECT_EQ(form.Log->QueuedRecords(), 0);
  EXPECT_EQ(LineCount(file), 250);
  EXPECT_EQ(box.Messages.size(), 1);
  EXPECT_EQ(LogLines(scratch.path()).size(), 250);  // nothing else was written
}

TEST_F(LiveLogTest, SaveStrLogBetweenRunsWritesTheBatchThatWaitsForItsFile) {
  const QString folder = scratch.filePath(QStringLiteral("late"));
  form.Log->LogDir = folder + u'/';  // not there yet
  TErrorBoxRecorder box;
  SaveBt(form)->setChecked(true);
  Start();
  const QString file = form.Log->LogFile;
  Step(40);
  Stop();
  ASSERT_EQ(box.Messages.size(), 1);
  EXPECT_EQ(form.Log->QueuedRecords(), 10);

  ASSERT_TRUE(QDir().mkpath(folder));
  // No run is active, so this call alone has to find the waiting batch and write it to the file
  // named at Start.
  form.SaveStrLog();
  EXPECT_EQ(form.Log->QueuedRecords(), 0);
  EXPECT_EQ(LineCount(file), 10);
  EXPECT_EQ(box.Messages.size(), 1);
}

TEST_F(LiveLogTest, ClosingTheWindowDuringARecordedRunWritesTheQueue) {
  SaveBt(form)->setChecked(true);
  Start();
  const QString file = form.Log->LogFile;
  Step(100);
  form.close();
  EXPECT_FALSE(form.Loop().TimerStarted());
  EXPECT_EQ(LineCount(file), 25);
  EXPECT_EQ(form.Log->QueuedRecords(), 0);
}

TEST_F(LiveLogTest, ClosingTellsAWriteThatFailsThatItsRecordsAreLost) {
  const QString folder = scratch.filePath(QStringLiteral("blocked"));
  {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  form.Log->LogDir = folder + u'/';
  TErrorBoxRecorder box;
  SaveBt(form)->setChecked(true);
  Start();
  const QString file = form.Log->LogFile;
  Step(504);
  ASSERT_EQ(box.Messages.size(), 1);
  form.close();
  // The run had already reported a failure at the 126th record. Closing reports again, because the
  // queue has no later write to wait for.
  ASSERT_EQ(box.Messages.size(), 2);
  EXPECT_TRUE(box.Messages[1].contains(file));
  EXPECT_TRUE(box.Messages[1].contains(QStringLiteral("se pierden al cerrar")));
}

}  // namespace
}  // namespace vasorel::test
