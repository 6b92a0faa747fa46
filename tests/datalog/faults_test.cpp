#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "datalog/samplelog.h"
#include "logfiles.h"

namespace vasorel {
namespace {

using testing::AppendNumbered;
using testing::FileBytes;
using testing::FileLines;
using testing::Moment;
using testing::Numbers;
using testing::SetpointFields;
using testing::SystemError;

const QDateTime RunStart = Moment(2024, 3, 15, 14, 5, 9);

struct FaultCase {
  const char* name;
  int error;  // errno of the failing write
  // Called after the start of the run: makes the run's file unwritable.
  std::function<void(TSampleLog&, const QString& tmp)> breakFile;
  // Clears the fault for the records already queued; answers the file they should reach.
  std::function<QString(TSampleLog&, const QString& tmp)> clearFault;
};

class WriteFaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
  QTemporaryDir Dir;
};

TEST_P(WriteFaultTest, KeepsEveryRecordQueuedAndReportsFileAndReasonUntilTheFaultClears) {
  const FaultCase& fault = GetParam();
  TSampleLog log(Dir.path());
  log.StartRun(RunStart);
  fault.breakFile(log, Dir.path());
  const QString brokenFile = log.LogFile;

  const TLogWriteResult failed = AppendNumbered(log, 0, 126);
  EXPECT_FALSE(failed.Ok);
  EXPECT_EQ(failed.File, brokenFile);
  EXPECT_EQ(failed.Error, SystemError(fault.error));
  EXPECT_EQ(failed.Written, 0);
  EXPECT_EQ(log.LogStrList.size(), 126);
  EXPECT_EQ(log.LogCnt, 0);

  // The next count-triggered write fails the same way and still loses nothing.
  const TLogWriteResult again = AppendNumbered(log, 126, 126);
  EXPECT_FALSE(again.Ok);
  EXPECT_EQ(log.LogStrList.size(), 252);

  AppendNumbered(log, 252, 10);
  const QString goodFile = fault.clearFault(log, Dir.path());
  const TLogWriteResult cleared = log.EndRun();
  EXPECT_TRUE(cleared.Ok) << cleared.Error.toStdString();
  EXPECT_EQ(cleared.Written, 262);
  EXPECT_EQ(log.QueuedRecords(), 0);
  EXPECT_EQ(SetpointFields(goodFile), Numbers(0, 262));
}

void UseFolder(TSampleLog& log, const QString& folder) {
  log.LogDir = folder;
  log.StartRun(RunStart);
}

QString UseGoodFile(TSampleLog& log, const QString& tmp) {
  log.LogFile = TSampleLog::LogFileName(tmp, RunStart);
  return log.LogFile;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteFaultTest,
    ::testing::Values(
        FaultCase{"FolderIsAFile", ENOTDIR,
                  [](TSampleLog& log, const QString& tmp) {
                    QFile blocker(tmp + QStringLiteral("/afile"));
                    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                    UseFolder(log, blocker.fileName() + u'/');
                  },
                  [](TSampleLog& log, const QString& tmp) {
                    EXPECT_TRUE(QFile::remove(tmp + QStringLiteral("/afile")));
                    EXPECT_TRUE(QDir(tmp).mkdir(QStringLiteral("afile")));
                    return log.LogFile;
                  }},
        FaultCase{"MissingFolder", ENOENT,
                  [](TSampleLog& log, const QString& tmp) { UseFolder(log, tmp + QStringLiteral("/missing/")); },
                  [](TSampleLog& log, const QString& tmp) {
                    EXPECT_TRUE(QDir(tmp).mkdir(QStringLiteral("missing")));
                    return log.LogFile;
                  }},
        FaultCase{"FolderOfProc", ENOENT,
                  [](TSampleLog& log, const QString&) { log.LogFile = QStringLiteral("/proc/vasorel-log.csv"); },
                  UseGoodFile},
        FaultCase{"FullDevice", ENOSPC,
                  [](TSampleLog& log, const QString&) { log.LogFile = QStringLiteral("/dev/full"); }, UseGoodFile}),
    [](const auto& info) { return std::string(info.param.name); });

// Child process: the size limit falls inside the batch, so the kernel takes the batch's first
// 100 bytes and then refuses.
[[noreturn]] void ExitAfterWriteOverFileSizeLimit(TSampleLog log, const QByteArray& before) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(before.size() + 100);
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::exit(2);
  const TLogWriteResult write = AppendNumbered(log, 0, 126);
  QStringList problems;
  if (write.Ok) problems << QStringLiteral("the write succeeded");
  if (write.Error != SystemError(EFBIG)) problems << QStringLiteral("error ") + write.Error;
  if (FileBytes(log.LogFile) != before) problems << QStringLiteral("the file changed");
  if (log.LogStrList.size() != 126) problems << QStringLiteral("the queue was not kept");
  if (!problems.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(problems.join(QStringLiteral("; "))));
    std::exit(1);
  }
  std::exit(0);
}

TEST(FileSizeLimitDeathTest, AWriteCutShortLeavesTheFileAsItWasAndTheBatchQueued) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSampleLog log(dir.path());
  log.StartRun(RunStart);
  QStringList earlier;
  for (int i = 0; i < 10; ++i) {
    earlier.append(TSampleLog::FormatRecord(Moment(2024, 3, 15, 14, 5, 9, i), QString::number(1000 + i),
                                            QStringLiteral("1.0"), QStringLiteral("2.0")));
  }
  ASSERT_TRUE(TSampleLog::AppendToFile(log.LogFile, earlier).Ok);
  const QByteArray before = FileBytes(log.LogFile);

  EXPECT_EXIT(ExitAfterWriteOverFileSizeLimit(log, before), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(FileBytes(log.LogFile), before);
  // Without the limit the retried batch lands whole after the earlier lines.
  ASSERT_TRUE(AppendNumbered(log, 0, 126).Ok);
  EXPECT_EQ(SetpointFields(log.LogFile), Numbers(1000, 10) + Numbers(0, 126));
}

// A real full disk: a 16 KiB tmpfs whose free pages are taken by a filler file.
class FullFilesystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Mount = Dir.path() + QStringLiteral("/fs");
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("fs")));
    if (::mount("tmpfs", Mount.toLocal8Bit().constData(), "tmpfs", 0, "size=16k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    Mounted = true;
  }

  void TearDown() override {
    if (Mounted) ::umount2(Mount.toLocal8Bit().constData(), MNT_DETACH);
  }

  // Writes page after page until the file system refuses.
  void FillUp(const QString& path) {
    QFile filler(path);
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'x');
    while (filler.write(page) == page.size()) {
    }
  }

  QTemporaryDir Dir;
  QString Mount;
  bool Mounted = false;
};

TEST_F(FullFilesystemTest, AWriteThatRunsOutOfSpaceIsCutBackAndRetriedWhole) {
  TSampleLog log(Mount);
  log.StartRun(RunStart);
  AppendNumbered(log, 0, 10);
  ASSERT_TRUE(log.SaveStrLog().Ok);
  const QByteArray before = FileBytes(log.LogFile);
  const QString filler = Mount + QStringLiteral("/filler");
  FillUp(filler);

  AppendNumbered(log, 10, 126 - 10 - 1);
  // The free tail of the log file's last page takes part of the next batch, not all of it.
  const qsizetype slack = ::sysconf(_SC_PAGESIZE) - before.size();
  ASSERT_GT(slack, 0);
  ASSERT_GT(TSampleLog::LogText(log.LogStrList).size() + 40, slack);

  const TLogWriteResult failed = AppendNumbered(log, 125, 1);
  EXPECT_FALSE(failed.Ok);
  EXPECT_EQ(failed.File, log.LogFile);
  EXPECT_EQ(failed.Error, SystemError(ENOSPC));
  EXPECT_EQ(FileBytes(log.LogFile), before);
  EXPECT_EQ(log.LogStrList.size(), 116);

  ASSERT_TRUE(QFile::remove(filler));
  const TLogWriteResult retried = log.EndRun();
  EXPECT_TRUE(retried.Ok) << retried.Error.toStdString();
  EXPECT_EQ(SetpointFields(TSampleLog::LogFileName(Mount, RunStart)), Numbers(0, 126));
}

// A side file (an exercise's results) on a disk that stays full: never there in part, not even
// as an empty file, and whole once there is room again.
TEST_F(FullFilesystemTest, ASideFileIsAbsentOrWholeAndAnEarlierOneKeepsEveryByte) {
  TSampleLog log(Mount);
  const QString fresh = Mount + QStringLiteral("/240315140509-ejercicio.csv");
  const QString earlier = Mount + QStringLiteral("/240315140000-ejercicio.csv");
  const QString header = QStringLiteral("criterio;evento;cifra;valor;limite;resultado");
  ASSERT_TRUE(TSampleLog::AppendSideFile({earlier, header, {QStringLiteral("1;1;IAE;1.0;<= 2.0;superado")}, false}).Ok);
  const QByteArray earlierBytes = FileBytes(earlier);
  FillUp(Mount + QStringLiteral("/filler"));

  QStringList lines;
  // More than the free tail of a page, less than a page: both files fit once the filler goes.
  for (int i = 0; i < 60; ++i) lines.append(QStringLiteral("%1;1;IAE;1.0;<= 2.0;superado").arg(i));
  log.QueueSideFile({fresh, header, lines, false});
  log.QueueSideFile({earlier, header, lines, false});
  for (int attempt = 0; attempt < 3; ++attempt) {
    const TLogWriteResult failed = log.SaveStrLog();
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(failed.Error, SystemError(ENOSPC));
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(FileBytes(earlier), earlierBytes);
    ASSERT_EQ(log.PendingSideFiles().size(), 2u);
    EXPECT_EQ(log.PendingSideFiles()[0].Error, SystemError(ENOSPC));
    // Nothing of the attempt stays behind.
    EXPECT_EQ(QDir(Mount).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("240315140000-ejercicio.csv"), QStringLiteral("filler")}));
  }

  ASSERT_TRUE(QFile::remove(Mount + QStringLiteral("/filler")));
  EXPECT_TRUE(log.SaveStrLog().Ok);
  EXPECT_TRUE(log.PendingSideFiles().empty());
  const auto text = [](const QStringList& list) { return list.join(u'\n').toStdString(); };
  EXPECT_EQ(text(FileLines(fresh)), text(QStringList{header} + lines));
  const QStringList before{header, QStringLiteral("1;1;IAE;1.0;<= 2.0;superado")};
  EXPECT_EQ(text(FileLines(earlier)), text(before + lines));
}

class FailedStopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  QString FileOf(const QDateTime& start) const { return TSampleLog::LogFileName(LogDir, start); }

  QTemporaryDir Dir;
  QString LogDir = Dir.path() + QStringLiteral("/logs/");
  TSampleLog Log{LogDir};
  const QDateTime Run1 = Moment(2024, 3, 15, 14, 5, 9);
  const QDateTime Run2 = Moment(2024, 3, 15, 14, 6, 30);
};

TEST_F(FailedStopTest, RecordsOfTheFailedRunGoToTheirOwnFileOnceItCanBeWritten) {
  Log.StartRun(Run1);
  AppendNumbered(Log, 0, 10);
  const TLogWriteResult stop1 = Log.EndRun();
  EXPECT_FALSE(stop1.Ok);
  EXPECT_EQ(stop1.File, FileOf(Run1));
  EXPECT_EQ(stop1.Error, SystemError(ENOENT));
  ASSERT_EQ(Log.PendingBatches().size(), 1u);
  EXPECT_EQ(Log.PendingBatches()[0].File, FileOf(Run1));
  EXPECT_TRUE(Log.LogStrList.isEmpty());
  EXPECT_TRUE(Log.LogFile.isEmpty());

  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("logs")));
  Log.StartRun(Run2);
  AppendNumbered(Log, 10, 5);
  const TLogWriteResult stop2 = Log.EndRun();
  EXPECT_TRUE(stop2.Ok) << stop2.Error.toStdString();
  EXPECT_EQ(stop2.Written, 15);
  EXPECT_EQ(SetpointFields(FileOf(Run1)), Numbers(0, 10));
  EXPECT_EQ(SetpointFields(FileOf(Run2)), Numbers(10, 5));
  EXPECT_EQ(Log.QueuedRecords(), 0);
}

TEST_F(FailedStopTest, AFileThatStaysBrokenDoesNotHoldBackTheNextRun) {
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("logs")));
  Log.StartRun(Run1);
  Log.LogFile = QStringLiteral("/dev/full");
  AppendNumbered(Log, 0, 10);
  EXPECT_FALSE(Log.EndRun().Ok);

  Log.StartRun(Run2);
  AppendNumbered(Log, 10, 5);
  const TLogWriteResult stop2 = Log.EndRun();
  EXPECT_FALSE(stop2.Ok);
  EXPECT_EQ(stop2.File, QStringLiteral("/dev/full"));
  EXPECT_EQ(stop2.Written, 5);
  EXPECT_EQ(SetpointFields(FileOf(Run2)), Numbers(10, 5));
  ASSERT_EQ(Log.PendingBatches().size(), 1u);
  EXPECT_EQ(Log.PendingBatches()[0].Records.size(), 10);
  EXPECT_EQ(Log.QueuedRecords(), 10);
}

TEST_F(FailedStopTest, ASecondRunInTheSameSecondFollowsTheRetriedRecordsInOrder) {
  Log.StartRun(Run1);
  AppendNumbered(Log, 0, 3);
  EXPECT_FALSE(Log.EndRun().Ok);

  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("logs")));
  Log.StartRun(Run1.addMSecs(400));
  AppendNumbered(Log, 3, 2);
  ASSERT_TRUE(Log.EndRun().Ok);
  EXPECT_EQ(SetpointFields(FileOf(Run1)), Numbers(0, 5));
}

TEST_F(FailedStopTest, ACountTriggeredWriteOfTheNextRunRetriesTheEarlierBatch) {
  Log.StartRun(Run1);
  AppendNumbered(Log, 0, 26);
  EXPECT_FALSE(Log.EndRun().Ok);
  ASSERT_EQ(Log.LogCnt, 26);

  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("logs")));
  Log.StartRun(Run2);
  const TLogWriteResult batch = AppendNumbered(Log, 26, 100);
  EXPECT_TRUE(batch.Ok);
  EXPECT_EQ(batch.Written, 126);
  EXPECT_EQ(SetpointFields(FileOf(Run1)), Numbers(0, 26));
  EXPECT_EQ(SetpointFields(FileOf(Run2)), Numbers(26, 100));
}

}  // namespace
}  // namespace vasorel
