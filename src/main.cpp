#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  // Without a display Qt would abort with a long message; one clear line is enough.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fputs("vasorel: no display to open the console on (DISPLAY is not set).\n", stderr);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QString());
  QApplication::setApplicationName(QStringLiteral("Vasorel - Tanque"));
  QWidget window;
  window.setWindowTitle(QStringLiteral("Vasorel - Tanque"));
  window.setFixedSize(1030, 665);
  window.show();
  return app.exec();
}
