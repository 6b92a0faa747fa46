#include <gtest/gtest.h>

#include "console/window/mainform.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"

namespace vasorel {
namespace {

using test::PixelHex;

// The two views as the window shows them before any run.
class WindowViewsTest : public ::testing::Test {
 protected:
  void SetUp() override { form.show(); }

  QImage Graph() const { return GraphPanel(form)->Frame(); }
  const QImage& Pipe() const { return PipePaint32(form)->Buffer(); }

  TMainForm form;
};

TEST_F(WindowViewsTest, FirstShowingShowsTheBareGridAndTheChargeDiagram) {
  EXPECT_EQ(PixelHex(Graph(), 25, 10), "#CCCCCC");
  EXPECT_EQ(PixelHex(Graph(), 40, 124), "#CCCCCC");
  EXPECT_EQ(PixelHex(Graph(), 40, 10), "#FFFFFF");
  EXPECT_EQ(Pipe(), PipePanel(form)->View().PipeBackBmp());
  EXPECT_EQ(PixelHex(Pipe(), 200, 115), "#C8A0A0");  // the full-level mark
  EXPECT_EQ(PixelHex(Pipe(), 113, 40), "#000000");   // V1's signal line rises in the charge layout
}

TEST_F(WindowViewsTest, ActuatorSwitchShowsTheOtherDiagramAtOnce) {
  ActDischargeRadio(form)->setChecked(true);
  EXPECT_EQ(PixelHex(Pipe(), 113, 40), "#DCDCDC");
  EXPECT_EQ(PixelHex(Pipe(), 365, 90), "#000000");  // a dash of the output line down to the I/P box at V2
  EXPECT_EQ(PixelHex(Pipe(), 200, 115), "#C8A0A0");
  ActChargeRadio(form)->setChecked(true);
  EXPECT_EQ(PixelHex(Pipe(), 113, 40), "#000000");
}

TEST_F(WindowViewsTest, SpeedLabelSwitchesTheScaleAndShowsItsBareGrid) {
  GraphPanel(form)->Graph().PushSample(GraphPanel(form)->Graph().SetpointList(), 500);
  GraphPanel(form)->SpeedLabelClick();
  EXPECT_EQ(SpeedLabel(form)->text(), "15 segundos");
  EXPECT_EQ(GraphPanel(form)->Graph().GraphSpeed(), 2);
  EXPECT_EQ(PixelHex(Graph(), 25, 10), "#FFFFFF");
  EXPECT_EQ(PixelHex(Graph(), 50, 10), "#CCCCCC");
  EXPECT_EQ(GraphPanel(form)->Graph().SetpointList().size(), 1u);
  GraphPanel(form)->SpeedLabelClick();
  EXPECT_EQ(SpeedLabel(form)->text(), "30 segundos");
  EXPECT_EQ(PixelHex(Graph(), 25, 10), "#CCCCCC");
}

TEST_F(WindowViewsTest, FramesFollowTheCheckBoxesAndTheTank) {
  for (int i = 0; i < 10; ++i) {
    GraphPanel(form)->Graph().PushSample(GraphPanel(form)->Graph().SetpointList(), 500);
    GraphPanel(form)->Graph().PushSample(GraphPanel(form)->Graph().InputList(), 500);
    GraphPanel(form)->Graph().PushSample(GraphPanel(form)->Graph().OutputList(), 500);
  }
  GraphPanel(form)->DrawTrend();
  EXPECT_EQ(PixelHex(Graph(), 745, 124), "#FF0000");  // the output is drawn last
  OutputCheck(form)->setChecked(false);
  GraphPanel(form)->DrawTrend();
  EXPECT_EQ(PixelHex(Graph(), 745, 124), "#007F00");

  PipePanel(form)->DrawFrame(TPipeFrame{});
  EXPECT_EQ(PixelHex(Pipe(), 200, 215), "#0000FF");  // an empty tank shows its surface on the bottom
}

TEST(WindowViewsHandlersTest, ACheckBoxOfTheGraphHandsTheFocusBackToTheStartPanel) {
  TMainForm form;
  form.show();
  QApplication::processEvents();
  for (QCheckBox* box : {SetPointCheck(form), InputCheck(form), OutputCheck(form), ErrorCheck(form)}) {
    SPTrack(form)->setFocus();
    box->click();
    EXPECT_EQ(form.focusWidget(), StartPanel(form));
  }
}

}  // namespace
}  // namespace vasorel
