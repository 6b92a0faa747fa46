#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "console/widgets/application.h"
#include "console/window/mainform.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"

namespace vasorel {
namespace {

TEST(Shutdown, ClosingAndDestroyingTheWindowWhileTheTimerStepsLeavesNothingBehind) {
  QTemporaryDir logs;
  ASSERT_TRUE(logs.isValid());
  test::TErrorBoxRecorder errors;

  for (int round = 0; round < 30; ++round) {
    auto form = std::make_unique<TMainForm>();
    form->show();
    form->Log->LogDir = logs.path() + u'/';
    test::SaveBt(*form)->setChecked(true);
    if (round % 2 == 1) form->AutoBtClick();
    form->StartBtClick();
    ASSERT_TRUE(form->Loop().TimerStarted());
    // Vary the moment of the close against the 10 ms grid so it lands inside steps too.
    test::PumpEvents(50 + round % 7 * 3);
    if (round % 3 == 0) form->close();
    form.reset();
    // Messages of steps that were in flight must die with the window.
    test::PumpEvents(15);
  }

  EXPECT_TRUE(errors.Messages.isEmpty()) << errors.Messages.join(u'\n').toStdString();
  // Closing writes what a recorded run had queued.
  EXPECT_FALSE(QDir(logs.path()).entryList({QStringLiteral("*.csv")}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace vasorel
