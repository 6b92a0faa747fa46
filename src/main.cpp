#include <QApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "commandline/commandline.h"
#include "console/panels/externalpanel.h"
#include "console/panels/historywindow.h"
#include "console/widgets/application.h"
#include "console/widgets/pictures.h"
#include "console/widgets/settings.h"
#include "console/widgets/theme.h"
#include "console/window/mainform.h"
#include "fieldbus/modbusserver.h"

namespace {

// `--modbus [DIRECCIÓN:]PUERTO`: the outside controller's server from the start, its window shown;
// a refusal is told on stderr and in a box, and the console works without the server.
void StartModbusOption(vasorel::TMainForm& form, const vasorel::TModbusOption& option) {
  if (!option.Given) return;
  std::string error;
  if (!option.Endpoint.Ok) {
    error = "La opción --modbus no es válida: " + option.Endpoint.Error;
  } else if (const vasorel::TModbusStart start = form.StartModbus(option.Endpoint); !start.Ok) {
    error = "No se pudo iniciar el servidor Modbus: " + start.Error;
  }
  if (!error.empty()) {
    error += " La consola se abre sin el servidor; puede iniciarlo en «Conexión externa» (Ctrl+M).";
    std::fprintf(stderr, "vasorel: %s\n", error.c_str());
  }
  form.ExternalPanel()->Toggle();
  if (!error.empty()) vasorel::ShowErrorBox(QString::fromStdString(error));
}

}  // namespace

int main(int argc, char** argv) {
  // A teacher's command runs without a window: no display, no Qt application.
  if (argc > 1) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const std::optional<int> status =
            vasorel::RunCommandLine(arguments, std::cout, std::cerr, vasorel::ShippedExerciseFolders()))
      return *status;
  }
  // Without a display Qt would abort with a long message; one clear line is enough.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fputs("vasorel: no display to open the console on (DISPLAY is not set).\n", stderr);
    return 1;
  }
  vasorel::KeepDevicePixels();
  vasorel::UseLeanEventLoop();
  vasorel::TApplication app(argc, argv);
  QApplication::setOrganizationName(QString::fromLatin1(vasorel::SettingsOrganisation));
  QApplication::setOrganizationDomain(QStringLiteral("vasorel.org"));
  QApplication::setApplicationName(vasorel::ApplicationTitle());
  QApplication::setApplicationDisplayName(vasorel::ApplicationTitle());
  // The window icon is set by the console once it has painted (TMainForm::paintEvent).
  // Lets the desktop match the window to the installed menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.vasorel.Tanque"));
  vasorel::UseSpanishQtTexts(app);
  try {
    vasorel::ApplyTheme(app);
  } catch (const std::exception& error) {
    // The console still works in the standard look.
    vasorel::ShowException(error);
  }
  // The program remembers where its windows were left; tests and tools that build it do not.
  vasorel::RememberWindowPlaces();
  vasorel::TMainForm form;
  form.show();
  std::vector<std::string> args;
  for (const QString& argument : QApplication::arguments()) args.push_back(argument.toStdString());
  const vasorel::TModbusOption modbus = vasorel::TakeModbusOption(args);
  StartModbusOption(form, modbus);
  // A file named on the command line opens in the panel that reads it; the console opens as usual
  // whatever happens to the file.
  QStringList arguments;
  for (const std::string& arg : args) arguments.append(QString::fromStdString(arg));
  if (arguments.size() > 1) {
    const QString file = arguments.at(1);
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QStringLiteral("toml")) {
      // An exercise: its panel shows it, ready to start; a bad file is told in the error box.
      form.OpenExerciseFile(file);
    } else if (suffix == QStringLiteral("csv")) {
      // A run's log: the history window shows it beside the console.
      form.HistoryWindow()->show();
      form.HistoryWindow()->OpenLog(file);
    } else {
      vasorel::ShowErrorBox(QStringLiteral("No se puede abrir «%1»: el programa abre un ejercicio (.toml) o el "
                                           "registro de una marcha (.csv).")
                                .arg(file));
    }
  }
  return app.exec();
}
