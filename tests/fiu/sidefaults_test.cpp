#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fiu-control.h>
#include <fiu.h>

#include "datalog/logfiles.h"
#include "datalog/samplelog.h"

namespace vasorel {
namespace {

using testing::FileBytes;
using testing::SystemError;

bool Preloaded() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "fiu_posix_preload") != nullptr;
}

const QString Header = QStringLiteral("criterio;evento;cifra;valor;limite;resultado");

QStringList Results(int first, int count) {
  QStringList lines;
  for (int i = first; i < first + count; ++i) lines.append(QStringLiteral("%1;1;IAE;1.25;<= 2.0;superado").arg(i));
  return lines;
}

QByteArray Text(const QStringList& lines) { return (lines.join(u'\n') + u'\n').toLocal8Bit(); }

// The folder's files, hidden ones too: a temporary file left behind would show here.
QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// One way a full or failing disk refuses a write, at the system call where it refuses.
struct TFault {
  const char* Name;
  const char* Point;
  int Error;
};

class SideFileFaultTest : public ::testing::TestWithParam<TFault> {
 protected:
  void SetUp() override {
    if (!Preloaded()) GTEST_SKIP() << "needs fiu-run -x";
    ASSERT_EQ(fiu_init(0), 0);
    ASSERT_TRUE(Dir.isValid());
  }
  QTemporaryDir Dir;
};

// The disk stays full for every attempt: the new results file is never there in part (nor
// empty), the one already written keeps every byte, and nothing is left beside them; once the
// fault goes, both are written whole.
TEST_P(SideFileFaultTest, AFileIsAbsentOrWholeAndWhatItHeldStays) {
  const TFault& fault = GetParam();
  const QString fresh = Dir.filePath(QStringLiteral("240315140509-ejercicio.csv"));
  const QString earlier = Dir.filePath(QStringLiteral("240315140000-ejercicio.csv"));
  ASSERT_TRUE(TSampleLog::AppendSideFile({earlier, Header, Results(0, 3), false}).Ok);
  const QByteArray before = FileBytes(earlier);
  TSampleLog log(Dir.path());
  log.QueueSideFile({fresh, Header, Results(0, 40), false});
  log.QueueSideFile({earlier, Header, Results(3, 40), false});

  TLogWriteResult failed[3];
  fiu_enable(fault.Point, 1, reinterpret_cast<void*>(static_cast<long>(fault.Error)), 0);
  for (TLogWriteResult& attempt : failed) attempt = log.SaveStrLog();
  fiu_disable(fault.Point);

  for (const TLogWriteResult& attempt : failed) {
    EXPECT_FALSE(attempt.Ok);
    EXPECT_EQ(attempt.File, fresh);
    EXPECT_EQ(attempt.Error, SystemError(fault.Error));
  }
  EXPECT_FALSE(QFileInfo::exists(fresh));
  EXPECT_EQ(FileBytes(earlier), before);
  EXPECT_EQ(FilesIn(Dir.path()), QStringList{QFileInfo(earlier).fileName()});
  ASSERT_EQ(log.PendingSideFiles().size(), 2u);
  EXPECT_EQ(log.PendingSideFiles()[0].Error, SystemError(fault.Error));

  const TLogWriteResult written = log.SaveStrLog();
  EXPECT_TRUE(written.Ok) << written.Error.toStdString();
  EXPECT_TRUE(log.PendingSideFiles().empty());
  EXPECT_EQ(FileBytes(fresh), Text(QStringList{Header} + Results(0, 40)));
  EXPECT_EQ(FileBytes(earlier), Text(QStringList{Header} + Results(0, 43)));
  EXPECT_EQ(FilesIn(Dir.path()), (QStringList{QFileInfo(earlier).fileName(), QFileInfo(fresh).fileName()}));
}

INSTANTIATE_TEST_SUITE_P(Faults, SideFileFaultTest,
                         ::testing::Values(TFault{"WriteRunsOutOfSpace", "posix/io/rw/write", ENOSPC},
                                           TFault{"FlushRunsOutOfSpace", "posix/io/sync/fsync", ENOSPC},
                                           TFault{"FlushFails", "posix/io/sync/fsync", EIO},
                                           TFault{"CloseFails", "posix/io/oc/close", EIO},
                                           TFault{"RenameRunsOutOfSpace", "posix/io/dir/rename", ENOSPC},
                                           TFault{"NoRoomForANewFile", "posix/io/oc/open", ENOSPC}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Random refusals at every step of the write, short writes among them: after each attempt the
// file is absent or holds a whole number of the appends queued, in order, never a part of one.
TEST(SideFileRandomFaults, AfterEveryAttemptTheFileHoldsWholeAppendsOnly) {
  if (!Preloaded()) GTEST_SKIP() << "needs fiu-run -x";
  ASSERT_EQ(fiu_init(0), 0);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("240315140509-evaluacion.csv"));
  TSampleLog log(dir.path());
  constexpr int Appends = 12;
  QList<QByteArray> states{QByteArray()};
  for (int i = 0; i < Appends; ++i) {
    log.QueueSideFile({file, Header, Results(10 * i, 10), false});
    states.append(Text(QStringList{Header} + Results(0, 10 * (i + 1))));
  }

  int failures = 0;
  int attempts = 0;
  for (; attempts < 400 && !log.PendingSideFiles().empty(); ++attempts) {
    fiu_enable_random("posix/io/rw/write", 1, reinterpret_cast<void*>(static_cast<long>(ENOSPC)), 0, 0.2f);
    fiu_enable_random("posix/io/rw/write/reduce", 1, nullptr, 0, 0.3f);
    fiu_enable_random("posix/io/sync/fsync", 1, reinterpret_cast<void*>(static_cast<long>(EIO)), 0, 0.1f);
    fiu_enable_random("posix/io/dir/rename", 1, reinterpret_cast<void*>(static_cast<long>(ENOSPC)), 0, 0.1f);
    const TLogWriteResult result = log.SaveStrLog();
    fiu_disable("posix/io/rw/write");
    fiu_disable("posix/io/rw/write/reduce");
    fiu_disable("posix/io/sync/fsync");
    fiu_disable("posix/io/dir/rename");
    failures += result.Ok ? 0 : 1;
    const qsizetype written = Appends - static_cast<qsizetype>(log.PendingSideFiles().size());
    ASSERT_EQ(FileBytes(file), states[written]) << "attempt " << attempts;
    ASSERT_EQ(FilesIn(dir.path()).size(), written > 0 ? 1 : 0) << "attempt " << attempts;
  }
  EXPECT_GT(failures, 0) << "no fault was injected";
  EXPECT_TRUE(log.PendingSideFiles().empty()) << "after " << attempts << " attempts";
  EXPECT_EQ(FileBytes(file), states.back());
}

}  // namespace
}  // namespace vasorel
