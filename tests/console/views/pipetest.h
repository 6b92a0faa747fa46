#pragma once

#include <QImage>
#include <QRgb>
#include <QString>

#include "console/views/pipediagram.h"

// What the P&ID's tests share: the diagram's colours and its two layouts as the resources hold them.
namespace vasorel::test {

inline constexpr QRgb Grey = 0xFFDCDCDC;
inline constexpr QRgb Mark = 0xFFC8A0A0;
inline constexpr QRgb SurfaceBlue = 0xC00000FF;

inline QImage Diagram(const char* name) {
  QImage image;
  LoadResBitmap(QString::fromLatin1(name), &image);
  return image;
}

inline QImage LayoutDiagram(bool chargeLayout) { return Diagram(chargeLayout ? "PIPECHARGEBMP" : "PIPEDISCHARGEBMP"); }

}  // namespace vasorel::test
