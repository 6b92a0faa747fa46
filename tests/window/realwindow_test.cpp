#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <vector>

#include "support/console/consoletest.h"
#include "xserver.h"

// The idle console on a real X server.

namespace vasorel {
namespace {

using test::FindWindow;
using test::GrabScreen;
using test::Hex;
using test::PixelHex;
using test::TChild;
using test::TXServer;
using test::WindowGeometry;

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

TEST(RealWindowTest, TheConsoleOpensAtTheTopLeftWithItsColoursOnAnXServer) {
  ASSERT_TRUE(test::HaveXTools());
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  TXServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start: " << xserver.Error().toStdString();
  const QProcessEnvironment& environment = xserver.Environment();

  TChild console;
  console->setProcessEnvironment(environment);
  console->setWorkingDirectory(scratch.path());
  console->start(QStringLiteral(VASOREL_EXECUTABLE), {});
  ASSERT_TRUE(console->waitForStarted(20000)) << VASOREL_EXECUTABLE;

  const QString window = FindWindow(environment, QStringLiteral("Vasorel - Tanque"));
  ASSERT_FALSE(window.isEmpty()) << "no window titled Vasorel - Tanque appeared";
  const QHash<QString, int> geometry = WindowGeometry(environment, window);
  EXPECT_EQ(geometry.value(QStringLiteral("WIDTH")), 1030);
  EXPECT_EQ(geometry.value(QStringLiteral("HEIGHT")), 665);
  // At the top left of the 1280 x 1024 screen, leaving room below it for the evaluation.
  EXPECT_EQ(geometry.value(QStringLiteral("X")), 0);
  EXPECT_EQ(geometry.value(QStringLiteral("Y")), 0);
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
}

// A desktop at 150 %: the console keeps its device pixels, so it fits the screen and its
// pictures stay sharp. The user's own scale stays the user's.
TEST(RealWindowTest, TheConsoleKeepsItsDevicePixelsOnADenseScreen) {
  ASSERT_TRUE(test::HaveXTools());
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  TXServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start: " << xserver.Error().toStdString();
  QFile resources(scratch.filePath(QStringLiteral("resources")));
  ASSERT_TRUE(resources.open(QIODevice::WriteOnly));
  resources.write("Xft.dpi: 144\n");
  resources.close();
  ASSERT_TRUE(test::RunToolOk(QStringLiteral("xrdb"),
                              {QStringLiteral("-nocpp"), QStringLiteral("-merge"), resources.fileName()},
                              xserver.Environment()))
      << "xrdb failed";

  struct Case {
    const char* ScaleFactor;  // QT_SCALE_FACTOR, or null
    int Width, Height;
  };
  for (const Case c : {Case{nullptr, 1030, 665}, Case{"1.5", 1545, 998}}) {
    SCOPED_TRACE(c.ScaleFactor ? c.ScaleFactor : "no scale");
    QProcessEnvironment environment = xserver.Environment();
    environment.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    environment.remove(QStringLiteral("QT_FONT_DPI"));
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    if (c.ScaleFactor) environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.ScaleFactor));
    TChild console;
    console->setProcessEnvironment(environment);
    console->setWorkingDirectory(scratch.path());
    console->start(QStringLiteral(VASOREL_EXECUTABLE), {});
    ASSERT_TRUE(console->waitForStarted(20000)) << VASOREL_EXECUTABLE;
    const QString window = FindWindow(environment, QStringLiteral("Vasorel - Tanque"));
    ASSERT_FALSE(window.isEmpty());
    const QHash<QString, int> geometry = WindowGeometry(environment, window);
    EXPECT_EQ(geometry.value(QStringLiteral("WIDTH")), c.Width);
    EXPECT_EQ(geometry.value(QStringLiteral("HEIGHT")), c.Height);
  }
}

}  // namespace
}  // namespace vasorel
