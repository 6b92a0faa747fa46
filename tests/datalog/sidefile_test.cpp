#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>

#include "datalog/samplelog.h"
#include "logfiles.h"

namespace vasorel {
namespace {

using testing::AppendNumbered;
using testing::FileLines;
using testing::Moment;
using testing::ScopedDefaultLocale;
using testing::SystemError;

const QDateTime RunStart = Moment(2024, 3, 15, 14, 5, 9);
const QString Header = QStringLiteral("evento;valor");

TSideFile Side(const QString& file, const QStringList& lines) { return {file, Header, lines}; }

TEST(SideFileNameTest, PutsTheTagBeforeTheExtensionInTheLogsFolder) {
  const struct {
    const char* log;
    const char* expected;
  } cases[] = {
      {"/tmp/logs/240315140509.csv", "/tmp/logs/240315140509-evaluacion.csv"},
      {"240315140509.csv", "240315140509-evaluacion.csv"},
      {"/tmp/logs/sin-extension", "/tmp/logs/sin-extension-evaluacion.csv"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TSampleLog::SideFileName(QString::fromUtf8(c.log), QStringLiteral("evaluacion")),
              QString::fromUtf8(c.expected));
  }
}

TEST(FormatClockTest, IsTheRecordsTimeField) {
  const QDateTime at = Moment(2024, 3, 15, 4, 5, 6, 7);
  for (const QLocale& locale :
       {QLocale::c(), QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Finnish, QLocale::Finland)}) {
    ScopedDefaultLocale scoped(locale);
    EXPECT_EQ(TSampleLog::FormatClock(at), QStringLiteral("04:05:06.007")) << locale.name().toStdString();
    EXPECT_EQ(TSampleLog::FormatRecord(at, "1", "2", "3").section(u';', 1, 1), TSampleLog::FormatClock(at));
  }
}

class SideFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  QTemporaryDir Dir;
  TSampleLog Log{Dir.path()};
};

TEST_F(SideFileTest, TheRunFileAndItsRecordCountOutliveTheStopUntilTheNextStart) {
  EXPECT_TRUE(Log.RunFile().isEmpty());
  Log.StartRun(RunStart);
  const QString file = Log.LogFile;
  AppendNumbered(Log, 0, 7);
  ASSERT_TRUE(Log.EndRun().Ok);
  EXPECT_TRUE(Log.LogFile.isEmpty());
  EXPECT_EQ(Log.RunFile(), file);
  EXPECT_EQ(Log.RunRecords(), 7);

  Log.StartRun(Moment(2024, 3, 15, 14, 6, 0));
  EXPECT_EQ(Log.RunFile(), Log.LogFile);
  EXPECT_EQ(Log.RunRecords(), 0);
}

TEST_F(SideFileTest, IsWrittenAtTheNextWriteWithOneHeaderForANewFile) {
  Log.StartRun(RunStart);
  AppendNumbered(Log, 0, 3);
  const QString side = TSampleLog::SideFileName(Log.LogFile, QStringLiteral("evaluacion"));
  Log.QueueSideFile(Side(side, {QStringLiteral("1;a"), QStringLiteral("2;b")}));
  EXPECT_FALSE(QFile::exists(side));
  const TLogWriteResult stop = Log.EndRun();
  EXPECT_TRUE(stop.Ok) << stop.Error.toStdString();
  EXPECT_EQ(stop.Written, 3);  // records only
  EXPECT_TRUE(Log.PendingSideFiles().empty());
  EXPECT_EQ(FileLines(side), (QStringList{Header, QStringLiteral("1;a"), QStringLiteral("2;b")}));

  // A second run in the same second shares the name: its lines follow, without a second header.
  Log.QueueSideFile(Side(side, {QStringLiteral("1;c")}));
  EXPECT_TRUE(Log.SaveStrLog().Ok);
  EXPECT_EQ(FileLines(side),
            (QStringList{Header, QStringLiteral("1;a"), QStringLiteral("2;b"), QStringLiteral("1;c")}));
}

TEST_F(SideFileTest, AFailedWriteKeepsItQueuedInOrderAndTellsFileAndReasonUntilItCanBeWritten) {
  // A folder that is a file: nothing can be created in it, even as root.
  const QString blocked = Dir.filePath(QStringLiteral("blocked"));
  {
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  const QString side = blocked + QStringLiteral("/240315140509-evaluacion.csv");
  Log.QueueSideFile(Side(side, {QStringLiteral("1;a")}));
  Log.QueueSideFile(Side(side, {QStringLiteral("1;b")}));

  for (int attempt = 0; attempt < 2; ++attempt) {
    const TLogWriteResult failed = Log.SaveStrLog();
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(failed.File, side);
    EXPECT_EQ(failed.Error, SystemError(ENOTDIR));
    ASSERT_EQ(Log.PendingSideFiles().size(), 2u);
  }
  // A log batch of a run elsewhere is not held back by it.
  Log.StartRun(RunStart);
  AppendNumbered(Log, 0, 2);
  EXPECT_FALSE(Log.EndRun().Ok);
  EXPECT_EQ(Log.QueuedRecords(), 0);

  ASSERT_TRUE(QFile::remove(blocked));
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("blocked")));
  EXPECT_TRUE(Log.SaveStrLog().Ok);
  EXPECT_TRUE(Log.PendingSideFiles().empty());
  EXPECT_EQ(FileLines(side), (QStringList{Header, QStringLiteral("1;a"), QStringLiteral("1;b")}));
}

// The file is replaced whole, so what stands at its name must be a file it can take over.
TEST_F(SideFileTest, ADeviceAtItsNameIsLeftAloneAndTheWriteFails) {
  const QString side = Dir.filePath(QStringLiteral("full-evaluacion.csv"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), side));
  Log.QueueSideFile(Side(side, {QStringLiteral("1;a")}));
  const TLogWriteResult failed = Log.SaveStrLog();
  EXPECT_FALSE(failed.Ok);
  EXPECT_EQ(failed.File, side);
  EXPECT_EQ(failed.Error, QStringLiteral("no es un archivo normal"));
  ASSERT_EQ(Log.PendingSideFiles().size(), 1u);
  EXPECT_EQ(Log.PendingSideFiles()[0].Error, failed.Error);
  EXPECT_EQ(QFileInfo(side).symLinkTarget(), QStringLiteral("/dev/full"));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{side.section(u'/', -1)});

  ASSERT_TRUE(QFile::remove(side));
  {
    // An empty file, as an earlier program may have left it: the header comes first.
    QFile empty(side);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  }
  EXPECT_TRUE(Log.SaveStrLog().Ok);
  EXPECT_FALSE(Log.IsSideFilePending(side));
  EXPECT_EQ(FileLines(side), (QStringList{Header, QStringLiteral("1;a")}));
}

TEST_F(SideFileTest, AReplacedFileKeepsItsPermissionsAndLeavesNoTemporaryFile) {
  const QString side = Dir.filePath(QStringLiteral("240315140509-ejercicio.csv"));
  Log.QueueSideFile(Side(side, {QStringLiteral("1;a")}));
  ASSERT_TRUE(Log.SaveStrLog().Ok);
  ASSERT_TRUE(QFile::setPermissions(side, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
  Log.QueueSideFile(Side(side, {QStringLiteral("2;b")}));
  ASSERT_TRUE(Log.SaveStrLog().Ok);
  EXPECT_EQ(FileLines(side), (QStringList{Header, QStringLiteral("1;a"), QStringLiteral("2;b")}));
  EXPECT_EQ(QFileInfo(side).permissions() & (QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup |
                                             QFileDevice::WriteGroup | QFileDevice::ReadOther),
            QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(side).fileName()});
}

TEST_F(SideFileTest, ADocumentsFolderNotThereYetIsMadeForIt) {
  const QString folder = Dir.filePath(QStringLiteral("Documentos/Vasorel/"));
  TSampleLog log(TLogFolder{folder, true});
  const QString side = folder + QStringLiteral("240315140509-evaluacion.csv");
  log.QueueSideFile(Side(side, {QStringLiteral("1;a")}));
  EXPECT_TRUE(log.SaveStrLog().Ok);
  EXPECT_EQ(FileLines(side), (QStringList{Header, QStringLiteral("1;a")}));
}

}  // namespace
}  // namespace vasorel

namespace vasorel {
namespace {

// A side file written again whole (an exercise's results once its questions are answered): its
// lines take the place of the file's, and of a copy still waiting in the queue.
TEST(ReplacedSideFileTest, ItsLinesTakeThePlaceOfTheFilesAndOfAWaitingCopy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSampleLog log{dir.path()};
  const QString file = dir.filePath(QStringLiteral("240315140509-ejercicio.csv"));
  log.QueueSideFile({file, QStringLiteral("criterio;valor"), {QStringLiteral("1;sin responder")}, false});
  ASSERT_TRUE(log.SaveStrLog().Ok);
  TSideFile again{file, QStringLiteral("criterio;valor"), {QStringLiteral("1;superado")}, false};
  again.Replace = true;
  log.QueueSideFile(again);
  ASSERT_TRUE(log.SaveStrLog().Ok);
  EXPECT_EQ(testing::FileLines(file), (QStringList{QStringLiteral("criterio;valor"), QStringLiteral("1;superado")}));

  // Both queued before a write: only the newest goes out, whole.
  const QString other = dir.filePath(QStringLiteral("240315150000-ejercicio.csv"));
  log.QueueSideFile({other, QStringLiteral("criterio;valor"), {QStringLiteral("1;a")}, false});
  TSideFile newest{other, QStringLiteral("criterio;valor"), {QStringLiteral("1;b")}, false};
  newest.Replace = true;
  log.QueueSideFile(newest);
  EXPECT_EQ(log.PendingSideFiles().size(), 1u);
  ASSERT_TRUE(log.SaveStrLog().Ok);
  EXPECT_EQ(testing::FileLines(other), (QStringList{QStringLiteral("criterio;valor"), QStringLiteral("1;b")}));
}

}  // namespace
}  // namespace vasorel
