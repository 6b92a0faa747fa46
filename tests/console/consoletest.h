#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include "console/widgets/application.h"

#include <ostream>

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

// The colour of a pixel without its alpha, as #RRGGBB for readable failures.
inline QString Hex(QRgb color) {
  return QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

inline QString PixelHex(const QImage& image, int x, int y) { return Hex(image.pixel(x, y)); }

}  // namespace vasorel::test
