#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <functional>
#include <ostream>
#include <string_view>

#include "console/widgets/application.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vasorel::test {

// A box that should never show fails the running test instead of waiting for a click.
inline void InstallUnexpectedErrorBox() {
  SetErrorBox([](const QString& message) { ADD_FAILURE() << "unexpected error box: " << message.toStdString(); });
}

// Records the error box's messages while it lives.
class TErrorBoxRecorder {
 public:
  TErrorBoxRecorder() {
    SetErrorBox([this](const QString& message) { Messages << message; });
  }
  ~TErrorBoxRecorder() { InstallUnexpectedErrorBox(); }
  TErrorBoxRecorder(const TErrorBoxRecorder&) = delete;
  TErrorBoxRecorder& operator=(const TErrorBoxRecorder&) = delete;

  QStringList Messages;
};

inline QLocale PointLocale() { return QLocale::c(); }
inline QLocale CommaLocale() { return QLocale(QLocale::Spanish, QLocale::Spain); }

// Sets the default locale for one test and brings the previous one back.
class TLocaleScope {
 public:
  explicit TLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
  ~TLocaleScope() { QLocale::setDefault(FSaved); }
  TLocaleScope(const TLocaleScope&) = delete;
  TLocaleScope& operator=(const TLocaleScope&) = delete;

 private:
  QLocale FSaved;
};

// The colour of a pixel without its alpha, as #RRGGBB for readable failures.
inline QString Hex(QRgb color) {
  return QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

inline QString PixelHex(const QImage& image, int x, int y) { return Hex(image.pixel(x, y)); }

// The lines of a text file the console wrote, without empty ones; none when it cannot be read.
inline QStringList FileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// A UTF-8 text of the Qt-free code as the console shows it.
inline QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Pumps the window's events until `done` holds; false after `ms` of wall time (a real timer's test).
inline bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QTest::qWait(5);
  }
  return true;
}

// Lets the event loop run for `ms` of wall time, delivering the step messages as they come.
inline void PumpEvents(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

}  // namespace vasorel::test
