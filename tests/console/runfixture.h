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
#include <cstdint>
#include <mutex>

#include "console/mainform.h"
#include "consoletest.h"
#include "control/controlloop.h"
#include "model/globals.h"

namespace vasorel::test {

// The loop clock's tick while a test drives the steps; the test moves it by hand.
inline std::atomic<std::uint32_t> gRunTick{0};
inline std::uint32_t RunTick() { return gRunTick.load(); }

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
    form.SetTickSource(&RunTick);
    form.SetTimerDriver(TTimerDriver::Manual);
    form.Log->LogDir = scratch.path() + u'/';
    // The default plant and tuning, whatever the panels did at the first showing.
    TTank& tank = *form.TankTh;
    tank.SetVolume(1);
    tank.SetRadius(0.5);
    tank.SetMaxFlow(0.1);
    tank.SetIsGravityDischarge(false);
    tank.SetV1Speed(2);
    tank.SetV2Speed(0.5);
    tank.SetV34Speed(0.1);
    tank.CalculateConstants();
    SetGains(40, 8, 8);
  }

  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  void SetGains(double kp, double ki, double kd) {
    std::lock_guard<std::recursive_mutex> guard(form.FCriticalSection1);
    form.Kp = kp;
    form.Ki = ki;
    form.Kd = kd;
  }

  // n control steps, each followed by the delivery of its message, as the event loop would.
  void Step(int n) {
    for (int i = 0; i < n; ++i) {
      form.HRTimerCallback();
      QCoreApplication::sendPostedEvents(&form, StepEventType);
    }
  }

  // n messages with the given code, straight to the handler.
  void Messages(int n, std::int32_t code = TrendSteady) {
    for (int i = 0; i < n; ++i) form.WMSimStep(code);
  }

  void Start() {
    ASSERT_FALSE(form.Running.load());
    form.StartBtClick();
  }
  void Stop() {
    ASSERT_TRUE(form.Running.load());
    form.StartBtClick();
  }

  double Locked(const double& field) {
    std::lock_guard<std::recursive_mutex> guard(form.FCriticalSection1);
    return field;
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
  TMainForm form;
};

}  // namespace vasorel::test
