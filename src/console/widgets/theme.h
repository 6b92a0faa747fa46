#pragma once

#include <QFont>
#include <QPalette>
#include <QRgb>
#include <QString>

#include "console/widgets/palette.h"

class QApplication;

namespace vasorel {

// Font sizes in pixels: the window's default, bold and value labels, title strips, big captions.
inline constexpr int FontPxRegular = 11;
inline constexpr int FontPxValue = 13;
inline constexpr int FontPxTitle = 13;
inline constexpr int FontPxBig = 16;

// Tahoma from the Wine fonts (registered on first use); a plain sans-serif stands in when the
// file is absent. Needs a QGuiApplication. UI thread only.
QString ConsoleFontFamily();
// A console font at a pixel size, so the layout does not follow the screen's dots per inch.
QFont ConsoleFont(int pixelSize, bool bold = false);

// The lavender theme's own colours for the themed parts (buttons, edits, boxes, sliders, text).
QPalette LavenderPalette();

// The lavender theme: Fusion style, our palette and the style sheet stored among the resources.
// Throws std::runtime_error when any part is missing, leaving the application's look untouched.
void ApplyTheme(QApplication& application);
// The same from a given style sheet file, for tests of the failure path.
void ApplyTheme(QApplication& application, const QString& styleSheetPath);

}  // namespace vasorel
