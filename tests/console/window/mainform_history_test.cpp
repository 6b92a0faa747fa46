#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "analysis/runhistory.h"
#include "console/panels/historywindow.h"
#include "console/support.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

namespace vasorel::test {
namespace {

using HistoryTest = RunFixture;

TEST_F(HistoryTest, CtrlHShowsTheWholeRunRefreshByRefreshWithItsEvents) {
  THistoryWindow* history = form.HistoryWindow();
  ASSERT_TRUE(history->isHidden());
  QApplication::setActiveWindow(&form);
  QTest::keyClick(&form, Qt::Key_H, Qt::ControlModifier);
  EXPECT_FALSE(history->isHidden());
  EXPECT_TRUE(history->isWindow());

  Move(DischargeTrack(form), 140);
  Move(SPTrack(form), 100);
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Start();
  Seconds(10);
  Move(SPTrack(form), 80);
  Seconds(10);
  ASSERT_EQ(history->Runs().size(), 1u);
  const TRunStore& run = *history->Runs().front().Store;
  // 20 s: 500 refreshes, 40 ms apart from 0, the newest being the loop's newest step.
  ASSERT_EQ(run.Size(), 500u);
  EXPECT_DOUBLE_EQ(run.Time(0), 0.0);
  EXPECT_NEAR(run.Time(499), 19.96, 1e-9);
  EXPECT_NEAR(run.Sample(499).Level, form.Loop().LastSnapshot().InVal, 0.01);
  // The switch to automatic and the setpoint step, marked with their numbers.
  ASSERT_EQ(run.Events.size(), 2u);
  EXPECT_EQ(run.Events[1].Number, 2);
  EXPECT_NEAR(run.Events[1].Time, form.EvaluationEvents()[1].Start, 1e-9);
  Stop();

  // The next run starts a new history.
  Start();
  Seconds(1);
  EXPECT_EQ(history->Runs().front().Store->Size(), 25u);
  Stop();
}

// The console paints first: no tool window exists until it is first shown, and a run's refreshes
// build none. Shown later, the lab reads the loop as it stands and the history holds the whole run.
TEST_F(HistoryTest, EachToolWindowIsBuiltWhenFirstShownAndCatchesUpWithTheRun) {
  const char* const names[] = {"EvaluationPanel", "LabPanel",          "HistoryWindow",
                               "ControllerPanel", "LoopAnalysisPanel", "ExercisePanel"};
  const auto built = [this](const char* name) { return form.findChild<QWidget*>(QLatin1String(name)) != nullptr; };
  for (const char* name : names) EXPECT_FALSE(built(name)) << name;
  form.Loop().SetTransportDelay(2.5);
  Start();
  Seconds(4);
  for (const char* name : names) EXPECT_FALSE(built(name)) << name;

  QApplication::setActiveWindow(&form);
  QTest::keyClick(&form, Qt::Key_F3);
  ASSERT_TRUE(built("LabPanel"));
  EXPECT_FALSE(LabPanel(form)->isHidden());
  EXPECT_EQ(LabDelayEdit(form)->text(), FmtFloat2(2.5));
  QTest::keyClick(&form, Qt::Key_H, Qt::ControlModifier);
  THistoryWindow* history = form.HistoryWindow();
  EXPECT_FALSE(history->isHidden());
  EXPECT_EQ(history->Runs().front().Store->Size(), 100u);
  // The console's keys work in a window built late too: F3 from the history hides the lab.
  QTest::keyClick(history, Qt::Key_F3);
  EXPECT_TRUE(LabPanel(form)->isHidden());
  Seconds(1);
  EXPECT_EQ(history->Runs().front().Store->Size(), 125u);
  Stop();
}

}  // namespace
}  // namespace vasorel::test
