#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include "console/controls.h"
#include "console/widgets/application.h"
#include "console/window/mainform.h"

namespace vasorel {
namespace {

// Lets the event loop run for a while, delivering the step messages as they come.
void Pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

TEST(Shutdown, ClosingAndDestroyingTheWindowWhileTheTimerStepsLeavesNothingBehind) {
  QTemporaryDir logs;
  ASSERT_TRUE(logs.isValid());
  QStringList errors;
  SetErrorBox([&errors](const QString& message) { errors << message; });

  for (int round = 0; round < 30; ++round) {
    auto form = std::make_unique<TMainForm>();
    form->show();
    form->Log->LogDir = logs.path() + u'/';
    test::SaveBt(*form)->setChecked(true);
    if (round % 2 == 1) form->AutoBtClick();
    form->StartBtClick();
    ASSERT_TRUE(form->Loop().TimerStarted());
    // Vary the moment of the close against the 10 ms grid so it lands inside steps too.
    Pump(50 + round % 7 * 3);
    if (round % 3 == 0) form->close();
    form.reset();
    // Messages of steps that were in flight must die with the window.
    Pump(15);
  }

  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  SetErrorBox({});
  // Closing writes what a recorded run had queued.
  EXPECT_FALSE(QDir(logs.path()).entryList({QStringLiteral("*.csv")}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace vasorel
