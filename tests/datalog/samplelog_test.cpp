#include "datalog/samplelog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "logfiles.h"

namespace vasorel {
namespace {

using testing::AppendNumbered;
using testing::FileBytes;
using testing::FileLines;
using testing::Moment;
using testing::Numbers;
using testing::SetpointFields;

class SampleLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  QTemporaryDir Dir;
  TSampleLog Log{Dir.path()};
  const QDateTime Start = Moment(2024, 3, 15, 14, 5, 9);
};

TEST_F(SampleLogTest, StartNamesTheRunFileInLogDir) {
  Log.StartRun(Start);
  EXPECT_EQ(Log.LogFile, Dir.path() + QStringLiteral("/240315140509.csv"));
  EXPECT_FALSE(QFile::exists(Log.LogFile));
}

TEST_F(SampleLogTest, WritesEvery126thRecordAndTheRestAtStop) {
  Log.StartRun(Start);
  const QString file = Log.LogFile;

  EXPECT_TRUE(AppendNumbered(Log, 0, 125).Ok);
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(Log.LogCnt, 125);
  EXPECT_EQ(Log.LogStrList.size(), 125);

  const TLogWriteResult batch = AppendNumbered(Log, 125, 1);
  EXPECT_TRUE(batch.Ok);
  EXPECT_EQ(batch.Written, 126);
  EXPECT_EQ(SetpointFields(file), Numbers(0, 126));
  EXPECT_TRUE(Log.LogStrList.isEmpty());
  EXPECT_EQ(Log.LogCnt, 0);

  AppendNumbered(Log, 126, 124);
  EXPECT_EQ(FileLines(file).size(), 126);

  const TLogWriteResult stop = Log.EndRun();
  EXPECT_TRUE(stop.Ok);
  EXPECT_EQ(stop.Written, 124);
  EXPECT_EQ(SetpointFields(file), Numbers(0, 250));
  EXPECT_EQ(Log.QueuedRecords(), 0);
  EXPECT_TRUE(Log.LogFile.isEmpty());
  // The count carries into the next run.
  EXPECT_EQ(Log.LogCnt, 124);

  for (const QString& line : FileLines(file)) {
    EXPECT_EQ(line.count(u';'), 4) << line.toStdString();
    EXPECT_TRUE(line.startsWith(QStringLiteral("2024-03-15;14:05:10."))) << line.toStdString();
  }
}

TEST_F(SampleLogTest, NextRunWritesAfter126MinusTheCarriedCount) {
  Log.StartRun(Start);
  AppendNumbered(Log, 0, 124);
  ASSERT_TRUE(Log.EndRun().Ok);

  Log.StartRun(Moment(2024, 3, 15, 14, 6, 0));
  EXPECT_EQ(AppendNumbered(Log, 124, 1).Written, 0);
  const TLogWriteResult batch = AppendNumbered(Log, 125, 1);
  EXPECT_EQ(batch.Written, 2);
  EXPECT_EQ(SetpointFields(Log.LogFile), Numbers(124, 2));
}

TEST_F(SampleLogTest, AppendsToAnExistingFile) {
  Log.StartRun(Start);
  {
    QFile existing(Log.LogFile);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier;line\n");
  }
  AppendNumbered(Log, 0, 3);
  ASSERT_TRUE(Log.SaveStrLog().Ok);
  const QStringList lines = FileLines(Log.LogFile);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("earlier;line"));
  EXPECT_EQ(lines[3].section(u';', 2, 2), QStringLiteral("2"));
}

TEST_F(SampleLogTest, TwoRunsStartedInTheSameSecondAppendToOneFile) {
  Log.StartRun(Moment(2024, 3, 15, 14, 5, 9, 100));
  AppendNumbered(Log, 0, 3);
  const QString first = Log.LogFile;
  ASSERT_TRUE(Log.EndRun().Ok);

  Log.StartRun(Moment(2024, 3, 15, 14, 5, 9, 900));
  EXPECT_EQ(Log.LogFile, first);
  AppendNumbered(Log, 3, 2);
  ASSERT_TRUE(Log.EndRun().Ok);
  EXPECT_EQ(SetpointFields(first), Numbers(0, 5));
}

TEST_F(SampleLogTest, NothingToWriteIsOkAndKeepsTheQueue) {
  Log.StartRun(Start);
  const TLogWriteResult empty = Log.SaveStrLog();
  EXPECT_TRUE(empty.Ok);
  EXPECT_EQ(empty.Written, 0);
  EXPECT_FALSE(QFile::exists(Log.LogFile));

  Log.LogFile.clear();
  AppendNumbered(Log, 0, 2);
  const TLogWriteResult noFile = Log.SaveStrLog();
  EXPECT_TRUE(noFile.Ok);
  EXPECT_EQ(noFile.Written, 0);
  EXPECT_EQ(Log.LogStrList.size(), 2);
}

TEST_F(SampleLogTest, StartWithoutStopLeavesQueuedRecordsWithTheirOwnFile) {
  Log.StartRun(Start);
  const QString first = Log.LogFile;
  AppendNumbered(Log, 0, 3);

  Log.StartRun(Moment(2024, 3, 15, 14, 7, 0));
  AppendNumbered(Log, 3, 2);
  ASSERT_TRUE(Log.EndRun().Ok);
  EXPECT_EQ(SetpointFields(first), Numbers(0, 3));
  EXPECT_EQ(SetpointFields(Dir.path() + QStringLiteral("/240315140700.csv")), Numbers(3, 2));
}

}  // namespace
}  // namespace vasorel
