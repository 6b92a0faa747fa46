#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

#include "console/panels/controlpanel.h"
#include "console/panels/toolwindow.h"
#include "console/views/pipeview.h"
#include "console/widgets/theme.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

// What a room of the window registers: a view that follows every run, a tool window with its menu
// entry and keys built when first shown, and the room itself kept while the window lives.

namespace vasorel::test {
namespace {

// A view that writes down what it is handed, with what the console showed before it.
struct TRecorder : TRefreshView {
  explicit TRecorder(const TMainForm& form) : Form(form) {}
  void RunStarted() override { Calls.push_back("start"); }
  void RecordRefresh(const TStepSnapshot& snapshot) override {
    Calls.push_back("record " + std::to_string(snapshot.Step));
  }
  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) override {
    Calls.push_back("show " + std::to_string(snapshot.Step) + " x" + std::to_string(loop.Speed));
    ShownBefore.push_back(SpValLabel(Form)->text() == PercentText(snapshot.SpVal));
  }
  void RunStopped() override { Calls.push_back("stop"); }

  const TMainForm& Form;
  std::vector<std::string> Calls;
  std::vector<bool> ShownBefore;  // the control panel showed the refresh's setpoint before the view
};

// A tool window that follows the run.
class TProbeWindow : public TToolWindow, public TRefreshView {
 public:
  explicit TProbeWindow(QWidget* console)
      : TToolWindow(console, QStringLiteral("Sonda"), {200, 120}, ColorFloatPanel, QStringLiteral("S O N D A"),
                    ColorStripControl) {
    setObjectName(QStringLiteral("ProbeWindow"));
  }
  void RecordRefresh(const TStepSnapshot&) override { ++Records; }
  int Records = 0;
};

// A room as a new panel's would be: its window's slot, registered, and a view of its own.
struct TProbeRoom {
  explicit TProbeRoom(TMainForm& form) : Recorder(form) {
    Window.SetBuild(
        [this, &form] {
          ++Builds;
          return new TProbeWindow(&form);
        },
        {200, 120});
    Action = form.AddTool(Window, QStringLiteral("Sonda"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12),
                          [this] { ++Toggles; });
    form.AddView(Window);
    form.AddView(Recorder);
  }
  ~TProbeRoom() {
    if (Gone != nullptr) *Gone = true;
  }

  TLazyWindow<TProbeWindow> Window;
  TRecorder Recorder;
  QAction* Action = nullptr;
  int Builds = 0;
  int Toggles = 0;
  bool* Gone = nullptr;
};

using RoomTest = RunFixture;

TEST_F(RoomTest, AViewAddedFollowsEveryRunAfterTheConsolesOwnViews) {
  bool gone = false;
  TProbeRoom& room = form.AddRoom<TProbeRoom>();
  room.Gone = &gone;
  form.Loop().SetSetpoint(50);
  Start();
  form.Loop().SetSpeed(5);
  Step(8);
  Stop();
  // Every refresh recorded and shown, in the order of its steps, with the loop's speed beside it.
  EXPECT_EQ(room.Recorder.Calls,
            (std::vector<std::string>{"start", "record 4", "show 4 x5", "record 8", "show 8 x5", "stop"}));
  // The fixed panels come first: the control panel showed each refresh before the added view.
  EXPECT_EQ(room.Recorder.ShownBefore, (std::vector<bool>{true, true}));
  EXPECT_FALSE(gone);
}

TEST_F(RoomTest, AToolWindowIsBuiltWhenFirstShownTakesTheConsolesKeysAndFollowsTheRunOnceBuilt) {
  TProbeRoom& room = form.AddRoom<TProbeRoom>();
  EXPECT_TRUE(form.GraphMenu->actions().contains(room.Action));
  EXPECT_EQ(room.Action->text(), QStringLiteral("Sonda"));
  Start();
  Step(8);
  // Not built: the refreshes cost it nothing.
  EXPECT_EQ(room.Builds, 0);
  EXPECT_EQ(room.Window.Built(), nullptr);

  room.Action->trigger();
  ASSERT_EQ(room.Builds, 1);
  TProbeWindow* window = room.Window.Built();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isHidden());
  EXPECT_EQ(room.Toggles, 1);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Sonda - Vasorel - Tanque"));
  // The console's keys work from the new window too, its own among them.
  EXPECT_TRUE(window->actions().contains(form.LabAction));
  EXPECT_TRUE(window->actions().contains(room.Action));
  Step(8);
  EXPECT_EQ(window->Records, 2);

  room.Action->trigger();
  EXPECT_TRUE(window->isHidden());
  EXPECT_EQ(room.Toggles, 2);
  EXPECT_EQ(room.Builds, 1);
  Stop();
}

TEST(RoomLifeTest, AnAddedRoomLivesAsLongAsTheWindow) {
  bool gone = false;
  {
    TMainForm form;
    form.AddRoom<TProbeRoom>().Gone = &gone;
    form.BuildToolWindows();
    EXPECT_NE(form.findChild<QWidget*>(QStringLiteral("ProbeWindow")), nullptr);
    EXPECT_FALSE(gone);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace vasorel::test
