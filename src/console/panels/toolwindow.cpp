/*
 * Places, shows, hides and drags the windows that open beside the console. A fixed window takes
 * its position from FPlace if it was hidden earlier in this run, else from the saved place, else
 * from PlaceToolWindow. HidePanel and closeEvent both record the position before the window goes,
 * so the next Toggle can return to it. A fixed window is placed by Toggle before it is shown, a
 * resizable one by its first showEvent. Placing works on frames, border included, while resize
 * takes inner sizes, so the margins are added and removed on the way.
 */
#include "console/panels/toolwindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/pictures.h"
#include "console/widgets/settings.h"
#include "console/widgets/windowplace.h"

namespace vasorel {

using namespace layout;

std::vector<QRect> ScreenAreas(const QWidget* console) {
  std::vector<QRect> areas;
  const QScreen* own = console != nullptr ? console->screen() : nullptr;
  if (own != nullptr) areas.push_back(own->availableGeometry());
  for (const QScreen* screen : QGuiApplication::screens()) {
    // The console's screen is already first in the list, so it is skipped here. Without a console
    // `own` is null and every screen is added by this loop.
    if (screen != own) areas.push_back(screen->availableGeometry());
  }
  return areas;
}

void PlaceBesideConsole(QWidget* window, bool resizable) {
  QWidget* const parent = window->parentWidget();
  // The parent may be a widget inside the console; window() climbs to the top-level one, whose
  // frame is needed.
  QWidget* const console = parent != nullptr ? parent->window() : nullptr;
  if (console == nullptr) return;
  const std::vector<QRect> screens = ScreenAreas(console);
  if (screens.empty()) return;
  // Before its first showing a window's frame is not known: it is taken to be like the console's.
  const QRect consoleFrame = console->frameGeometry();
  const QRect consoleInside = console->geometry();
  // A frame starting at (100, 100) around an inside starting at (108, 131) gives a left margin of
  // 8 and a top one of 31. QRect's right() and bottom() fall one short of the true edge, but on
  // both rectangles, so the differences are exact.
  const QMargins margins(consoleInside.left() - consoleFrame.left(), consoleInside.top() - consoleFrame.top(),
                         consoleFrame.right() - consoleInside.right(), consoleFrame.bottom() - consoleInside.bottom());
  if (const std::optional<QRect> saved = SavedWindowPlace(window->objectName())) {
    // A fixed window keeps its own size whatever was saved.
    const QRect asked(saved->topLeft(), resizable ? saved->size() : window->size().grownBy(margins));
    // When HeldPlace gives nothing, the saved place is dropped and the window is placed afresh
    // below.
    if (const std::optional<QRect> held = HeldPlace(asked, screens)) {
      if (resizable) window->resize(held->size().shrunkBy(margins).expandedTo(window->minimumSize()));
      window->move(held->topLeft());
      return;
    }
  }
  std::vector<QRect> taken;
  for (const QWidget* other : console->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The console's direct children include its ordinary panels; isWindow() keeps only those with
    // a window of their own, and hidden ones take up no room.
    if (other != window && other->isWindow() && other->isVisible()) taken.push_back(other->frameGeometry());
  }
  // The second size is the smallest frame the window accepts; the empty QSize of a fixed window
  // offers no smaller one.
  const TWindowRequest request{
      window->size().grownBy(margins),
      resizable ? window->minimumSizeHint().expandedTo(window->minimumSize()).grownBy(margins) : QSize()};
  const QRect place = PlaceToolWindow(consoleFrame, screens, request, taken);
  if (resizable) window->resize(place.size().shrunkBy(margins));
  window->move(place.topLeft());
}

void RememberPlace(const QWidget* window) { SaveWindowPlace(window->objectName(), window->frameGeometry()); }

TToolWindow::TToolWindow(QWidget* console, const QString& name, QSize size, QRgb color, const QString& strip,
                         QRgb stripColor)
    : TPanel(console, color) {
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(name + QStringLiteral(" - ") + ApplicationTitle());
  setFixedSize(size);
  Title = TitleStrip(this, strip, stripColor);
  CloseBt = Named(ImageButton(this, {size.width() - 25, 4, 23, 22}, CloseCrossPicture(), QStringLiteral("Cerrar")),
                  "CloseBt");
  BindHandler(CloseBt, &QToolButton::clicked, this, &TToolWindow::HidePanel);
  Title->installEventFilter(this);
  hide();
}

// Title and CloseBt stay null in this shape, which is why eventFilter tests Title first.
TToolWindow::TToolWindow(QWidget* console, const QString& name, QSize size, QRgb color, TResizable)
    : TPanel(console, color, TBevelStyle::None), FResizable(true) {
  setWindowFlags(Qt::Window);
  setWindowTitle(name + QStringLiteral(" - ") + ApplicationTitle());
  resize(size);
}

void TToolWindow::Toggle() {
  // A window that is merely covered by others is not hidden, so toggling it hides it instead of
  // raising it.
  if (!isHidden()) {
    HidePanel();
    return;
  }
  // A resizable window is placed at its first showing; the window system keeps it after.
  if (!FResizable) {
    if (FPlace) {
      move(*FPlace);
    } else {
      PlaceBesideConsole(this, false);
    }
  }
  show();
  raise();
  activateWindow();
}

void TToolWindow::showEvent(QShowEvent* event) {
  TPanel::showEvent(event);
  // Show events come again after each hiding, so FPlaced limits the placing to the first one and a
  // later showing keeps the student's position and size.
  if (FResizable && !FPlaced && parentWidget()) {
    FPlaced = true;
    PlaceBesideConsole(this, true);
  }
}

void TToolWindow::HidePanel() {
  // The position and frame are read while the window is still shown, hence before hide().
  FPlace = pos();
  RememberPlace(this);
  hide();
}

bool TToolWindow::eventFilter(QObject* watched, QEvent* event) {
  if (Title == nullptr || watched != Title) return false;
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    FDragging = true;
    FGrab = mouse->globalPosition();
    FStart = pos();
    raise();
    return true;
  }
  if (FDragging && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Counted from the press in global coordinates, because local ones shift as the window moves.
    // With the grab at (500, 300) and the window at (200, 100), a pointer at (530, 290) puts it at
    // (230, 90).
    move(FStart + (mouse->globalPosition() - FGrab).toPoint());
    // With two buttons held, releasing one leaves buttons() non-empty and the drag goes on until
    // the last is up.
    if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) FDragging = false;
    return true;
  }
  return false;
}

void TToolWindow::closeEvent(QCloseEvent* event) {
  // The window manager's cross hides it, as the panel's own does.
  FPlace = pos();
  RememberPlace(this);
  event->accept();
}

}  // namespace vasorel
