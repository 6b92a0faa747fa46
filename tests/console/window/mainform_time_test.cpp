/*
 * Checks that a run keeps its own simulated time when it is sped up and when it is frozen. The
 * tests press the console's keys, let the fixture's Start, Ticks and Stop carry the run, and read
 * the outcome from the log records, the last step snapshot and the level label. Both rest on one
 * count: a refresh comes every 4 steps, and a step is 10 ms of simulated time.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QTest>

#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

namespace vasorel::test {
namespace {

using TimeTest = RunFixture;

// The log's moment of each record: the run's start plus its step's simulated time.
QTime RecordTime(const QString& record) {
  // Section 1, counted from zero, is the record's second field. Text that does not match the
  // format gives an invalid QTime, for which msecsTo returns 0, so the 40 ms check fails on it.
  return QTime::fromString(record.section(u';', 1, 1), QStringLiteral("hh:mm:ss.zzz"));
}

TEST_F(TimeTest, AtTenTimesTheSpeedRecordsStayFortyMillisecondsApartInTheRunsOwnTime) {
  form.Loop().SetDemand(TValveId::V1, 100);
  SaveBt(form)->setChecked(true);
  QTest::keyClick(&form, Qt::Key_F8);
  QTest::keyClick(&form, Qt::Key_F8);
  QTest::keyClick(&form, Qt::Key_F8);
  ASSERT_EQ(form.Loop().Speed(), 10);
  EXPECT_TRUE(form.SpeedActions[3]->isChecked());
  Start();
  Ticks(30);  // 300 steps: 75 refreshes
  const QStringList records = form.Log->LogStrList;
  ASSERT_EQ(records.size(), 75);
  for (int i = 1; i < records.size(); ++i)
    EXPECT_EQ(RecordTime(records[i - 1]).msecsTo(RecordTime(records[i])), 40) << i;
  // The level rose in every refresh: each was recorded from its own step.
  for (int i = 40; i < records.size(); ++i) {
    EXPECT_GT(records[i].section(u';', 3, 3).toDouble(), records[i - 1].section(u';', 3, 3).toDouble()) << i;
  }
  Stop();
  QTest::keyClick(&form, Qt::Key_F7);
  EXPECT_EQ(form.Loop().Speed(), 5);
}

TEST_F(TimeTest, F9FreezesTheProcessAndF10AdvancesExactlyOneRefresh) {
  form.Loop().SetDemand(TValveId::V1, 100);
  Start();
  Ticks(100);
  QTest::keyClick(&form, Qt::Key_F9);
  ASSERT_TRUE(form.Loop().Paused());
  EXPECT_TRUE(form.PauseProcessAction->isChecked());
  // Held by value, so the later steps are counted from the moment of the freeze.
  const TStepSnapshot frozen = form.Loop().LastSnapshot();
  const QString level = InValLabel(form)->text();
  Ticks(50);
  EXPECT_EQ(form.Loop().LastSnapshot().Step, frozen.Step);
  EXPECT_EQ(InValLabel(form)->text(), level);

  QTest::keyClick(&form, Qt::Key_F10);
  Ticks(3);
  // Three ticks of a free run would give 3 steps; the 4 counted here are F10's whole refresh, and
  // the pause holds after it.
  EXPECT_EQ(form.Loop().LastSnapshot().Step, frozen.Step + 4);
  EXPECT_NE(InValLabel(form)->text(), level);

  QTest::keyClick(&form, Qt::Key_F9);
  EXPECT_FALSE(form.Loop().Paused());
  Ticks(8);
  // F10's 4 steps plus the 8 ticks: the 50 ticks spent frozen are not made up afterwards.
  EXPECT_EQ(form.Loop().LastSnapshot().Step, frozen.Step + 12);
  // A stop leaves the next run free to go.
  QTest::keyClick(&form, Qt::Key_F9);
  Stop();
  EXPECT_FALSE(form.Loop().Paused());
  EXPECT_FALSE(form.PauseProcessAction->isChecked());
}

}  // namespace
}  // namespace vasorel::test
