#include <QMouseEvent>

#include <algorithm>

#include "console/application.h"
#include "console/evaluationpanel.h"
#include "console/labpanel.h"
#include "console/mainform.h"

namespace vasorel {

QPoint KeepPanelReachable(QPoint place, QSize panel, QSize client) {
  const int x = std::clamp(place.x(), DragKeepWidth - panel.width(), client.width() - DragKeepWidth);
  const int y = std::clamp(place.y(), 0, client.height() - DragKeepHeight);
  return {x, y};
}

void TMainForm::BuildFloatingPanels() {
  // Made in their stacking order from the bottom up, all after the fixed panels.
  BuildPeriodPanel();
  BuildTuningPanel();
  BuildZnPanel();
  BuildPlantPanel();
  BuildAboutPanel();
  BuildEvaluationPanel();
  BuildLabPanel();
  for (QWidget* panel : std::initializer_list<QWidget*>{PeriodPanel, TuningPanel, ZnPanel, TkPanel, AboutPanel,
                                                        EvaluationPanel, LabPanel}) {
    panel->hide();
  }
}

void TMainForm::AddGrabSurface(QWidget* surface, QWidget* panel, bool isLabel) {
  FGrabSurfaces.insert(surface, TGrabSurface{panel, isLabel});
  surface->installEventFilter(this);
}

void TMainForm::AddGrabLabels(std::initializer_list<QWidget*> labels) {
  for (QWidget* label : labels) AddGrabSurface(label, label->parentWidget(), true);
}

void TMainForm::TogglePanel(QWidget* panel) {
  // isHidden is the panel's own flag, whether or not the window is on screen yet.
  if (panel->isHidden()) {
    panel->show();
    panel->raise();
  } else {
    HidePanel(panel);
  }
}

void TMainForm::HidePanel(QWidget* panel) {
  // Qt would hand the focus of a hidden control to the next one in the tab chain, where a key
  // meant for the panel would act; the console parks it on the start panel instead.
  QWidget* const focused = focusWidget();
  if (focused != nullptr && panel->isAncestorOf(focused)) StartPanel->setFocus();
  panel->hide();
}

void TMainForm::PanelMouseDown(QWidget* Sender, QPointF grabPoint) { StartDrag(Sender, grabPoint); }

void TMainForm::LabelMouseDown(QWidget* Sender, QPointF grabPoint) { StartDrag(Sender->parentWidget(), grabPoint); }

void TMainForm::StartDrag(QWidget* panel, QPointF grabPoint) {
  panel->raise();
  FDrag = TDrag{panel, grabPoint, panel->pos()};
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
  if (press) {
    const auto surface = FGrabSurfaces.constFind(watched);
    if (surface == FGrabSurfaces.cend()) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    auto* pressed = static_cast<QWidget*>(watched);
    // A panel drags by its own background only: a press that a control on it let through
    // (a unit label, a bevel, the picture) does not move it.
    if (!surface->IsLabel && pressed->childAt(mouse->position().toPoint()) != nullptr) return false;
    const bool isLabel = surface->IsLabel;
    const QPointF grab = mouse->globalPosition();
    RunHandler([this, pressed, isLabel, grab] {
      if (isLabel) {
        LabelMouseDown(pressed, grab);
      } else {
        PanelMouseDown(pressed, grab);
      }
    });
    return true;
  }
  if (FDrag.Panel && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) &&
      FGrabSurfaces.contains(watched)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint offset = (mouse->globalPosition() - FDrag.Grab).toPoint();
    FDrag.Panel->move(KeepPanelReachable(FDrag.Start + offset, FDrag.Panel->size(), size()));
    if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) FDrag = TDrag{};
    return true;
  }
  return false;
}

}  // namespace vasorel
