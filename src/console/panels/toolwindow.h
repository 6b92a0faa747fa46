#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

#include "console/widgets/widgets.h"

namespace vasorel {

// Where a tool window of `size` (its frame) goes beside the console's frame on a screen's free
// area, clear of the console and of the tool windows already shown (`taken`, frames): down the
// console's right side first, then its left side, then below and above it; where nothing fits,
// against the screen's right edge, as high as the others allow.
QPoint PlaceBeside(const QRect& console, const QRect& screen, const QSize& size, const std::vector<QRect>& taken);

// A panel beyond the console, in a window of its own beside it: titled "<name> - Vasorel - Tanque",
// kept above the console (a tool window of it), in the console's look inside: the panel's colour
// and bevel, a title strip that drags the window and a cross that hides it. It opens beside the
// console where the screen has room and, once the student moved it, where it was left. The
// console's keys for its panels work from here too (the window adds its actions). UI thread only.
class TToolWindow : public TPanel {
 public:
  TToolWindow(QWidget* console, const QString& name, QSize size, QRgb color, const QString& strip, QRgb stripColor);

  // Shows the window on top and gives it the focus, or hides it.
  void Toggle();
  void HidePanel();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  TTitleStrip* Title;
  TImageButton* CloseBt;

 private:
  void PlaceFirstTime();

  std::optional<QPoint> FPlace;  // where the student left it, or where it was first put
  bool FDragging = false;
  QPointF FGrab;
  QPoint FStart;
};

}  // namespace vasorel
