#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <optional>

#include "datalog/samplelog.h"
#include "logfiles.h"

namespace vasorel {
namespace {

using testing::AppendNumbered;
using testing::Moment;
using testing::Numbers;
using testing::SetpointFields;
using testing::SystemError;

const QDateTime kRun1 = Moment(2024, 3, 15, 14, 5, 9);
const QDateTime kRun2 = Moment(2024, 3, 15, 14, 6, 30);

bool NeverWritable(const QString&) { return false; }
bool AlwaysWritable(const QString&) { return true; }

void MakeRegularFile(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(ChooseLogFolderTest, IsTheProgramFolderWhenWritableElseVasorelInTheDocumentsMadeLater) {
  const struct {
    bool writable;
    const char* programDir;
    const char* documentsDir;
    const char* dir;
    bool create;
  } cases[] = {
      {true, "/opt/lab/build", "/home/ana/Documentos", "/opt/lab/build/", false},
      {true, "/opt/lab/build/", "/home/ana/Documentos", "/opt/lab/build/", false},
      {false, "/usr/bin", "/home/ana/Documentos", "/home/ana/Documentos/Vasorel/", true},
      {false, "/usr/bin", "/home/ana/Documentos/", "/home/ana/Documentos/Vasorel/", true},
  };
  for (const auto& c : cases) {
    QString asked;
    const TLogFolder folder = TSampleLog::ChooseLogFolder(c.programDir, c.documentsDir, [&](const QString& dir) {
      asked = dir;
      return c.writable;
    });
    EXPECT_EQ(asked, QString::fromUtf8(c.programDir));
    EXPECT_EQ(folder.Dir, QString::fromUtf8(c.dir)) << c.programDir;
    EXPECT_EQ(folder.Create, c.create) << c.programDir;
  }
}

// A folder nobody may write, root included: a read-only tmpfs for root, mode 0555 otherwise.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const QString& path) : FPath(path) {
    if (!QDir().mkpath(path)) return;
    const QByteArray native = QFile::encodeName(path);
    if (::geteuid() == 0) {
      FMounted = ::mount("tmpfs", native.constData(), "tmpfs", MS_RDONLY, "size=16k") == 0;
      if (!FMounted) FError = std::strerror(errno);
    } else if (::chmod(native.constData(), 0555) != 0) {
      FError = std::strerror(errno);
    }
  }
  ~ReadOnlyFolder() {
    const QByteArray native = QFile::encodeName(FPath);
    if (FMounted) ::umount2(native.constData(), MNT_DETACH);
    ::chmod(native.constData(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  std::optional<std::string> Error() const { return FError; }

 private:
  QString FPath;
  bool FMounted = false;
  std::optional<std::string> FError;
};

TEST(IsWritableFolderTest, OnlyAnExistingFolderThatTakesFilesIs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("afile"));
  MakeRegularFile(file);
  EXPECT_TRUE(TSampleLog::IsWritableFolder(dir.path()));
  EXPECT_FALSE(TSampleLog::IsWritableFolder(file));
  EXPECT_FALSE(TSampleLog::IsWritableFolder(file + QStringLiteral("/sub")));
  EXPECT_FALSE(TSampleLog::IsWritableFolder(dir.filePath(QStringLiteral("missing"))));

  const QString readOnly = dir.filePath(QStringLiteral("readonly"));
  const ReadOnlyFolder guard(readOnly);
  if (guard.Error()) GTEST_SKIP() << "cannot make a read-only folder here: " << *guard.Error();
  EXPECT_FALSE(TSampleLog::IsWritableFolder(readOnly));
  EXPECT_FALSE(QFile(readOnly + QStringLiteral("/probe")).open(QIODevice::WriteOnly));
}

// Only a build folder of the user's own keeps the logs beside the program: an installed program's
// folder is writable by root, who owns it, and still is none.
TEST(IsOwnBuildFolderTest, IsAWritableFolderOfTheUsersOwnWithCMakesCacheInItOrUpToTwoFoldersUp) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QDir top(root.path());
  for (const char* folder : {"build/tests/console/deep", "usr/bin", "usr/local/bin", "plain"}) {
    ASSERT_TRUE(top.mkpath(QString::fromLatin1(folder)));
  }
  MakeRegularFile(top.filePath(QStringLiteral("build/CMakeCache.txt")));
  MakeRegularFile(top.filePath(QStringLiteral("plain/CMakeLists.txt")));
  const struct {
    const char* Folder;
    bool Build;
  } cases[] = {
      {"build", true},                      // ./run's build/vasorel
      {"build/tests", true},                //
      {"build/tests/console", true},        // a test's executable
      {"build/tests/console/deep", false},  // too far below the cache
      {"usr/bin", false},                   // an installed program, whoever runs it
      {"usr/local/bin", false},
      {"plain", false},  // a source folder, no cache
      {"missing", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TSampleLog::IsOwnBuildFolder(top.filePath(QString::fromLatin1(c.Folder))), c.Build) << c.Folder;
  }
  // A folder named like the cache is no cache.
  ASSERT_TRUE(top.mkpath(QStringLiteral("odd/CMakeCache.txt")));
  EXPECT_FALSE(TSampleLog::IsOwnBuildFolder(top.filePath(QStringLiteral("odd"))));
  // Someone else's build folder is not the user's: the logs go to the user's documents.
  if (::geteuid() == 0) {
    const QByteArray build = QFile::encodeName(top.filePath(QStringLiteral("build")));
    ASSERT_EQ(::chown(build.constData(), 65534, 65534), 0) << std::strerror(errno);
    EXPECT_FALSE(TSampleLog::IsOwnBuildFolder(top.filePath(QStringLiteral("build"))));
  }
}

// HOME and the XDG configuration point into a folder of the test's own.
class DefaultLogFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Home.isValid());
    qputenv("HOME", QFile::encodeName(Home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home.filePath(QStringLiteral(".config"))));
  }
  void TearDown() override {
    Restore("HOME", FSavedHome);
    Restore("XDG_CONFIG_HOME", FSavedConfig);
  }
  static void Restore(const char* name, const std::optional<QByteArray>& value) {
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  static std::optional<QByteArray> Saved(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
  }

  QTemporaryDir Home;

 private:
  std::optional<QByteArray> FSavedHome = Saved("HOME");
  std::optional<QByteArray> FSavedConfig = Saved("XDG_CONFIG_HOME");
};

TEST_F(DefaultLogFolderTest, AnUnwritableProgramFolderSendsTheLogToTheUsersDocuments) {
  const TLogFolder plain = TSampleLog::DefaultLogFolder(NeverWritable);
  EXPECT_EQ(plain.Dir, Home.path() + QStringLiteral("/Documents/Vasorel/"));
  EXPECT_TRUE(plain.Create);
  EXPECT_FALSE(QFileInfo::exists(Home.filePath(QStringLiteral("Documents"))));

  // A Spanish desktop names its documents folder in xdg-user-dirs.
  ASSERT_TRUE(QDir(Home.path()).mkdir(QStringLiteral(".config")));
  QFile userDirs(Home.filePath(QStringLiteral(".config/user-dirs.dirs")));
  ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
  userDirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
  userDirs.close();
  EXPECT_EQ(TSampleLog::DefaultLogFolder(NeverWritable).Dir, Home.path() + QStringLiteral("/Documentos/Vasorel/"));

  const TLogFolder writable = TSampleLog::DefaultLogFolder(AlwaysWritable);
  EXPECT_EQ(writable.Dir, QDir::currentPath() + u'/');
  EXPECT_FALSE(writable.Create);
}

class DocumentsLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  QTemporaryDir Dir;
  QString Documents = Dir.filePath(QStringLiteral("home/Documentos"));
  QString LogDir = Documents + QStringLiteral("/Vasorel/");
  TSampleLog Log{TSampleLog::ChooseLogFolder(QStringLiteral("/usr/bin"), Documents, NeverWritable)};
};

TEST_F(DocumentsLogTest, AFolderNotThereYetIsMadeAtTheFirstWriteNotAtStart) {
  ASSERT_EQ(Log.LogDir, LogDir);
  Log.StartRun(kRun1);
  EXPECT_EQ(Log.LogFile, TSampleLog::LogFileName(LogDir, kRun1));
  AppendNumbered(Log, 0, 125);
  EXPECT_FALSE(QFileInfo::exists(Documents));

  const TLogWriteResult batch = AppendNumbered(Log, 125, 1);
  EXPECT_TRUE(batch.Ok) << batch.Error.toStdString();
  EXPECT_EQ(batch.Written, 126);
  EXPECT_TRUE(QFileInfo(LogDir).isDir());
  EXPECT_EQ(SetpointFields(Log.LogFile), Numbers(0, 126));
}

TEST_F(DocumentsLogTest, AFolderThatCannotBeMadeIsToldAndLosesNothing) {
  const QString home = Dir.filePath(QStringLiteral("home"));
  MakeRegularFile(home);
  // No fallback can be made either.
  Log.Fallbacks = {home + QStringLiteral("/.local/state/vasorel/")};
  Log.StartRun(kRun1);
  const QString run1File = Log.LogFile;

  const TLogWriteResult failed = AppendNumbered(Log, 0, 126);
  EXPECT_FALSE(failed.Ok);
  EXPECT_EQ(failed.File, run1File);
  EXPECT_EQ(failed.Error, QStringLiteral("No se pudo crear la carpeta «%1»: %2")
                              .arg(Documents + QStringLiteral("/Vasorel"), SystemError(ENOTDIR)));
  EXPECT_EQ(failed.Written, 0);
  EXPECT_EQ(Log.LogStrList.size(), 126);

  AppendNumbered(Log, 126, 10);
  EXPECT_FALSE(Log.EndRun().Ok);
  EXPECT_EQ(Log.QueuedRecords(), 136);

  // Retried at the next run's stop once the folder can be made.
  ASSERT_TRUE(QFile::remove(home));
  Log.StartRun(kRun2);
  AppendNumbered(Log, 136, 5);
  const TLogWriteResult stop = Log.EndRun();
  EXPECT_TRUE(stop.Ok) << stop.Error.toStdString();
  EXPECT_EQ(stop.Written, 141);
  EXPECT_EQ(Log.QueuedRecords(), 0);
  EXPECT_EQ(SetpointFields(run1File), Numbers(0, 136));
  EXPECT_EQ(SetpointFields(TSampleLog::LogFileName(LogDir, kRun2)), Numbers(136, 5));
}

TEST_F(DocumentsLogTest, ADocumentsFolderThatCannotBeMadeSendsTheLogsToTheFirstFallbackThatCan) {
  // "Documentos" is a file: the home's documents cannot hold a folder.
  ASSERT_TRUE(QDir().mkpath(Dir.filePath(QStringLiteral("home"))));
  MakeRegularFile(Documents);
  const QString blocked = Documents + QStringLiteral("/state/vasorel/");
  const QString cache = Dir.filePath(QStringLiteral("cache/vasorel/"));
  Log.Fallbacks = {blocked, cache};
  Log.StartRun(kRun1);
  AppendNumbered(Log, 0, 30);
  ASSERT_TRUE(Log.EndRun().Ok);
  EXPECT_EQ(Log.LogDir, cache);
  EXPECT_EQ(Log.RunFile(), TSampleLog::LogFileName(cache, kRun1));
  EXPECT_EQ(SetpointFields(Log.RunFile()), Numbers(0, 30));
  EXPECT_EQ(Log.TakeFolderNote(),
            QStringLiteral("No se pudo crear la carpeta «%1»; el registro se guarda en «%2».").arg(LogDir, cache));
  EXPECT_TRUE(Log.TakeFolderNote().isEmpty());
  // The next run goes straight there, without a second note.
  Log.StartRun(kRun2);
  AppendNumbered(Log, 30, 126);
  ASSERT_TRUE(Log.EndRun().Ok);
  EXPECT_EQ(SetpointFields(TSampleLog::LogFileName(cache, kRun2)), Numbers(30, 126));
  EXPECT_TRUE(Log.TakeFolderNote().isEmpty());
}

TEST_F(DocumentsLogTest, OnlyTheFolderToCreateIsMade) {
  const QString other = Dir.filePath(QStringLiteral("other/"));
  const struct {
    QString file;
    bool made;
  } cases[] = {
      {LogDir + QStringLiteral("a.csv"), true},
      {other + QStringLiteral("a.csv"), false},
      {LogDir + QStringLiteral("sub/a.csv"), false},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Log.MakeFolderOf(c.file).Ok) << c.file.toStdString();
    EXPECT_EQ(QFileInfo(QFileInfo(c.file).path()).isDir(), c.made) << c.file.toStdString();
  }
}

}  // namespace
}  // namespace vasorel
