#pragma once

#include <QFont>
#include <QPalette>
#include <QRgb>
#include <QString>

class QApplication;

namespace vasorel {

// The colours the console fixes; the theme never replaces them.
inline constexpr QRgb ColorWindow = 0xAEAEAE;
inline constexpr QRgb ColorPanel = 0xDCDCDC;       // fixed panels and the tuning panel
inline constexpr QRgb ColorFloatPanel = 0xCDCDCD;  // period, Ziegler-Nichols, plant and About panels
inline constexpr QRgb ColorStripVariables = 0xA6EDAC;
inline constexpr QRgb ColorStripControl = 0xA6D5ED;  // also the plant definition strip
inline constexpr QRgb ColorStripDisturb = 0xB3A6EE;
inline constexpr QRgb ColorStripPipe = 0xA6ECE6;
inline constexpr QRgb ColorStripGraph = 0xDBEDA5;
inline constexpr QRgb ColorStripTuning = 0xEDC4A6;
inline constexpr QRgb ColorManipulated = 0xCA6500;  // V1 and V2 column heads
inline constexpr QRgb ColorDisturbance = 0x804000;  // N, V3 and V4 column heads
inline constexpr QRgb ColorAboutText = 0x004080;
inline constexpr QRgb ColorSetPoint = 0x0000FF;
inline constexpr QRgb ColorInput = 0x008000;
inline constexpr QRgb ColorOutput = 0xFF0000;
inline constexpr QRgb ColorLoopGrey = 0x808080;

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
