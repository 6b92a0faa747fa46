#include "console/widgets/application.h"

#include "console/support.h"
#include "console/widgets/theme.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <csignal>
#include <memory>

namespace vasorel {

namespace {

void DefaultErrorBox(const QString& message) {
  const std::unique_ptr<QMessageBox> box = MakeErrorBox(message);
  box->exec();
}

TErrorBox& ErrorBox() {
  static TErrorBox box = &DefaultErrorBox;
  return box;
}

}  // namespace

QString ApplicationTitle() { return QStringLiteral("Vasorel - Tanque"); }

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& message) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok,
                                           QApplication::activeWindow());
  // The console's face, like every other text of it; the box gives its parts fonts of their own.
  box->setFont(ConsoleFont(FontPxRegular));
  for (QWidget* part : box->findChildren<QWidget*>()) part->setFont(box->font());
  return box;
}

void SetErrorBox(TErrorBox box) { ErrorBox() = box ? std::move(box) : TErrorBox(&DefaultErrorBox); }

void ShowErrorBox(const QString& message) {
  // A copy, so a box that replaces itself while it shows cannot pull the function from under us.
  const TErrorBox box = ErrorBox();
  box(message);
}

void ShowException(const std::exception& error) {
  // A typed text may hold a NUL, which would cut what() short.
  if (const auto* convert = dynamic_cast<const EConvertError*>(&error)) {
    ShowErrorBox(convert->Message());
    return;
  }
  ShowErrorBox(QString::fromUtf8(error.what()));
}

void ShowUnknownException() { ShowErrorBox(QStringLiteral("An unexpected error occurred.")); }

void KeepDevicePixels() {
  if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR") && !qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  // The style's boxes and the fonts given in points follow the logical DPI: 96 is the design's.
  if (!qEnvironmentVariableIsSet("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
}

void UseLeanEventLoop() {
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
}

bool UseSpanishQtTexts(QCoreApplication& app) {
  auto translator = std::make_unique<QTranslator>(&app);
  // qtbase holds the file dialog's and the standard buttons' texts.
  if (!translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  return QCoreApplication::installTranslator(translator.release());
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // A log write past the file-size limit then fails with EFBIG, which the log handles (cut back,
  // keep the records, tell the student), instead of ending the program mid-run.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowUnknownException();
  }
  return false;
}

}  // namespace vasorel
