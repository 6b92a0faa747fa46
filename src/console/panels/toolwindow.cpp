/*
 * Puts a panel in a window of its own next to the console and handles its showing, hiding and
 * dragging. Toggle() moves a hidden window back to the position in FPlace; while that is empty,
 * PlaceFirstTime() collects the frames of the console and of the visible sibling windows and lets
 * PlaceBeside() choose. PlaceBeside() works on plain rectangles and touches no widget. HidePanel()
 * and closeEvent() both record FPlace. A drag lives in the event filter on the title strip, which
 * keeps its state in FDragging, FGrab and FStart.
 */
#include "console/panels/toolwindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>

#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/pictures.h"

namespace vasorel {

using namespace layout;

namespace {

constexpr int Gap = 6;  // between the console and a tool window, and between tool windows

// A null QRect intersects nothing, so passing QRect() as the console lifts the ban on covering it;
// the last search in PlaceBeside() relies on that.
bool Clear(const QRect& place, const QRect& console, const std::vector<QRect>& taken) {
  if (place.intersects(console)) return false;
  for (const QRect& other : taken) {
    if (place.intersects(other)) return false;
  }
  return true;
}

// The first place down a column at x, from top, that is clear and on the screen.
std::optional<QPoint> DownColumn(int x, int top, const QRect& screen, const QSize& size, const QRect& console,
                                 const std::vector<QRect>& taken) {
  // QRect's right() and bottom() are the last pixels inside, hence the - 1: at x = 906 a frame 200
  // wide ends at pixel 1105.
  if (x < screen.left() || x + size.width() - 1 > screen.right()) return std::nullopt;
  for (int y = top; y + size.height() - 1 <= screen.bottom(); y += Gap) {
    const QRect place(QPoint(x, y), size);
    if (Clear(place, console, taken)) return place.topLeft();
  }
  return std::nullopt;
}

}  // namespace

QPoint PlaceBeside(const QRect& console, const QRect& screen, const QSize& size, const std::vector<QRect>& taken) {
  const int top = std::max(screen.top(), console.top());
  if (auto right = DownColumn(console.right() + 1 + Gap, top, screen, size, console, taken)) return *right;
  if (auto left = DownColumn(console.left() - Gap - size.width(), top, screen, size, console, taken)) return *left;
  // The inner max keeps the upper bound from falling under the lower one, which std::clamp does
  // not allow; a frame wider than the screen starts at its left edge.
  const int x = std::clamp(console.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  if (auto below = DownColumn(x, console.bottom() + 1 + Gap, screen, size, console, taken)) return *below;
  const int above = console.top() - Gap - size.height();
  if (above >= screen.top() && Clear(QRect(QPoint(x, above), size), console, taken)) return {x, above};
  // Nowhere clear: over the console, at the screen's right edge, below the others there.
  const int edge = std::max(screen.left(), screen.right() + 1 - size.width());
  for (int y = screen.top(); y + size.height() - 1 <= screen.bottom(); y += Gap) {
    if (Clear(QRect(QPoint(edge, y), size), QRect(), taken)) return {edge, y};
  }
  return {edge, screen.top()};
}

TToolWindow::TToolWindow(QWidget* console, const QString& name, QSize size, QRgb color, const QString& strip,
                         QRgb stripColor)
    : TPanel(console, color) {
  // Qt::Tool turns the child into a top-level window that still has the console as its parent,
  // which PlaceFirstTime() needs to find the console and the siblings.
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

void TToolWindow::Toggle() {
  if (!isHidden()) {
    HidePanel();
    return;
  }
  if (FPlace) {
    move(*FPlace);
  } else {
    PlaceFirstTime();
  }
  show();
  raise();
  activateWindow();
}

void TToolWindow::HidePanel() {
  // For a window, pos() and move() both count the frame, so it comes back without drifting.
  FPlace = pos();
  hide();
}

void TToolWindow::PlaceFirstTime() {
  QWidget* const console = parentWidget();
  const QScreen* screen = console != nullptr ? console->screen() : nullptr;
  if (console == nullptr || screen == nullptr) return;
  // Before its first showing the window's frame is not known: it is taken to be like the console's.
  const QRect consoleFrame = console->frameGeometry();
  // The thickness of the console's frame on each side.
  const QMargins margins(
      console->geometry().left() - consoleFrame.left(), console->geometry().top() - consoleFrame.top(),
      consoleFrame.right() - console->geometry().right(), consoleFrame.bottom() - console->geometry().bottom());
  std::vector<QRect> taken;
  for (const TToolWindow* other : console->findChildren<TToolWindow*>(Qt::FindDirectChildrenOnly)) {
    if (other != this && other->isVisible()) taken.push_back(other->frameGeometry());
  }
  const QSize frame = size().grownBy(margins);
  move(PlaceBeside(consoleFrame, screen->availableGeometry(), frame, taken));
}

bool TToolWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Title) return false;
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
    // Measured from the press, not from the last move, so rounding does not add up: grabbed at 500
    // with the window at 400, a pointer at 520 puts it at 420.
    move(FStart + (mouse->globalPosition() - FGrab).toPoint());
    if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) FDragging = false;
    return true;
  }
  return false;
}

void TToolWindow::closeEvent(QCloseEvent* event) {
  // The window manager's cross hides it, as the panel's own does.
  FPlace = pos();
  event->accept();
}

}  // namespace vasorel
