#include "console/widgets/theme.h"

#include "console/widgets/fonts.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

#include <memory>
#include <stdexcept>

// Resources of a static library are registered by name, outside any namespace, once.
static void InitThemeResource() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(theme);
    return true;
  }();
  (void)registered;
}

namespace vasorel {

QString ConsoleFontFamily() {
  // The regular face names the family. Bold text takes Wine's bold face once the P&ID
  // lettering has registered it (before the window first paints), and until then Qt emboldens
  // the regular one.
  static const QString family = [] {
    const QString tahoma = TahomaFamily();
    return tahoma.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : tahoma;
  }();
  return family;
}

QFont ConsoleFont(int pixelSize, bool bold) {
  QFont font(ConsoleFontFamily());
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QPalette LavenderPalette() {
  const QColor text(0x1B1530);
  const QColor disabledText(0x8C86A0);
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0xE6E1F2));
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, QColor(0xFFFFFF));
  palette.setColor(QPalette::AlternateBase, QColor(0xF1EEF8));
  palette.setColor(QPalette::ToolTipBase, QColor(0xF6F3FD));
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, disabledText);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, QColor(0xD8D0EE));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, QColor(0xFFFFFF));
  palette.setColor(QPalette::Light, QColor(0xFFFFFF));
  palette.setColor(QPalette::Midlight, QColor(0xEAE5F6));
  palette.setColor(QPalette::Mid, QColor(0xA79CC8));
  palette.setColor(QPalette::Dark, QColor(0x7D71A6));
  palette.setColor(QPalette::Shadow, QColor(0x3E365C));
  palette.setColor(QPalette::Highlight, QColor(0x7B68B5));
  palette.setColor(QPalette::HighlightedText, QColor(0xFFFFFF));
  palette.setColor(QPalette::Link, QColor(0x4B3D9A));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, disabledText);
  }
  palette.setColor(QPalette::Disabled, QPalette::Base, QColor(0xECE9F3));
  return palette;
}

void ApplyTheme(QApplication& application) {
  InitThemeResource();
  ApplyTheme(application, QStringLiteral(":/theme/lavender.qss"));
}

void ApplyTheme(QApplication& application, const QString& styleSheetPath) {
  // Everything is gathered first, so a failure leaves the standard look as it was.
  std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
  if (!style) throw std::runtime_error("The theme cannot be applied: the Fusion style is not available.");
  QFile file(styleSheetPath);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    throw std::runtime_error(
        QStringLiteral("The theme cannot be applied: %1 cannot be read.").arg(styleSheetPath).toStdString());
  }
  const QString styleSheet = QString::fromUtf8(file.readAll());
  QApplication::setStyle(style.release());  // the application takes the style
  QApplication::setPalette(LavenderPalette());
  application.setStyleSheet(styleSheet);
  // Hints, boxes, menus and dialogs speak in the console's own face too.
  QApplication::setFont(ConsoleFont(FontPxRegular));
  QToolTip::setFont(ConsoleFont(FontPxRegular));
}

}  // namespace vasorel
