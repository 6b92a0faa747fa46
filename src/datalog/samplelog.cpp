#include "datalog/samplelog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vasorel {

namespace {

constexpr int RecordsPerWrite = 126;

QString WithSeparator(const QString& dir) {
  if (dir.isEmpty() || dir.endsWith(u'/')) return dir;
  return dir + u'/';
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Writes all of `bytes`, through short writes and interruptions; false with errno set otherwise.
bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    done += written;
  }
  return true;
}

QString Digits(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QChar(u'0')); }

bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

TSampleLog::TSampleLog() : TSampleLog(DefaultLogFolder()) {}

TSampleLog::TSampleLog(const QString& dir) : LogDir(WithSeparator(dir)) {}

TSampleLog::TSampleLog(const TLogFolder& folder)
    : LogDir(WithSeparator(folder.Dir)), DirToCreate(folder.Create ? WithSeparator(folder.Dir) : QString()) {}

bool TSampleLog::IsWritableFolder(const QString& dir) {
  const QFileInfo info(dir);
  return info.isDir() && info.isWritable();
}

bool TSampleLog::IsOwnBuildFolder(const QString& dir) {
  const QFileInfo info(dir);
  if (!info.isDir() || !info.isWritable() || info.ownerId() != ::geteuid()) return false;
  QDir up(info.absoluteFilePath());
  for (int level = 0; level <= 2; ++level) {
    if (QFileInfo(up.filePath(QStringLiteral("CMakeCache.txt"))).isFile()) return true;
    if (!up.cdUp()) break;
  }
  return false;
}

TLogFolder TSampleLog::ChooseLogFolder(const QString& programDir, const QString& documentsDir,
                                       const TWritableCheck& isBuildFolder) {
  if (isBuildFolder(programDir)) return {WithSeparator(programDir), false};
  return {WithSeparator(documentsDir) + QStringLiteral("Vasorel/"), true};
}

TLogFolder TSampleLog::DefaultLogFolder(const TWritableCheck& isBuildFolder) {
  // applicationDirPath() only warns and answers empty without an application object.
  const QString programDir =
      QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) documents = QDir::homePath();
  return ChooseLogFolder(programDir, documents, isBuildFolder);
}

QString TSampleLog::DefaultLogDir() { return DefaultLogFolder().Dir; }

QString TSampleLog::LogFileName(const QString& dir, const QDateTime& start) {
  const QDateTime local = start.toLocalTime();
  const QDate date = local.date();
  const QTime time = local.time();
  return WithSeparator(dir) + Digits(date.year() % 100, 2) + Digits(date.month(), 2) + Digits(date.day(), 2) +
         Digits(time.hour(), 2) + Digits(time.minute(), 2) + Digits(time.second(), 2) + QStringLiteral(".csv");
}

QString TSampleLog::LocaleTimeSeparator(const QLocale& locale) {
  // Qt's time formats: ASCII letters are fields, '...' is verbatim text with '' for a quote,
  // anything else is literal. The separator is the literal run from the hour to the minute.
  const QString format = locale.timeFormat(QLocale::ShortFormat);
  const qsizetype size = format.size();
  QString literal;
  bool afterHour = false;
  qsizetype i = 0;
  while (i < size) {
    const QChar c = format[i];
    if (c == u'\'') {
      QString text;
      qsizetype j = i + 1;
      if (j < size && format[j] == u'\'') {
        text = QStringLiteral("'");
        ++j;
      } else {
        while (j < size) {
          if (format[j] == u'\'') {
            if (j + 1 < size && format[j + 1] == u'\'') {
              text += u'\'';
              j += 2;
              continue;
            }
            ++j;
            break;
          }
          text += format[j++];
        }
      }
      if (afterHour) literal += text;
      i = j;
    } else if (IsAsciiLetter(c)) {
      qsizetype j = i;
      while (j < size && format[j] == c) ++j;
      if (c == u'h' || c == u'H') {
        afterHour = true;
        literal.clear();
      } else if (afterHour) {
        if (c == u'm' && !literal.isEmpty()) return literal;
        afterHour = false;
      }
      i = j;
    } else {
      if (afterHour) literal += c;
      ++i;
    }
  }
  return QStringLiteral(":");
}

QString TSampleLog::UsableTimeSeparator(const QString& separator, const QString& decimalPoint) {
  if (separator.size() != 1) return QStringLiteral(":");
  const QChar c = separator.front();
  const bool usable = !c.isLetterOrNumber() && !c.isSpace() && c.unicode() > u' ' && c != u';' && c != u'.' &&
                      separator != decimalPoint;
  return usable ? separator : QStringLiteral(":");
}

QString TSampleLog::TimeSeparator(const QLocale& locale) {
  return UsableTimeSeparator(LocaleTimeSeparator(locale), locale.decimalPoint());
}

QString TSampleLog::FormatClock(const QDateTime& at) {
  const QTime time = at.toLocalTime().time();
  const QString sep = TimeSeparator();
  return Digits(time.hour(), 2) + sep + Digits(time.minute(), 2) + sep + Digits(time.second(), 2) + u'.' +
         Digits(time.msec(), 3);
}

QString TSampleLog::FormatRecord(const QDateTime& at, const QString& sp, const QString& pv, const QString& out) {
  const QDate date = at.toLocalTime().date();
  const QChar field = u';';
  return Digits(date.year(), 4) + u'-' + Digits(date.month(), 2) + u'-' + Digits(date.day(), 2) + field +
         FormatClock(at) + field + sp + field + pv + field + out;
}

QString TSampleLog::QuoteRecord(const QString& record) {
  const bool needsQuotes =
      std::any_of(record.cbegin(), record.cend(), [](QChar c) { return c.unicode() <= u' ' || c == u'"'; });
  if (!needsQuotes) return record;
  QString inner = record;
  inner.replace(u'"', QStringLiteral("\"\""));
  return u'"' + inner + u'"';
}

QByteArray TSampleLog::LogText(const QStringList& records, bool quote) {
  QString text;
  for (const QString& record : records) {
    text += quote ? QuoteRecord(record) : record;
    text += u'\n';
  }
  return text.toLocal8Bit();
}

TLogWriteResult TSampleLog::AppendToFile(const QString& file, const QStringList& records, bool quote) {
  TLogWriteResult result;
  result.File = file;
  if (records.isEmpty()) return result;
  const QByteArray text = LogText(records, quote);

  // Unbuffered, so a failed write leaves no bytes in a buffer that a later flush or resize
  // would push out behind our back.
  QFile log(file);
  if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    result.Ok = false;
    result.Error = log.errorString();
    return result;
  }
  const qint64 sizeBefore = log.size();

  // A short write (disk full, file size limit) is followed by another, which reports the reason.
  qint64 done = 0;
  while (done < text.size()) {
    const qint64 written = log.write(text.constData() + done, text.size() - done);
    if (written <= 0) break;
    done += written;
  }
  QString error;
  if (done < text.size() || !log.flush()) error = log.errorString();

  if (error.isEmpty()) {
    log.close();
    if (log.error() == QFileDevice::NoError) {
      result.Written = records.size();
      return result;
    }
    error = log.errorString();
    // The handle is gone; cut the file back by name.
    QFile named(file);
    if (QFileInfo(file).size() > sizeBefore && !named.resize(sizeBefore)) {
      error += QStringLiteral("; ") + named.errorString();
    }
  } else {
    if (log.size() > sizeBefore && !log.resize(sizeBefore)) {
      error += QStringLiteral("; ") + log.errorString();
    }
    log.close();
  }
  result.Ok = false;
  result.Error = error;
  return result;
}

TLogWriteResult TSampleLog::MakeFolderOf(const QString& file) const {
  TLogWriteResult result;
  result.File = file;
  if (DirToCreate.isEmpty()) return result;
  const QString dir = QFileInfo(file).path();
  if (WithSeparator(dir) != DirToCreate || QFileInfo(dir).isDir()) return result;
  std::error_code error;
  std::filesystem::create_directories(QFile::encodeName(dir).toStdString(), error);
  // Judged by the outcome: a folder that another program made meanwhile will do.
  if (!QFileInfo(dir).isDir()) {
    result.Ok = false;
    const QString reason = error ? QString::fromLocal8Bit(error.message()) : QStringLiteral("no es una carpeta");
    result.Error = QStringLiteral("No se pudo crear la carpeta «%1»: %2").arg(QDir::toNativeSeparators(dir), reason);
  }
  return result;
}

TLogWriteResult TSampleLog::WriteBatch(const QString& file, const QStringList& records) const {
  const TLogWriteResult folder = MakeFolderOf(file);
  if (!folder.Ok) return folder;
  return AppendToFile(file, records);
}

QString TSampleLog::SideFileName(const QString& logFile, const QString& tag) {
  const QString suffix = QStringLiteral(".csv");
  const QString stem = logFile.endsWith(suffix) ? logFile.chopped(suffix.size()) : logFile;
  return stem + u'-' + tag + suffix;
}

TLogWriteResult TSampleLog::ReplaceFileWhole(const QString& file, const QByteArray& bytes) {
  TLogWriteResult result;
  result.File = file;
  const auto fail = [&result](int error) {
    result.Ok = false;
    result.Error = SystemError(error);
    return result;
  };
  const QFileInfo info(file);
  const QByteArray target = QFile::encodeName(file);
  const QByteArray folder = QFile::encodeName(info.path());

  // A name of our own beside the file: the rename stays within one file system.
  static std::atomic<unsigned> serial{0};
  QByteArray temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder + '/' + '.' + QFile::encodeName(info.fileName()) + '.' + QByteArray::number(::getpid()) + '-' +
                QByteArray::number(serial++) + ".tmp";
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(errno);
  }
  if (fd < 0) return fail(EEXIST);

  struct stat old {};
  bool done = true;
  if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode)) done = ::fchmod(fd, old.st_mode & 07777) == 0;
  done = done && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int error = done ? 0 : errno;
  // A close that fails may have lost what the write buffered: the file is not trusted.
  if (::close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && ::rename(temporary.constData(), target.constData()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    ::unlink(temporary.constData());
    return fail(error);
  }
  // The rename itself reaches the disk with the folder; the file is whole already either way.
  const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return result;
}

TLogWriteResult TSampleLog::AppendSideFile(const TSideFile& file) {
  TLogWriteResult result;
  result.File = file.File;
  QByteArray before;
  const QFileInfo info(file.File);
  if (info.exists() && file.Replace && !info.isFile()) {
    result.Ok = false;
    result.Error = QStringLiteral("no es un archivo normal");
    return result;
  }
  if (info.exists() && !file.Replace) {
    // What is there stays: a file that cannot be read whole is not replaced.
    QFile old(file.File);
    if (!info.isFile()) {
      result.Ok = false;
      result.Error = QStringLiteral("no es un archivo normal");
      return result;
    }
    if (!old.open(QIODevice::ReadOnly)) {
      result.Ok = false;
      result.Error = old.errorString();
      return result;
    }
    before = old.readAll();
    if (old.error() != QFileDevice::NoError) {
      result.Ok = false;
      result.Error = old.errorString();
      return result;
    }
  }
  QStringList lines;
  // A file left empty (by an earlier program) gets its header too.
  if (before.isEmpty()) lines.append(file.Header);
  lines.append(file.Lines);
  result = ReplaceFileWhole(file.File, before + LogText(lines, file.Quote));
  if (result.Ok) result.Written = file.Lines.size();
  return result;
}

void TSampleLog::StartRun(const QDateTime& start) {
  SealQueue();
  LogFile = LogFileName(LogDir, start);
  FRunFile = LogFile;
  FRunRecords = 0;
}

TLogWriteResult TSampleLog::AppendLogRecord(const QDateTime& at, const QString& sp, const QString& pv,
                                            const QString& out) {
  LogStrList.append(FormatRecord(at, sp, pv, out));
  ++FRunRecords;
  if (LogCnt < RecordsPerWrite - 1) {
    ++LogCnt;
    return {};
  }
  LogCnt = 0;
  return SaveStrLog();
}

QStringList TSampleLog::FallbackFolders() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty()) state = QDir::homePath() + QStringLiteral("/.local/state");
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
  return {state + QStringLiteral("/vasorel/"), cache + QStringLiteral("/vasorel/"),
          QDir::tempPath() + QStringLiteral("/vasorel/")};
}

void TSampleLog::MoveToFallbackIfNeeded() {
  if (DirToCreate.isEmpty() || QFileInfo(DirToCreate).isDir()) return;
  const auto inFolder = [this](const QString& file) { return file.startsWith(DirToCreate); };
  const bool wanted =
      (!LogFile.isEmpty() && !LogStrList.isEmpty() && inFolder(LogFile)) ||
      std::any_of(FPending.begin(), FPending.end(), [&](const TLogBatch& batch) { return inFolder(batch.File); }) ||
      std::any_of(FSideFiles.begin(), FSideFiles.end(), [&](const TSideFile& side) { return inFolder(side.File); });
  if (!wanted) return;
  std::error_code error;
  std::filesystem::create_directories(QFile::encodeName(DirToCreate).toStdString(), error);
  if (QFileInfo(DirToCreate).isDir()) return;

  for (const QString& candidate : Fallbacks.isEmpty() ? FallbackFolders() : Fallbacks) {
    const QString folder = WithSeparator(candidate);
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (!IsWritableFolder(folder)) continue;
    const QString from = DirToCreate;
    const auto rebind = [&](QString& file) {
      if (file.startsWith(from)) file = folder + file.mid(from.size());
    };
    for (TLogBatch& batch : FPending) rebind(batch.File);
    for (TSideFile& side : FSideFiles) rebind(side.File);
    rebind(LogFile);
    rebind(FRunFile);
    LogDir = folder;
    DirToCreate = folder;
    FFolderNote = QStringLiteral("No se pudo crear la carpeta «%1»; el registro se guarda en «%2».")
                      .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(folder));
    return;
  }
}

TLogWriteResult TSampleLog::SaveStrLog() {
  MoveToFallbackIfNeeded();
  TLogWriteResult result;
  QStringList failedFiles;
  const auto note = [&](const TLogWriteResult& write) {
    if (write.Ok) {
      result.Written += write.Written;
      return;
    }
    failedFiles.append(write.File);
    if (result.Ok) {
      result.Ok = false;
      result.File = write.File;
      result.Error = write.Error;
    }
  };

  for (auto batch = FPending.begin(); batch != FPending.end();) {
    // Once a file has failed, its later batches wait too, so each file keeps its order.
    if (failedFiles.contains(batch->File)) {
      ++batch;
      continue;
    }
    const TLogWriteResult write = WriteBatch(batch->File, batch->Records);
    note(write);
    batch = write.Ok ? FPending.erase(batch) : batch + 1;
  }

  if (!LogFile.isEmpty() && !LogStrList.isEmpty() && !failedFiles.contains(LogFile)) {
    const TLogWriteResult write = WriteBatch(LogFile, LogStrList);
    note(write);
    if (write.Ok) LogStrList.clear();
  }

  for (auto side = FSideFiles.begin(); side != FSideFiles.end();) {
    if (failedFiles.contains(side->File)) {
      ++side;
      continue;
    }
    TLogWriteResult write = MakeFolderOf(side->File);
    if (write.Ok) write = AppendSideFile(*side);
    write.Written = 0;
    note(write);
    if (!write.Ok) side->Error = write.Error;
    side = write.Ok ? FSideFiles.erase(side) : side + 1;
  }
  return result;
}

TLogWriteResult TSampleLog::EndRun() {
  const TLogWriteResult result = SaveStrLog();
  SealQueue();
  LogFile.clear();
  return result;
}

qsizetype TSampleLog::QueuedRecords() const {
  qsizetype count = LogStrList.size();
  for (const TLogBatch& batch : FPending) count += batch.Records.size();
  return count;
}

void TSampleLog::QueueSideFile(TSideFile file) {
  if (file.Replace) {
    std::erase_if(FSideFiles, [&file](const TSideFile& side) { return side.File == file.File; });
  }
  FSideFiles.push_back(std::move(file));
}

bool TSampleLog::IsSideFilePending(const QString& file) const {
  return std::any_of(FSideFiles.begin(), FSideFiles.end(),
                     [&file](const TSideFile& side) { return side.File == file; });
}

void TSampleLog::SealQueue() {
  if (LogStrList.isEmpty() || LogFile.isEmpty()) return;
  if (!FPending.empty() && FPending.back().File == LogFile) {
    FPending.back().Records.append(LogStrList);
  } else {
    FPending.push_back({LogFile, LogStrList});
  }
  LogStrList.clear();
}

}  // namespace vasorel
