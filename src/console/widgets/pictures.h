#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRgb>
#include "console/widgets/palette.h"

class QPainter;
class QRectF;

namespace vasorel {

// Our own pictures, drawn in code. UI thread only (they need a QGuiApplication).

// 16 x 16: a diagonal cross in orange-red with a white outline on a transparent background.
QPixmap CloseCrossPicture();
// 16 x 16: a small monitor with a blue round information sign.
QPixmap InfoPicture();
// 300 x 107: the About panel's logo, a tank with its level beside the name of the program.
QPixmap LogoPicture();
// The application icon: a small tank holding liquid, at the usual icon sizes.
QIcon ApplicationIcon();

// An open cylindrical tank with liquid up to `level` (0..1) in `area`.
void DrawTank(QPainter& painter, const QRectF& area, double level);

}  // namespace vasorel
