#include "console/widgets/windowplace.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <tuple>
#include <utility>

namespace vasorel {

namespace {

using TKey = std::tuple<int, int, int, int>;

long long Area(const QRect& r) { return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height(); }

long long Overlap(const QRect& a, const QRect& b) { return Area(a.intersected(b)); }

bool ClearOf(const QRect& place, const std::vector<QRect>& others) {
  return std::none_of(others.begin(), others.end(), [&place](const QRect& other) { return place.intersects(other); });
}

// The screen the console lies on most; the first one when it lies on none.
std::size_t ConsoleScreen(const QRect& console, const std::vector<QRect>& screens) {
  std::size_t best = 0;
  long long most = -1;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const long long on = Overlap(console, screens[i]);
    if (on > most) {
      most = on;
      best = i;
    }
  }
  return best;
}

// Rooms round the console, in the order a window of that shape fills them.
enum class TRoom { Right, Left, Below, Above, Over };

TRoom RoomOf(const QRect& place, const QRect& console) {
  if (place.left() > console.right()) return TRoom::Right;
  if (place.right() < console.left()) return TRoom::Left;
  if (place.top() > console.bottom()) return TRoom::Below;
  if (place.bottom() < console.top()) return TRoom::Above;
  return TRoom::Over;
}

int RoomRank(TRoom room, bool wide) {
  static constexpr std::array<int, 5> Tall{0, 1, 2, 3, 4};
  static constexpr std::array<int, 5> Wide{2, 3, 0, 1, 4};
  return (wide ? Wide : Tall)[static_cast<std::size_t>(room)];
}

// Along a side: from the console's edge on (0, 1, 2, …), the far side of it after.
int Along(int at, int edge) { return at >= edge ? at - edge : 1000000 + (edge - at); }

// A place beside the console is better the nearer it is to it and to the console's top or left.
TKey PlaceKey(const QRect& place, const QRect& console, bool wide) {
  const TRoom room = RoomOf(place, console);
  switch (room) {
    case TRoom::Right:
      return {RoomRank(room, wide), place.left() - console.right(), Along(place.top(), console.top()), 0};
    case TRoom::Left:
      return {RoomRank(room, wide), console.left() - place.right(), Along(place.top(), console.top()), 0};
    case TRoom::Below:
      return {RoomRank(room, wide), place.top() - console.bottom(), Along(place.left(), console.left()), 0};
    case TRoom::Above:
      return {RoomRank(room, wide), console.top() - place.bottom(), Along(place.left(), console.left()), 0};
    case TRoom::Over:
      break;
  }
  return {RoomRank(room, wide), 0, place.top(), place.left()};
}

// The corners a place may take on a screen: against its edges, the console's and the others'.
void Corners(const QRect& screen, const QSize& size, const QRect& console, const std::vector<QRect>& others,
             std::vector<int>& xs, std::vector<int>& ys) {
  const int w = size.width();
  const int h = size.height();
  xs = {screen.left(),
        screen.right() + 1 - w,
        console.left(),
        console.right() + 1 + PlaceGap,
        console.left() - PlaceGap - w,
        console.right() + 1 - w};
  ys = {screen.top(),
        screen.bottom() + 1 - h,
        console.top(),
        console.bottom() + 1 + PlaceGap,
        console.top() - PlaceGap - h,
        console.bottom() + 1 - h};
  for (const QRect& other : others) {
    xs.insert(xs.end(), {other.right() + 1 + PlaceGap, other.left() - PlaceGap - w, other.left()});
    ys.insert(ys.end(), {other.bottom() + 1 + PlaceGap, other.top() - PlaceGap - h, other.top()});
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
}

QSize MinimumOf(const TWindowRequest& window) {
  return window.MinSize.isEmpty() ? window.Size : window.MinSize.boundedTo(window.Size);
}

// The size a window gets at a corner of a screen: its own, or for a resizable one as much of it as
// the screen holds from there, down to its least size; none when even that does not fit.
std::optional<QRect> SizedAt(int x, int y, const QRect& screen, const TWindowRequest& window) {
  const QSize least = MinimumOf(window);
  const QSize room(screen.right() + 1 - x, screen.bottom() + 1 - y);
  if (x < screen.left() || y < screen.top() || least.width() > room.width() || least.height() > room.height()) {
    return std::nullopt;
  }
  return QRect(QPoint(x, y), window.Size.boundedTo(room));
}

// The best place clear of `avoid` on a screen, by PlaceKey (other screens: top left first); at
// the window's own size, or with `shrink` a smaller one where its own does not fit the screen.
std::optional<QRect> BestClear(const QRect& screen, bool consoleScreen, const QRect& console,
                               const TWindowRequest& window, bool shrink, const std::vector<QRect>& corners,
                               const std::vector<QRect>& avoid) {
  const bool wide = window.Size.width() > window.Size.height();
  const TWindowRequest whole{window.Size, window.Size};
  std::optional<QRect> best;
  TKey bestKey;
  std::vector<int> xs, ys;
  Corners(screen, shrink ? MinimumOf(window) : window.Size, console, corners, xs, ys);
  for (int y : ys) {
    for (int x : xs) {
      const std::optional<QRect> place = SizedAt(x, y, screen, shrink ? window : whole);
      if (!place || !ClearOf(*place, avoid)) continue;
      // Shrunk only where the screen's edge cuts it, not to slip between other windows.
      if (shrink && SizedAt(x, y, screen, whole)) continue;
      const TKey key = consoleScreen ? PlaceKey(*place, console, wide)
                                     : TKey{0, place->top() - screen.top(), place->left() - screen.left(), 0};
      if (!best || key < bestKey) {
        best = place;
        bestKey = key;
      }
    }
  }
  return best;
}

// From a first place on, the first step down and to the right (or else in another of the eight
// directions, down first) whose title lies on no other's, each step as large as the screen lets
// the window be there.
QRect Cascade(const QRect& first, const QRect& screen, const QRect& console, bool keepOffConsole,
              const TWindowRequest& window, const std::vector<QRect>& taken) {
  const auto titleFree = [&taken](const QRect& place) {
    return std::none_of(taken.begin(), taken.end(), [&place](const QRect& other) {
      return std::abs(other.left() - place.left()) < PlaceCascade / 2 &&
             std::abs(other.top() - place.top()) < PlaceCascade / 2;
    });
  };
  const TWindowRequest shrinkable{first.size(), MinimumOf(window)};
  static constexpr std::array<std::pair<int, int>, 8> Steps{
      {{1, 1}, {-1, 1}, {0, 1}, {1, -1}, {-1, -1}, {0, -1}, {1, 0}, {-1, 0}}};
  std::array<bool, Steps.size()> open{};
  open.fill(true);
  for (int k = 0; std::find(open.begin(), open.end(), true) != open.end(); ++k) {
    for (std::size_t d = 0; d < Steps.size(); ++d) {
      if (!open[d] || (k == 0 && d > 0)) continue;
      const std::optional<QRect> place = SizedAt(first.left() + Steps[d].first * k * PlaceCascade,
                                                 first.top() + Steps[d].second * k * PlaceCascade, screen, shrinkable);
      if (!place || (keepOffConsole && place->intersects(console))) {
        open[d] = false;
        continue;
      }
      if (titleFree(*place)) return *place;
    }
  }
  return first;
}

}  // namespace

QPoint PlaceConsole(const QRect& screen, const QSize& frame, const std::vector<QSize>& toolFrames) {
  const int right = screen.width() - frame.width() - PlaceGap;
  const int below = screen.height() - frame.height() - PlaceGap;
  const bool room = std::any_of(toolFrames.begin(), toolFrames.end(), [&](const QSize& tool) {
    return (tool.width() <= right && tool.height() <= screen.height()) ||
           (tool.height() <= below && tool.width() <= screen.width());
  });
  if (room) return screen.topLeft();
  return {screen.left() + (screen.width() - frame.width()) / 2, screen.top() + (screen.height() - frame.height()) / 2};
}

QRect PlaceToolWindow(const QRect& console, const std::vector<QRect>& screens, const TWindowRequest& window,
                      const std::vector<QRect>& taken) {
  if (screens.empty()) return {console.topLeft(), window.Size};
  const std::size_t home = ConsoleScreen(console, screens);
  const QRect& screen = screens[home];
  std::vector<QRect> avoid = taken;
  avoid.push_back(console);

  // 1. Clear room: at its own size on the console's screen, then on the others; then shrunk.
  for (const bool shrink : {false, true}) {
    if (auto place = BestClear(screen, true, console, window, shrink, taken, avoid)) return *place;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      if (i == home) continue;
      if (auto place = BestClear(screens[i], false, console, window, shrink, taken, avoid)) return *place;
    }
  }
  // 2. Beside the console over the others, cascaded.
  for (const bool shrink : {false, true}) {
    if (auto place = BestClear(screen, true, console, window, shrink, {}, {console})) {
      return Cascade(*place, screen, console, true, window, taken);
    }
  }
  // 3. Over the console where it covers it least.
  const std::optional<QRect> fits = SizedAt(screen.left(), screen.top(), screen, window);
  if (!fits) return {screen.topLeft(), window.Size};
  const QSize size = fits->size();
  std::vector<int> xs, ys;
  Corners(screen, size, console, {}, xs, ys);
  std::optional<QRect> best;
  long long least = std::numeric_limits<long long>::max();
  for (int y : ys) {
    for (int x : xs) {
      const QRect place(QPoint(x, y), size);
      if (!screen.contains(place)) continue;
      const long long covered = Overlap(place, console);
      if (covered < least) {
        least = covered;
        best = place;
      }
    }
  }
  return Cascade(best.value_or(*fits), screen, console, false, window, taken);
}

std::optional<QRect> HeldPlace(const QRect& saved, const std::vector<QRect>& screens) {
  if (saved.isEmpty()) return std::nullopt;
  const QRect* best = nullptr;
  long long most = 0;
  for (const QRect& screen : screens) {
    const long long on = Overlap(saved, screen);
    if (on > most) {
      most = on;
      best = &screen;
    }
  }
  if (best == nullptr || saved.width() > best->width() || saved.height() > best->height()) return std::nullopt;
  QRect place = saved;
  place.moveLeft(std::clamp(place.left(), best->left(), best->right() + 1 - place.width()));
  place.moveTop(std::clamp(place.top(), best->top(), best->bottom() + 1 - place.height()));
  return place;
}

}  // namespace vasorel
