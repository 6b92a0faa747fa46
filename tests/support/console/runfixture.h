#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

#include "console/window/mainform.h"
#include "control/loopbuilder.h"
#include "control/tuningrules.h"
#include "model/globals.h"
#include "model/plant.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"
#include "support/testloops.h"

namespace vasorel::test {

// The loop clock's tick while a test drives the steps; the test moves it by hand.
inline std::atomic<std::uint32_t> gRunTick{0};
inline std::uint32_t RunTick() { return gRunTick.load(); }

// The step messages the window's loop has posted, delivered as the event loop would.
inline void DeliverSteps(TMainForm& form) { QCoreApplication::sendPostedEvents(&form, StepEventType); }

// n control steps on the test's thread, each followed by the delivery of its message.
inline void StepAndDeliver(TMainForm& form, int n) {
  for (int i = 0; i < n; ++i) {
    form.Loop().HRTimerCallback();
    DeliverSteps(form);
  }
}

// Ticks of the timer as the threaded driver runs them (Speed() steps each), each tick's messages
// delivered, until `done` holds; false when it still does not after maxTicks. `tick`, if given,
// is the loop clock's tick, moved 10 ms on at each.
inline bool TickUntil(TMainForm& form, int maxTicks, const std::function<bool()>& done,
                      std::atomic<std::uint32_t>* tick = nullptr) {
  for (int i = 0; i < maxTicks; ++i) {
    if (done()) return true;
    if (tick != nullptr) *tick += 10;
    form.Loop().TimerTick();
    DeliverSteps(form);
  }
  return done();
}

// Until the run stops (an exercise's end stops it itself).
inline bool TickUntilStopped(TMainForm& form, int maxTicks, std::atomic<std::uint32_t>* tick = nullptr) {
  return TickUntil(
      form, maxTicks, [&form] { return !form.Loop().Running(); }, tick);
}

// A shown main window whose runs are replayed step by step on the test's thread: the timer is
// only marked started, each step's message is delivered at once, the random sequence and the
// loop clock are fixed and the log goes to a folder of the test's own.
class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    form.show();
    QApplication::processEvents();
    RandSeed(7);
    gRunTick = 0;
    form.Log->LogDir = scratch.path() + u'/';
    // The default plant and tuning, whatever the panels did at the first showing.
    form.Loop().SetPlant(DefaultPlant);
    SetGains(DefaultTuning.Kp, DerivedKi(DefaultTuning.Kp, DefaultTuning.TI),
             DerivedKd(DefaultTuning.Kp, DefaultTuning.TD));
  }

  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  // The gains written into the controller as they stand (no apply: the previous error and the
  // count of setting changes stay).
  void SetGains(double kp, double ki, double kd) {
    ChangeController([&](TControllerState& s) {
      s.Kp = kp;
      s.Ki = ki;
      s.Kd = kd;
    });
  }

  template <class Change>
  void ChangeController(Change change) {
    test::ChangeController(form.Loop(), change);
  }
  TControllerState Controller() const { return form.Loop().Controller(); }

  // n control steps, each followed by the delivery of its message, as the event loop would.
  void Step(int n) { StepAndDeliver(form, n); }

  // n ticks of the timer as the threaded driver runs them, the loop clock moving with them.
  void Ticks(int n) {
    TickUntil(
        form, n, [] { return false; }, &gRunTick);
  }
  // Ticks until the run stops; false if it never does.
  bool PlayToTheEnd(int maxTicks = 20000) { return TickUntilStopped(form, maxTicks, &gRunTick); }

  // A slider moved by the operator: with the focus, as a mouse gives it (the window must be active).
  void Move(TTrackBar* slider, int position) {
    slider->setFocus();
    ASSERT_TRUE(slider->hasFocus());
    slider->setValue(position);
    StartPanel(form)->setFocus();
  }

  // A stretch of the run in steps of 10 ms, the loop clock moving with it.
  void Seconds(double seconds) {
    for (long i = 0; i < std::lround(seconds * 100); ++i) {
      gRunTick += 10;
      Step(1);
    }
  }

  // The newest step's snapshot (numbered, so a refresh shows it even before the first step).
  TStepSnapshot Shot() {
    TStepSnapshot shot = form.Loop().LastSnapshot();
    if (shot.Step == 0) shot.Step = 1;
    return shot;
  }

  // n messages with the given code, straight to the handler, each with the snapshot given (by
  // default the newest step's).
  void Messages(int n, std::int32_t code = TrendSteady) { Messages(n, code, Shot()); }
  void Messages(int n, std::int32_t code, const TStepSnapshot& shot) {
    for (int i = 0; i < n; ++i) form.WMSimStep(TStepMessage{code, shot});
  }

  void Start() {
    ASSERT_FALSE(form.Loop().Running());
    form.StartBtClick();
  }
  void Stop() {
    ASSERT_TRUE(form.Loop().Running());
    form.StartBtClick();
  }

  // The lines of every log file in a folder, oldest file first by name.
  static QStringList LogLines(const QString& folder) {
    QStringList lines;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
      QFile file(dir.filePath(name));
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QString text = QString::fromLocal8Bit(file.readAll());
      lines += text.split(u'\n', Qt::SkipEmptyParts);
    }
    return lines;
  }

  QTemporaryDir scratch;  // outlives the window
  // Its loop's steps are run by hand and its loop clock reads the test's tick.
  TMainForm form{nullptr, TLoopBuilder().TickSource(&RunTick).Driver(TTimerDriver::Manual)};
};

}  // namespace vasorel::test
