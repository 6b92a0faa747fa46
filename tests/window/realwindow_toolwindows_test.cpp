#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <vector>

#include "xserver.h"

// The console's tool windows on a real 1920 x 1080 X server: every one opened by its key, each
// beside the console and on the screen.

namespace vasorel {
namespace {

using test::FindWindow;
using test::PressKey;
using test::TChild;
using test::TXServer;
using test::WindowGeometry;

QRect GeometryOf(const QProcessEnvironment& environment, const QString& window) {
  const QHash<QString, int> g = WindowGeometry(environment, window);
  return {g.value(QStringLiteral("X")), g.value(QStringLiteral("Y")), g.value(QStringLiteral("WIDTH")),
          g.value(QStringLiteral("HEIGHT"))};
}

TEST(RealWindowToolWindowsTest, OnAFullHdScreenEveryToolWindowOpensBesideTheConsoleAndOnTheScreen) {
  ASSERT_TRUE(test::HaveXTools());
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  TXServer xserver;
  ASSERT_TRUE(xserver.Start(QStringLiteral("1920x1080x24"))) << "Xvfb did not start: " << xserver.Error().toStdString();
  const QProcessEnvironment& environment = xserver.Environment();

  TChild console;
  console->setProcessEnvironment(environment);
  console->setWorkingDirectory(scratch.path());
  console->start(QStringLiteral(VASOREL_EXECUTABLE), {});
  ASSERT_TRUE(console->waitForStarted(20000)) << VASOREL_EXECUTABLE;
  const QString main = FindWindow(environment, QStringLiteral("Vasorel - Tanque"));
  ASSERT_FALSE(main.isEmpty()) << "no window titled Vasorel - Tanque appeared";
  const QRect consoleRect = GeometryOf(environment, main);
  const QRect screen(0, 0, 1920, 1080);

  const struct {
    const char* Key;
    const char* Title;  // a pattern of xdotool's search (its "." is one byte, not one letter)
  } tools[] = {
      {"F2", "Evaluaci.*n - Vasorel - Tanque"},           {"F3", "Laboratorio de sinton.*a - Vasorel - Tanque"},
      {"F4", "Controlador - Vasorel - Tanque"},           {"F5", "Ejercicio - Vasorel - Tanque"},
      {"F6", "An.*lisis del lazo - Vasorel - Tanque"},    {"ctrl+h", "Historial - Vasorel - Tanque"},
      {"ctrl+m", "Conexi.*n externa - Vasorel - Tanque"},
  };
  std::vector<QRect> placed;
  for (const auto& tool : tools) {
    SCOPED_TRACE(tool.Title);
    // Without a window manager a key reaches only the window that has the focus.
    ASSERT_TRUE(test::RunToolOk(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), main}, environment));
    ASSERT_TRUE(PressKey(environment, QString::fromLatin1(tool.Key)));
    const QString window = FindWindow(environment, QString::fromUtf8(tool.Title));
    ASSERT_FALSE(window.isEmpty()) << "the key " << tool.Key << " opened no window";
    const QRect place = GeometryOf(environment, window);
    EXPECT_TRUE(screen.contains(place)) << place.x() << "," << place.y() << " " << place.width() << "x"
                                        << place.height();
    EXPECT_FALSE(place.intersects(consoleRect)) << place.x() << "," << place.y();
    placed.push_back(place);
  }
  EXPECT_EQ(console->state(), QProcess::Running);
  ASSERT_EQ(placed.size(), 7u);
  // While room allows they lie side by side: the evaluation, the lab, the controller and the
  // history; the exercise and the analysis find none left and are laid over the others.
  for (std::size_t a : {0u, 1u, 2u, 5u}) {
    for (std::size_t b : {0u, 1u, 2u, 5u}) {
      if (a < b) {
        EXPECT_FALSE(placed[a].intersects(placed[b])) << tools[a].Title << " and " << tools[b].Title;
      }
    }
  }
  // A picture of the screen for a developer who asks for one.
  const QByteArray shots = qgetenv("VASOREL_SCREENSHOTS");
  if (!shots.isEmpty()) {
    const QImage screenImage = test::GrabScreen(environment, scratch.filePath(QStringLiteral("screen.png")));
    screenImage.save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("tool-windows-1920.png")));
  }
}

}  // namespace
}  // namespace vasorel
