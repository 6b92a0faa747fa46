#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace vasorel {

// Outcome of a log write. On failure File names the file that could not be written and Error
// carries the system's reason; the records stay queued for the next write.
struct TLogWriteResult {
  bool Ok = true;
  QString File;
  QString Error;
  qsizetype Written = 0;  // records that reached their files in this call
};

// Records of a finished run whose last write failed, still bound to that run's file.
struct TLogBatch {
  QString File;
  QStringList Records;
};

// A file written beside a run's log (the run's evaluation, its exercise's results): its lines
// follow whatever the file already holds, the header line first only when the file is new or
// empty, and the file is only ever seen whole.
struct TSideFile {
  QString File;
  QString Header;
  QStringList Lines;
  // Lines made of fields that hold blanks of their own ("<= 5.0") go out as they are: quoted, a
  // spreadsheet would read the whole line as one field.
  bool Quote = true;
  QString Error{};  // why its last write failed; empty before the first
  // Its header and lines replace whatever the file holds (a results file written again whole once
  // the student answered its questions); queued, it takes the place of one still waiting for it.
  bool Replace = false;
};

// Where a log's files go. Dir ends with '/'; Create says that Dir is made at the first write
// that needs it, not before.
struct TLogFolder {
  QString Dir;
  bool Create = false;
};

// Queue of sample records, appended to one semicolon-separated file per run in batches of 126.
// A record never leaves the queue until its whole batch has reached the file, and a record is
// only ever written to the file of the run that made it. UI thread only.
class TSampleLog {
 public:
  QStringList LogStrList;  // records of the current run waiting for LogFile, oldest first
  QString LogFile;         // the current run's file; empty outside a run
  QString LogDir;          // folder of the log files, ending with '/'
  int LogCnt = 0;          // records since the last count-triggered write, 0..125
  QString DirToCreate;     // a folder made when a write needs it, ending with '/'; empty: none

  using TWritableCheck = std::function<bool(const QString& dir)>;

  // The folder defaults to DefaultLogFolder().
  TSampleLog();
  explicit TSampleLog(const QString& dir);
  explicit TSampleLog(const TLogFolder& folder);

  // An existing folder in which this process may create files.
  static bool IsWritableFolder(const QString& dir);
  // A build folder of the user's own: writable, owned by the process's user, and CMake's
  // CMakeCache.txt in it or at most two folders up (a test's executable sits below the build's
  // top). An installed program's folder (/usr/bin) is none, even for root, who owns and may write it.
  static bool IsOwnBuildFolder(const QString& dir);

  // programDir when isBuildFolder says so; otherwise the subfolder Vasorel of documentsDir, to be
  // made at the first write (an installed program's folder is not the student's to write).
  static TLogFolder ChooseLogFolder(const QString& programDir, const QString& documentsDir,
                                    const TWritableCheck& isBuildFolder = IsOwnBuildFolder);

  // ChooseLogFolder of the executable's folder (the working folder when no QCoreApplication
  // exists, as in a plain test or tool) and the user's documents folder.
  static TLogFolder DefaultLogFolder(const TWritableCheck& isBuildFolder = IsOwnBuildFolder);

  // DefaultLogFolder().Dir.
  static QString DefaultLogDir();

  // dir + "yyMMddhhmmss" of the local start moment + ".csv"; a missing '/' after dir is added.
  static QString LogFileName(const QString& dir, const QDateTime& start);

  // Text between the hour and the minute in the locale's short time format (quoted literals
  // unquoted), or ":" when the format shows none.
  static QString LocaleTimeSeparator(const QLocale& locale = QLocale());

  // The separator a record's time may carry: separator when it is one character that is no
  // letter, digit, blank, decimal mark (the locale's, or the point before the milliseconds) or
  // field separator ";", so a spreadsheet still reads one field; ":" otherwise.
  static QString UsableTimeSeparator(const QString& separator, const QString& decimalPoint);

  // The locale's time separator made usable: UsableTimeSeparator(LocaleTimeSeparator(locale)).
  static QString TimeSeparator(const QLocale& locale = QLocale());

  // "hh:nn:ss.zzz" of the local moment: the colons are TimeSeparator() of QLocale(), the point
  // before the milliseconds is always a point.
  static QString FormatClock(const QDateTime& at);

  // "yyyy-mm-dd;hh:nn:ss.zzz;sp;pv;out" in local time; the colons are TimeSeparator() of
  // QLocale(), the point before the milliseconds is always a point. The values go in as given.
  static QString FormatRecord(const QDateTime& at, const QString& sp, const QString& pv, const QString& out);

  // A record holding a space, a character below the space or a double quote is enclosed in
  // double quotes with every inner double quote doubled; any other record stays as it is.
  static QString QuoteRecord(const QString& record);

  // The bytes of a batch: each record quoted and followed by one line feed, in the local 8-bit
  // encoding.
  static QByteArray LogText(const QStringList& records, bool quote = true);

  // Appends the whole batch to file, creating it when missing, in one write. Done only when
  // the write, the flush and the close all succeed; otherwise the file is cut back to its size
  // before the write, so it never ends with part of a batch.
  static TLogWriteResult AppendToFile(const QString& file, const QStringList& records, bool quote = true);

  // Makes the folder of file, with any missing parents, when that folder is DirToCreate and is
  // not there yet; Ok when there is nothing to make. On failure File is file and Error names
  // the folder and the system's reason. Files written beside the logs use it too.
  TLogWriteResult MakeFolderOf(const QString& file) const;

  // The name of a file beside a log: "<folder>/240315140509.csv" with tag "evaluacion" gives
  // "<folder>/240315140509-evaluacion.csv".
  static QString SideFileName(const QString& logFile, const QString& tag);

  // Writes `bytes` to a new file in the folder of `file`, flushes it to the disk, closes it and
  // only then renames it over `file`: a reader, a full disk or a crash sees the old file or the
  // new one whole, never a part. A file being replaced keeps its permissions. On failure nothing
  // is left behind and File and Error say what and why.
  static TLogWriteResult ReplaceFileWhole(const QString& file, const QByteArray& bytes);

  // Adds the side file's lines after what the file holds (its header first when the file is
  // missing or empty), by ReplaceFileWhole: all of them or none, and never a 0-byte or partial
  // file. A file that is there but cannot be read, or is not a regular file, is left as it is and
  // the write fails. Written is the number of lines.
  static TLogWriteResult AppendSideFile(const TSideFile& file);

  // Names the run's file. A queue still bound to an earlier file keeps that file.
  void StartRun(const QDateTime& start);

  // Queues one record; the 126th since the last count-triggered write writes the queue.
  TLogWriteResult AppendLogRecord(const QDateTime& at, const QString& sp, const QString& pv, const QString& out);

  // Writes the batches of earlier runs to their own files, then LogStrList to LogFile, then the
  // queued side files, making DirToCreate first where it is their folder. Nothing to write (no
  // pending batch or side file, no file name or an empty queue) is Ok. A batch or side file that
  // fails stays queued; the first failure is reported. Written counts records only.
  TLogWriteResult SaveStrLog();

  // Stop of a run and close of the window: SaveStrLog, then whatever is still queued stays
  // bound to this run's file, and LogFile is emptied.
  TLogWriteResult EndRun();

  // Batches of finished runs that still wait for their files, oldest first.
  const std::vector<TLogBatch>& PendingBatches() const { return FPending; }

  // Every record not yet written: the pending batches and LogStrList.
  qsizetype QueuedRecords() const;

  // Queues a side file for the next SaveStrLog, which writes it or keeps it for the one after:
  // it follows the records' retries, at every batch, stop and close.
  void QueueSideFile(TSideFile file);
  // Side files that still wait, oldest first, each with the reason of its last failed write.
  const std::vector<TSideFile>& PendingSideFiles() const { return FSideFiles; }
  // Whether the side file `file` still waits to be written.
  bool IsSideFilePending(const QString& file) const;

  // Where the logs go when the folder to make (DirToCreate) cannot be made, in this order: the
  // XDG state folder, the XDG cache folder, the temporary folder, each with a subfolder vasorel.
  static QStringList FallbackFolders();
  // The candidates; empty means FallbackFolders(). Tests give their own.
  QStringList Fallbacks;
  // Set when the logs moved to a fallback folder: one Spanish sentence that says where and why,
  // for the student; reading it empties it.
  QString TakeFolderNote() { return std::exchange(FFolderNote, QString()); }

  // The file of the current run, or of the last one after its stop; empty before the first.
  const QString& RunFile() const { return FRunFile; }
  // Records that run has queued, written or not.
  qsizetype RunRecords() const { return FRunRecords; }

 private:
  // Moves LogStrList to the pending batches, bound to LogFile.
  void SealQueue();

  // When DirToCreate is to be written and cannot be made, the first fallback folder that can be
  // made takes its place: every queued file is bound to it, and the note says so.
  void MoveToFallbackIfNeeded();

  // MakeFolderOf, then AppendToFile.
  TLogWriteResult WriteBatch(const QString& file, const QStringList& records) const;

  std::vector<TLogBatch> FPending;
  std::vector<TSideFile> FSideFiles;
  QString FRunFile;
  qsizetype FRunRecords = 0;
  QString FFolderNote;
};

}  // namespace vasorel
