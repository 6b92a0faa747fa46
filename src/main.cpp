#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

#include "console/panels/historywindow.h"
#include "console/widgets/application.h"
#include "console/widgets/pictures.h"
#include "console/widgets/theme.h"
#include "console/window/mainform.h"

int main(int argc, char** argv) {
  // Without a display Qt would abort with a long message; one clear line is enough.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fputs("vasorel: no display to open the console on (DISPLAY is not set).\n", stderr);
    return 1;
  }
  vasorel::KeepDevicePixels();
  vasorel::UseLeanEventLoop();
  vasorel::TApplication app(argc, argv);
  QApplication::setApplicationName(vasorel::ApplicationTitle());
  QApplication::setApplicationDisplayName(vasorel::ApplicationTitle());
  QApplication::setWindowIcon(vasorel::ApplicationIcon());
  // Lets the desktop match the window to the installed menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.vasorel.Tanque"));
  vasorel::UseSpanishQtTexts(app);
  try {
    vasorel::ApplyTheme(app);
  } catch (const std::exception& error) {
    // The console still works in the standard look.
    vasorel::ShowException(error);
  }
  vasorel::TMainForm form;
  form.show();
  // A saved log named at start opens in the history window beside the console.
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  if (!arguments.isEmpty() && arguments.front().endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
    form.HistoryWindow()->show();
    form.HistoryWindow()->OpenLog(arguments.front());
  }
  return app.exec();
}
