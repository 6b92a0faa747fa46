#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The built console on a real X server: Xvfb started by the test, windows found and driven with
// xdotool, the screen read back with xwd and ImageMagick's convert. Without a window manager the
// client area starts at the window's position.

namespace vasorel::test {

// Ends a started process when the test leaves, whatever way it leaves.
class TChild {
 public:
  TChild() : FProcess(std::make_unique<QProcess>()) {}
  ~TChild() {
    if (FProcess->state() != QProcess::NotRunning) {
      FProcess->terminate();
      if (!FProcess->waitForFinished(5000)) {
        FProcess->kill();
        FProcess->waitForFinished(5000);
      }
    }
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  QProcess* operator->() { return FProcess.get(); }
  QProcess* get() { return FProcess.get(); }

 private:
  std::unique_ptr<QProcess> FProcess;
};

// Runs a tool to its end; true when it ended well in time. What it printed goes to output.
inline bool RunToolOk(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                      QString* output = nullptr, int waitMs = 30000) {
  TChild tool;
  tool->setProcessEnvironment(environment);
  tool->start(program, arguments);
  if (!tool->waitForFinished(waitMs) || tool->exitStatus() != QProcess::NormalExit || tool->exitCode() != 0) {
    return false;
  }
  if (output) *output = QString::fromLocal8Bit(tool->readAllStandardOutput());
  return true;
}

// Runs a tool to its end and returns what it printed; empty when it failed or took too long.
inline QString RunTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                       int waitMs = 30000) {
  QString output;
  return RunToolOk(program, arguments, environment, &output, waitMs) ? output : QString();
}

// The whole screen as an image, through xwd piped into convert.
inline QImage GrabScreen(const QProcessEnvironment& environment, const QString& file) {
  TChild xwd;
  TChild convert;
  xwd->setProcessEnvironment(environment);
  convert->setProcessEnvironment(environment);
  xwd->setStandardOutputProcess(convert.get());
  xwd->start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
  convert->start(QStringLiteral("convert"), {QStringLiteral("xwd:-"), QStringLiteral("png:") + file});
  if (!xwd->waitForFinished(30000) || !convert->waitForFinished(30000) || convert->exitCode() != 0) return QImage();
  return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// The tools a real-window test needs, each with its package.
inline ::testing::AssertionResult HaveXTools() {
  for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert", "xrdb"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      return ::testing::AssertionFailure() << tool << " is needed (packages xvfb, xdotool, x11-apps, imagemagick)";
    }
  }
  return ::testing::AssertionSuccess();
}

// An Xvfb of 1280 x 1024 (or the size given) on a display it picks itself; Environment() is the
// environment of its clients, whose settings folder is a scratch one of the server's, so the
// program's remembered window places are neither the developer's nor another test's.
class TXServer {
 public:
  // False, with Error() telling why, when the server did not come up.
  bool Start(const QString& screen = QStringLiteral("1280x1024x24")) {
    if (!FConfig.isValid()) {
      FError = QStringLiteral("no scratch folder for the settings");
      return false;
    }
    // -noreset: resources loaded with xrdb stay when their client goes.
    FProcess->start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    // Xvfb writes the display's number on the given descriptor once it is ready.
    QByteArray announced;
    while (!announced.contains('\n') && FProcess->waitForReadyRead(20000))
      announced += FProcess->readAllStandardOutput();
    bool numbered = false;
    const int display = announced.trimmed().toInt(&numbered);
    if (!numbered) {
      FError = QString::fromLocal8Bit(FProcess->readAllStandardError());
      return false;
    }
    FEnvironment = QProcessEnvironment::systemEnvironment();
    FEnvironment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    FEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    FEnvironment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    FEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), FConfig.path());
    return true;
  }
  const QProcessEnvironment& Environment() const { return FEnvironment; }
  const QString& Error() const { return FError; }

 private:
  QTemporaryDir FConfig;
  TChild FProcess;
  QProcessEnvironment FEnvironment;
  QString FError;
};

// The first visible window with exactly this title, waiting for it to appear; empty when none did.
inline QString FindWindow(const QProcessEnvironment& environment, const QString& title) {
  const QString found = RunTool(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), u'^' + title + u'$'},
                                environment);
  return found.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// xdotool's X, Y, WIDTH and HEIGHT of a window.
inline QHash<QString, int> WindowGeometry(const QProcessEnvironment& environment, const QString& window) {
  const QString shell = RunTool(QStringLiteral("xdotool"),
                                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, environment);
  QHash<QString, int> geometry;
  for (const QString& line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    geometry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
  }
  return geometry;
}

// A left click at a point of the screen.
inline bool ClickAt(const QProcessEnvironment& environment, QPoint at) {
  return RunToolOk(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")},
                   environment);
}

// Gives a window the keyboard focus: without a window manager, keys sent to a window that does not
// have it never reach its shortcuts.
inline bool FocusWindow(const QProcessEnvironment& environment, const QString& window) {
  return RunToolOk(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window},
                   environment);
}

// Keys typed to the window that has the keyboard focus.
inline bool PressKey(const QProcessEnvironment& environment, const QString& key) {
  return RunToolOk(QStringLiteral("xdotool"), {QStringLiteral("key"), key}, environment);
}

}  // namespace vasorel::test
