#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

#include "console/consoletest.h"

// The built console on a real X server: Xvfb started here, the window found with xdotool, the
// screen read back with xwd and ImageMagick's convert. Without a window manager the client
// area starts at the window's position.

namespace vasorel {
namespace {

using test::Hex;
using test::PixelHex;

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

// Runs a tool to its end and returns what it printed; empty when it failed or took too long.
QString RunTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
            int waitMs = 30000) {
  TChild tool;
  tool->setProcessEnvironment(environment);
  tool->start(program, arguments);
  if (!tool->waitForFinished(waitMs) || tool->exitStatus() != QProcess::NormalExit || tool->exitCode() != 0) {
    return QString();
  }
  return QString::fromLocal8Bit(tool->readAllStandardOutput());
}

// The whole screen as an image, through xwd piped into convert.
QImage GrabScreen(const QProcessEnvironment& environment, const QString& file) {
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

struct TProbe {
  const char* What;
  QPoint At;  // in the client area
  QRgb Color;
};

// Plain background points of the idle console: the window, panels and title strips.
const std::vector<TProbe>& Probes() {
  static const std::vector<TProbe> probes = {
      {"window background", {3, 3}, 0xAEAEAE},
      {"window between panels", {199, 500}, 0xAEAEAE},
      {"start panel", {12, 54}, 0xDCDCDC},
      {"control panel", {12, 100}, 0xDCDCDC},
      {"pipe panel", {594, 461}, 0xDCDCDC},
      {"C O N T R O L strip", {14, 77}, 0xA6D5ED},
      {"G R A F I C O strip", {250, 16}, 0xDBEDA5},
      {"V A R I A B L E S strip", {210, 368}, 0xA6EDAC},
      {"P E R T U R B A C I O N E S strip", {12, 384}, 0xB3A6EE},
      {"D I A G R A M A   P & I D strip", {598, 368}, 0xA6ECE6},
  };
  return probes;
}

bool AllProbesMatch(const QImage& screen, QPoint client) {
  if (screen.isNull()) return false;
  for (const TProbe& probe : Probes()) {
    const QPoint at = client + probe.At;
    if (!screen.rect().contains(at) || (screen.pixel(at) & 0xFFFFFF) != probe.Color) return false;
  }
  return true;
}

TEST(RealWindowTest, TheConsoleOpensCentredWithItsColoursOnAnXServer) {
  for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert"}) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        << tool << " is needed (packages xvfb, xdotool, x11-apps, imagemagick)";
  }
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());

  // Xvfb picks a free display itself and writes its number on the given descriptor.
  TChild xvfb;
  xvfb->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                       QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                       QStringLiteral("tcp")});
  QByteArray announced;
  while (!announced.contains('\n') && xvfb->waitForReadyRead(20000)) announced += xvfb->readAllStandardOutput();
  bool numbered = false;
  const int display = announced.trimmed().toInt(&numbered);
  ASSERT_TRUE(numbered) << "Xvfb did not start: " << xvfb->readAllStandardError().toStdString();

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));

  TChild console;
  console->setProcessEnvironment(environment);
  console->setWorkingDirectory(scratch.path());
  console->start(QStringLiteral(VASOREL_EXECUTABLE), {});
  ASSERT_TRUE(console->waitForStarted(20000)) << VASOREL_EXECUTABLE;

  const QString found = RunTool(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), QStringLiteral("^Vasorel - Tanque$")},
                            environment);
  const QString window = found.section(QLatin1Char('\n'), 0, 0).trimmed();
  ASSERT_FALSE(window.isEmpty()) << "no window titled Vasorel - Tanque appeared";

  // Lines of the form X=125.
  const QString shell = RunTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window},
                            environment);
  QHash<QString, int> geometry;
  for (const QString& line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    geometry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
  }
  EXPECT_EQ(geometry.value(QStringLiteral("WIDTH")), 1030);
  EXPECT_EQ(geometry.value(QStringLiteral("HEIGHT")), 665);
  // Centred on the 1280 x 1024 screen.
  EXPECT_EQ(geometry.value(QStringLiteral("X")), 125);
  EXPECT_EQ(geometry.value(QStringLiteral("Y")), 179);
  const QPoint client(geometry.value(QStringLiteral("X")), geometry.value(QStringLiteral("Y")));

  // The window may still be painting its first frame: read the screen until it is complete.
  const QString file = scratch.filePath(QStringLiteral("screen.png"));
  QImage screen;
  for (int attempt = 0; attempt < 50; ++attempt) {
    screen = GrabScreen(environment, file);
    if (AllProbesMatch(screen, client)) break;
    QThread::msleep(200);
  }
  ASSERT_FALSE(screen.isNull()) << "the screen could not be read";
  for (const TProbe& probe : Probes()) {
    const QPoint at = client + probe.At;
    EXPECT_EQ(PixelHex(screen, at.x(), at.y()), Hex(probe.Color)) << probe.What;
  }

  // With VASOREL_WRITE_DOCS naming a folder, the idle console is kept there for the README.
  const QString docs = qEnvironmentVariable("VASOREL_WRITE_DOCS");
  if (!docs.isEmpty()) {
    ASSERT_TRUE(QDir().mkpath(docs));
    EXPECT_TRUE(screen.copy(QRect(client, QSize(1030, 665))).save(QDir(docs).filePath(QStringLiteral("console-idle.png"))));
  }
}

}  // namespace
}  // namespace vasorel
