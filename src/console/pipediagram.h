#pragma once

#include <QImage>
#include <QRgb>
#include <QString>

namespace vasorel {

inline constexpr int kPipeWidth = 420;
inline constexpr int kPipeHeight = 260;
// The panel grey behind the diagram; everything drawn on it is black.
inline constexpr QRgb kPipeBackground = 0xFFDCDCDC;

// The family of a font file registered once with the application, or an empty text when the
// file is missing or unreadable. Needs a QGuiApplication. UI thread only.
QString ApplicationFontFamily(const QString& path);

// Produces the diagram "PIPECHARGEBMP" (the controller drives V1) or "PIPEDISCHARGEBMP" (it
// drives V2) into bitmap: 420 x 260, ARGB32, opaque. The diagrams are drawn on first use and
// kept. A null bitmap or an unknown name leaves everything as it is. Needs a QGuiApplication
// for the lettering. UI thread only.
void LoadResBitmap(const QString& name, QImage* bitmap);

}  // namespace vasorel
