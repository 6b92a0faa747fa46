#include "console/panels/floatingpanel.h"

#include <QMouseEvent>

#include <algorithm>

#include "console/widgets/application.h"

namespace vasorel {

QPoint KeepPanelReachable(QPoint place, QSize panel, QSize client) {
  const int x = std::clamp(place.x(), DragKeepWidth - panel.width(), client.width() - DragKeepWidth);
  const int y = std::clamp(place.y(), 0, client.height() - DragKeepHeight);
  return {x, y};
}

TFloatingPanel::TFloatingPanel(QWidget* window, QRect place, QRgb color) : TPanel(window, color) {
  setGeometry(place);
  hide();
}

void TFloatingPanel::Toggle() {
  // isHidden is the panel's own flag, whether or not the window is on screen yet.
  if (isHidden()) {
    show();
    raise();
  } else {
    HidePanel();
  }
}

void TFloatingPanel::HidePanel() {
  // Qt would hand the focus of a hidden control to the next one in the tab chain, where a key
  // meant for the panel would act; the console parks it instead.
  QWidget* const focused = window()->focusWidget();
  if (FFocusPark != nullptr && focused != nullptr && isAncestorOf(focused)) FFocusPark->setFocus();
  hide();
}

void TFloatingPanel::ParkFocus() {
  if (FFocusPark != nullptr) FFocusPark->setFocus();
}

void TFloatingPanel::StartDrag(QPointF grabPoint) {
  raise();
  FDragging = true;
  FGrab = grabPoint;
  FStart = pos();
}

void TFloatingPanel::GrabByBackground() {
  FGrabByBackground = true;
  installEventFilter(this);
}

void TFloatingPanel::AddGrabLabels(std::initializer_list<QWidget*> labels) {
  for (QWidget* label : labels) label->installEventFilter(this);
}

bool TFloatingPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
  const bool background = watched == this;
  if (background && !FGrabByBackground) return false;
  if (press) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The panel drags by its own background only: a press that a control on it let through
    // (a unit label, a bevel, the picture) does not move it.
    if (background && childAt(mouse->position().toPoint()) != nullptr) return false;
    const QPointF grab = mouse->globalPosition();
    RunHandler([this, grab] { StartDrag(grab); });
    return true;
  }
  if (FDragging && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint offset = (mouse->globalPosition() - FGrab).toPoint();
    const QSize client = parentWidget() != nullptr ? parentWidget()->size() : size();
    move(KeepPanelReachable(FStart + offset, size(), client));
    if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) FDragging = false;
    return true;
  }
  return false;
}

}  // namespace vasorel
