// Build tool: writes the application icon that the program draws as the PNG files of an icon
// theme, so the menu shows the same tank as the window.
//   vasorel_drawicons OUTDIR NAME SIZE...   ->   OUTDIR/SIZExSIZE/apps/NAME.png

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

#include "console/widgets/pictures.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: vasorel_drawicons OUTDIR NAME SIZE...\n", stderr);
    return 2;
  }
  // Runs during the build, where there may be no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString outDir = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  const QIcon icon = vasorel::ApplicationIcon();

  for (int i = 3; i < argc; ++i) {
    bool isNumber = false;
    const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
    // A size the program does not draw would come out scaled; the theme should get the drawing.
    if (!isNumber || !icon.availableSizes().contains(QSize(size, size))) {
      std::fprintf(stderr, "vasorel_drawicons: the application icon has no %s x %s drawing\n", argv[i], argv[i]);
      return 1;
    }
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
    const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
    const QPixmap pixmap = icon.pixmap(QSize(size, size));
    if (!QDir().mkpath(dir) || pixmap.size() != QSize(size, size) || !pixmap.save(file, "PNG")) {
      std::fprintf(stderr, "vasorel_drawicons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
