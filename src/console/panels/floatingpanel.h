#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <initializer_list>

#include "console/widgets/widgets.h"

namespace vasorel {

// Where a dragged floating panel may go: at least this much of its width, and its top rows
// (the title strip of the tuning panel, its only grab surface) stay inside the client area.
inline constexpr int DragKeepWidth = 40;
inline constexpr int DragKeepHeight = 27;
QPoint KeepPanelReachable(QPoint place, QSize panel, QSize client);

// A panel that floats above the console's fixed panels, a child of the window: hidden at start,
// shown and hidden by a button, raised when shown or grabbed, and dragged by its grab surfaces
// (its own background where no control stands, and its grab labels) with any mouse button. A
// panel hidden while one of its controls holds the keyboard focus parks the focus on the console's
// resting place. UI thread only.
class TFloatingPanel : public TPanel {
 public:
  TFloatingPanel(QWidget* window, QRect place, QRgb color);

  // Where the focus goes when this panel hides with it (the console's start panel).
  void SetFocusPark(QWidget* park) { FFocusPark = park; }
  // Shows the panel on top of the others, or hides it.
  void Toggle();
  void HidePanel();
  // The panel follows the mouse from a press at grabPoint (global) until the button is released.
  void StartDrag(QPointF grabPoint);
  bool Dragging() const { return FDragging; }

 protected:
  // Puts the keyboard focus on the console's resting place.
  void ParkFocus();
  // Lets a press on the panel's own background drag it.
  void GrabByBackground();
  void AddGrabLabels(std::initializer_list<QWidget*> labels);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FGrabByBackground = false;
  QWidget* FFocusPark = nullptr;
  bool FDragging = false;
  QPointF FGrab;  // global position of the press
  QPoint FStart;  // the panel's place at the press
};

}  // namespace vasorel
