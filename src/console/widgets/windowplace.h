#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

// Where the console and its tool windows open: plain geometry of frames on the screens' free
// areas, no widget, so every rule is tested on a table of screens.

namespace vasorel {

inline constexpr int PlaceGap = 6;       // between the console and a tool window, and between tool windows
inline constexpr int PlaceCascade = 24;  // the step of windows laid over one another, so each title shows

struct TWindowRequest {
  QSize Size;     // the frame at the window's own size
  QSize MinSize;  // the smallest frame it may be given; empty: Size (a window of fixed size)
};

// The console's first place on a screen's free area: at its top left when that leaves room at its
// right or below it for at least one of the tool windows (frames), else centred, since no tool
// window would fit beside it anyway.
QPoint PlaceConsole(const QRect& screen, const QSize& frame, const std::vector<QSize>& toolFrames);

// Where a tool window goes (its frame), given the console's frame, the screens' free areas (the
// console's own screen first) and the frames of the tool windows already shown:
// 1. clear of the console and of the others: a window taller than wide tries the console's right,
//    then its left, then below and above it; a wider one tries below and above first, leaving the
//    sides to the tall ones; each room is filled from the console outwards, top (or left) first;
//    then the other screens; a resizable window may shrink to the room, down to its least size;
// 2. where no such room is left: beside the console over the others, cascaded from the first
//    place it fits, so that no two titles lie on one another;
// 3. where it fits nowhere beside the console: where it covers the console least, cascaded too.
// The frame always lies wholly on one screen when it fits one; a larger one starts at its top left.
QRect PlaceToolWindow(const QRect& console, const std::vector<QRect>& screens, const TWindowRequest& window,
                      const std::vector<QRect>& taken);

// A remembered frame where the screens still hold it: moved wholly onto the screen it lies on
// most. None when it lies on no screen at all, or is larger than that screen.
std::optional<QRect> HeldPlace(const QRect& saved, const std::vector<QRect>& screens);

}  // namespace vasorel
