#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>
#include <cstring>

#include "datalog/samplelog.h"

namespace vasorel::testing {

// The whole file as bytes; empty when it does not exist.
inline QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The lines of a log file, checking on the way that every line ends with a lone line feed.
inline QStringList FileLines(const QString& path) {
  const QByteArray bytes = FileBytes(path);
  EXPECT_FALSE(bytes.contains('\r')) << path.toStdString();
  if (bytes.isEmpty()) return {};
  EXPECT_TRUE(bytes.endsWith('\n')) << path.toStdString() << " ends inside a line";
  QStringList lines = QString::fromLocal8Bit(bytes).split(u'\n');
  lines.removeLast();
  return lines;
}

// The setpoint fields of a file's records, which the tests use to number the records.
inline QStringList SetpointFields(const QString& path) {
  QStringList fields;
  for (const QString& line : FileLines(path)) fields.append(line.section(u';', 2, 2));
  return fields;
}

inline QDateTime Moment(int year, int month, int day, int hour, int minute, int second, int msec = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
}

inline QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Appends records numbered first.. onwards in the setpoint field; returns the last result.
inline TLogWriteResult AppendNumbered(TSampleLog& log, int first, int count) {
  TLogWriteResult last;
  for (int i = first; i < first + count; ++i) {
    last = log.AppendLogRecord(Moment(2024, 3, 15, 14, 5, 10, i % 1000), QString::number(i), QStringLiteral("48.7"),
                               QStringLiteral("62.5"));
  }
  return last;
}

inline QStringList Numbers(int first, int count) {
  QStringList numbers;
  for (int i = first; i < first + count; ++i) numbers.append(QString::number(i));
  return numbers;
}

// Sets the default locale for one test and puts the previous one back.
class ScopedDefaultLocale {
 public:
  explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~ScopedDefaultLocale() { QLocale::setDefault(FSaved); }
  ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
  ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

 private:
  QLocale FSaved;
};

}  // namespace vasorel::testing
