#include "console/widgets/windowplace.h"

#include <gtest/gtest.h>

#include <QRect>

#include <algorithm>
#include <string>
#include <vector>

// Where the console and its tool windows open, on a table of screens: pure geometry, no window.

namespace vasorel {
namespace {

const QSize Console(1030, 665);

struct TTool {
  const char* Name;
  QSize Size;
  QSize MinSize;  // empty: fixed
};

// The console's tool windows as F2, F3, F4, F5, F6 and Ctrl+H open them (frames without a window
// manager's border, as under Xvfb).
const std::vector<TTool> Tools{{"evaluación", {700, 272}, {}},  {"laboratorio", {600, 614}, {}},
                               {"controlador", {400, 414}, {}}, {"ejercicio", {700, 420}, {}},
                               {"análisis", {560, 690}, {}},    {"historial", {900, 430}, {340, 250}}};

std::vector<QSize> ToolSizes() {
  std::vector<QSize> sizes;
  for (const TTool& tool : Tools) sizes.push_back(tool.Size);
  return sizes;
}

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

bool OnOneScreen(const QRect& place, const std::vector<QRect>& screens) {
  return std::any_of(screens.begin(), screens.end(), [&place](const QRect& screen) { return screen.contains(place); });
}

// Opens every tool window in turn, as a student pressing the keys one after the other.
std::vector<QRect> OpenAll(const QRect& console, const std::vector<QRect>& screens) {
  std::vector<QRect> taken;
  for (const TTool& tool : Tools) taken.push_back(PlaceToolWindow(console, screens, {tool.Size, tool.MinSize}, taken));
  return taken;
}

TEST(PlaceConsoleTest, LeavesRoomBesideItWhereTheScreenHasSomeElseCentres) {
  const struct {
    const char* Name;
    QRect Screen;
    QPoint Place;
  } cases[] = {
      {"1920x1080", {0, 0, 1920, 1080}, {0, 0}},
      {"1600x900", {0, 0, 1600, 900}, {0, 0}},
      {"1280x1024: the evaluation fits below", {0, 0, 1280, 1024}, {0, 0}},
      {"1366x768: nothing fits beside it", {0, 0, 1366, 768}, {168, 51}},
      {"a desktop's top bar", {0, 32, 1920, 1048}, {0, 32}},
      {"the second screen", {1920, 0, 1920, 1080}, {1920, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceConsole(c.Screen, Console, ToolSizes()), c.Place) << c.Name;
  }
}

TEST(PlaceToolWindowTest, OnAFullHdScreenNoneCoversTheConsoleAndTheFirstOnesNoneAnother) {
  const std::vector<QRect> screens{{0, 0, 1920, 1080}};
  const QRect console(PlaceConsole(screens[0], Console, ToolSizes()), Console);
  const std::vector<QRect> placed = OpenAll(console, screens);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    SCOPED_TRACE(Tools[i].Name);
    EXPECT_TRUE(screens[0].contains(placed[i])) << Text(placed[i]);
    EXPECT_FALSE(placed[i].intersects(console)) << Text(placed[i]);
  }
  // The wide evaluation below the console, the tall lab and controller down its right side.
  EXPECT_EQ(placed[0], QRect(0, 671, 700, 272));
  EXPECT_EQ(placed[1], QRect(1036, 0, 600, 614));
  EXPECT_EQ(placed[2], QRect(1036, 620, 400, 414));
  // Room for those three and the history (made smaller, not below its least size) side by side.
  for (std::size_t a : {0u, 1u, 2u, 5u}) {
    for (std::size_t b : {0u, 1u, 2u, 5u}) {
      if (a < b) {
        EXPECT_FALSE(placed[a].intersects(placed[b])) << Tools[a].Name << " and " << Tools[b].Name;
      }
    }
  }
  EXPECT_GE(placed[5].width(), 340);
  EXPECT_GE(placed[5].height(), 250);
  // No room left for the exercise and the analysis: laid over the others, each title in sight.
  for (std::size_t i : {3u, 4u}) {
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(placed[i].topLeft(), placed[j].topLeft()) << Tools[i].Name;
    EXPECT_EQ(placed[i].size(), Tools[i].Size);
  }
}

TEST(PlaceToolWindowTest, EveryWindowLiesWhollyOnAScreenWhateverTheScreens) {
  const struct {
    const char* Name;
    std::vector<QRect> Screens;
    bool ClearOfTheConsole;  // whether every window finds room beside it
  } cases[] = {
      {"1920x1080", {{0, 0, 1920, 1080}}, true},
      {"1600x900", {{0, 0, 1600, 900}}, false},
      {"1366x768", {{0, 0, 1366, 768}}, false},
      {"1280x1024", {{0, 0, 1280, 1024}}, false},
      {"two 1920x1080 side by side", {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}, true},
      {"a laptop under a larger screen", {{0, 0, 2560, 1440}, {640, 1440, 1366, 768}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QRect console(PlaceConsole(c.Screens[0], Console, ToolSizes()), Console);
    const std::vector<QRect> placed = OpenAll(console, c.Screens);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      EXPECT_TRUE(OnOneScreen(placed[i], c.Screens)) << Tools[i].Name << " at " << Text(placed[i]);
      if (c.ClearOfTheConsole) {
        EXPECT_FALSE(placed[i].intersects(console)) << Tools[i].Name;
      }
      // Never two titles on one another.
      for (std::size_t j = 0; j < i; ++j) {
        EXPECT_FALSE(std::abs(placed[i].left() - placed[j].left()) < PlaceCascade / 2 &&
                     std::abs(placed[i].top() - placed[j].top()) < PlaceCascade / 2)
            << Tools[i].Name << " on " << Tools[j].Name;
      }
    }
  }
}

TEST(PlaceToolWindowTest, TheSecondScreenTakesWhatTheFirstHasNoRoomFor) {
  const std::vector<QRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
  const QRect console(PlaceConsole(screens[0], Console, ToolSizes()), Console);
  const std::vector<QRect> placed = OpenAll(console, screens);
  EXPECT_EQ(placed[3], QRect(1920, 0, 700, 420));  // the exercise
  EXPECT_EQ(placed[4], QRect(2626, 0, 560, 690));  // the analysis, beside it
  for (std::size_t a = 0; a < placed.size(); ++a) {
    for (std::size_t b = a + 1; b < placed.size(); ++b) {
      EXPECT_FALSE(placed[a].intersects(placed[b])) << Tools[a].Name << " and " << Tools[b].Name;
    }
  }
}

TEST(PlaceToolWindowTest, FollowsTheConsoleWhereTheStudentMovedIt) {
  const std::vector<QRect> screens{{0, 0, 1920, 1080}};
  // Against the screen's right edge: the tall lab goes to its left, against it.
  const QRect right(QPoint(890, 0), Console);
  EXPECT_EQ(PlaceToolWindow(right, screens, {{600, 614}, {}}, {}), QRect(284, 0, 600, 614));
  // At the bottom: the wide evaluation goes above it.
  const QRect bottom(QPoint(0, 415), Console);
  EXPECT_EQ(PlaceToolWindow(bottom, screens, {{700, 272}, {}}, {}), QRect(0, 137, 700, 272));
  // Centred with no room anywhere beside it: over it, where it covers it least.
  const std::vector<QRect> small{{0, 0, 1366, 768}};
  const QRect centred(PlaceConsole(small[0], Console, ToolSizes()), Console);
  const QRect over = PlaceToolWindow(centred, small, {{400, 414}, {}}, {});
  EXPECT_TRUE(small[0].contains(over));
  EXPECT_EQ(over.intersected(centred).width(), 400 - 168);
}

TEST(PlaceToolWindowTest, AWindowLargerThanTheScreenStartsAtItsTopLeft) {
  const std::vector<QRect> screens{{0, 0, 800, 600}};
  const QRect console(QPoint(-115, -32), Console);
  EXPECT_EQ(PlaceToolWindow(console, screens, {{560, 690}, {}}, {}).topLeft(), QPoint(0, 0));
  // A resizable one is made to fit.
  const QRect history = PlaceToolWindow(console, screens, {{900, 430}, {340, 250}}, {});
  EXPECT_TRUE(screens[0].contains(history)) << Text(history);
}

TEST(HeldPlaceTest, KeepsWhatAScreenHoldsMovesBackWhatItHalfHoldsAndDropsTheRest) {
  const std::vector<QRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const struct {
    const char* Name;
    QRect Saved;
    std::optional<QRect> Held;
  } cases[] = {
      {"on the first screen", {100, 200, 700, 272}, QRect(100, 200, 700, 272)},
      {"on the second screen", {2000, 100, 700, 272}, QRect(2000, 100, 700, 272)},
      {"partly past the right edge", {1500, 900, 700, 272}, QRect(1220, 808, 700, 272)},
      {"above the top", {50, -100, 400, 414}, QRect(50, 0, 400, 414)},
      {"on a screen that is gone", {4000, 100, 700, 272}, std::nullopt},
      {"larger than the screen it is on", {1930, 0, 900, 1100}, std::nullopt},
      {"nothing saved", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeldPlace(c.Saved, screens), c.Held) << c.Name;
  }
}

}  // namespace
}  // namespace vasorel
