// Time from starting the program to its first painted window, on the X display of $DISPLAY:
// starts the given command, then every 2 ms looks for a viewable window titled
// "Vasorel - Tanque" and reads the pixel at (1, 1) of its client area until it shows the
// window's own grey (#AEAEAE). Prints the milliseconds and the program's process id, and leaves
// the program running for the caller. Usage: first_paint [--title TITLE] <program> [arguments...]
// (--title: look for another window's title, the anchor's say).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const char* Title = "Vasorel - Tanque";
constexpr unsigned long WindowGrey = 0xAEAEAE;
constexpr double GiveUpSeconds = 30;

bool HasTitle(Display* display, Window window) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
  const bool match = std::strcmp(name, Title) == 0;
  XFree(name);
  return match;
}

std::optional<Window> FindWindow(Display* display, Window under) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        HasTitle(display, children[i])) {
      found = children[i];
    } else {
      found = FindWindow(display, children[i]);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool ShowsGrey(Display* display, Window window) {
  XImage* image = XGetImage(display, window, 1, 1, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const bool grey = (XGetPixel(image, 0, 0) & 0xFFFFFF) == WindowGrey;
  XDestroyImage(image);
  return grey;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--title") == 0) {
    Title = argv[2];
    first = 3;
  }
  if (argc <= first) {
    std::fputs("usage: first_paint [--title TITLE] <program> [arguments...]\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("first_paint: cannot open the display named by DISPLAY\n", stderr);
    return 1;
  }
  // A window may vanish between finding it and reading it.
  XSetErrorHandler(IgnoreErrors);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
    std::fprintf(stderr, "first_paint: cannot start %s\n", argv[first]);
    return 1;
  }
  std::optional<Window> window;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < GiveUpSeconds) {
    if (!window) window = FindWindow(display, DefaultRootWindow(display));
    if (window && ShowsGrey(display, *window)) {
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      std::printf("%.0f %d\n", ms, static_cast<int>(pid));
      XCloseDisplay(display);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::fputs("first_paint: no painted window within 30 s\n", stderr);
  XCloseDisplay(display);
  return 1;
}
