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

// Puts a window of the console (its tool windows, the history) where it opens the first time in a
// run: where a past run left it while the screens still hold it (settings, under its object
// name), else beside the console by PlaceToolWindow, clear of the console and of the other windows
// shown. A resizable window may be given a smaller size there, down to its minimum.
void PlaceBesideConsole(QWidget* window, bool resizable);
// Keeps where the window is for the next run (nothing unless the program remembers places).
void RememberPlace(const QWidget* window);
// The free areas of the screens, the console's own first.
std::vector<QRect> ScreenAreas(const QWidget* console);

// A panel beyond the console, in a window of its own beside it: titled "<name> - Vasorel - Tanque",
// in the console's look inside. It opens beside the console where the screen has room
// (PlaceBesideConsole) and, once the student moved it, where it was left, in this run and the next
// ones. The console's keys for its panels work from here too (the window adds its actions). Two
// shapes: a panel of a fixed size, kept above the console (a tool window of it), with a title strip
// that drags the window and a cross that hides it; or a window the student resizes and lays out
// itself, framed and titled by the window system (the history). UI thread only.
class TToolWindow : public TPanel {
 public:
  TToolWindow(QWidget* console, const QString& name, QSize size, QRgb color, const QString& strip, QRgb stripColor);

  // Shows the window on top and gives it the focus, or hides it.
  void Toggle();
  void HidePanel();
  bool Resizable() const { return FResizable; }

 protected:
  struct TResizable {};
  // The resizable shape, `size` when first shown.
  TToolWindow(QWidget* console, const QString& name, QSize size, QRgb color, TResizable);

  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  TTitleStrip* Title = nullptr;  // none in the resizable shape
  TImageButton* CloseBt = nullptr;

 private:
  const bool FResizable = false;
  std::optional<QPoint> FPlace;  // where the student left it, or where it was first put
  bool FPlaced = false;          // a resizable window is placed at its first showing
  bool FDragging = false;
  QPointF FGrab;
  QPoint FStart;
};

}  // namespace vasorel
