#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "console/views/valveplot.h"
#include "console/window/mainform.h"
#include "exercise/grading.h"
#include "model/globals.h"
#include "model/plant.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"
#include "support/testloops.h"

// The console on the real periodic timer, as a student runs it: the timer batches its steps into
// ticks and the window takes a tick's messages together, at every speed and across pauses.

namespace vasorel::test {
namespace {

const QString Folder = QStringLiteral(VASOREL_EXERCISES_DIR);

// A shown console whose log goes to a folder of the test's own; `manual` replays the steps on the
// test's thread instead (the reference a real run is held against).
struct TConsole {
  explicit TConsole(bool manual = false) {
    form = std::make_unique<TMainForm>();
    form->show();
    QApplication::processEvents();
    form->Log->LogDir = scratch.path() + u'/';
    form->OpenExerciseDialog = [this](const QString&) { return Answer; };
    if (manual) form->Loop().SetTimerDriver(TTimerDriver::Manual);
  }
  ~TConsole() {
    if (form->Loop().Running()) form->StartBtClick();
  }

  void OpenExercise(const QString& file) {
    Answer = file;
    ExerciseOpenBt(*form)->click();
  }

  // Manual driver: ticks as the timer would run them, each message delivered.
  void PlayManually() { TickUntilStopped(*form, 200000); }

  // The log's values of every record of the last run, without their times.
  QStringList LoggedValues() const {
    QStringList values;
    for (const QString& line : FileLines(form->Log->RunFile())) {
      if (line.count(u';') >= 4) values.append(line.section(u';', 2));
    }
    return values;
  }
  // The results file without the run's date, which two runs in different seconds do not share.
  QStringList Results() const {
    QStringList lines = FileLines(TSampleLog::SideFileName(form->Log->RunFile(), QString::fromUtf8(ResultsTag.data())));
    lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("fecha;")); });
    return lines;
  }

  QTemporaryDir scratch;
  QString Answer;
  std::unique_ptr<TMainForm> form;
};

class RealTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale::c()); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(RealTimerTest, TheConsoleKeepsDrawingThroughEveryChangeOfSpeedAndPause) {
  TConsole console;
  TMainForm& form = *console.form;
  form.StartBtClick();
  ASSERT_TRUE(WaitFor([&] { return form.ShownStep() > 0; }, 2000));
  const auto drawsOn = [&](const char* after) {
    const std::uint64_t before = form.ShownStep();
    EXPECT_TRUE(WaitFor([&] { return form.ShownStep() > before + 8; }, 2000)) << after;
    // What is drawn is the newest refresh of its wake-up: never far behind the step.
    EXPECT_LE(form.Loop().LastSnapshot().Step - form.ShownStep(), 2000u) << after;
  };
  drawsOn("start");
  for (int i = 0; i < 3; ++i) {
    form.FasterAction->trigger();
    drawsOn("F8");
  }
  EXPECT_EQ(form.Loop().Speed(), 10);
  form.FasterAction->trigger();
  drawsOn("F8 to x20");
  for (int i = 0; i < 3; ++i) {
    form.SlowerAction->trigger();
    drawsOn("F7");
  }
  EXPECT_EQ(form.Loop().Speed(), 2);

  form.PauseProcessAction->trigger();
  QTest::qWait(150);
  const std::uint64_t paused = form.ShownStep();
  QTest::qWait(150);
  EXPECT_EQ(form.ShownStep(), paused);
  // The newest refresh before the pause is drawn (the pause may fall between two refreshes).
  const auto newestRefresh = [&] { return form.Loop().LastSnapshot().Step / StepsPerRefresh * StepsPerRefresh; };
  EXPECT_EQ(paused, newestRefresh());
  form.StepRefreshAction->trigger();
  EXPECT_TRUE(WaitFor([&] { return form.ShownStep() == paused + StepsPerRefresh; }, 2000));
  form.StepRefreshAction->trigger();
  form.StepRefreshAction->trigger();
  EXPECT_TRUE(WaitFor([&] { return form.ShownStep() == paused + 3 * StepsPerRefresh; }, 2000));
  EXPECT_EQ(form.ShownStep(), newestRefresh());
  form.PauseProcessAction->trigger();
  drawsOn("F9 again");
  form.FasterAction->trigger();
  drawsOn("F8 after the pause");
}

// The shipped 65 s exercise played on the real timer at ×20 and ×10 with a pause and single
// refreshes in between, against the same exercise replayed step by step: every record, every figure.
TEST_F(RealTimerTest, AnExerciseGivesTheSameLogAndGradeAtAnySpeedWithPausesBetween) {
  const QString file = Folder + QStringLiteral("/2-salto-de-consigna.ejercicio.toml");
  TConsole reference(true);
  reference.OpenExercise(file);
  ExerciseStartBt(*reference.form)->click();
  reference.PlayManually();
  const QStringList logged = reference.LoggedValues();
  const QStringList results = reference.Results();
  ASSERT_EQ(logged.size(), 1625);
  ASSERT_FALSE(results.isEmpty());

  TConsole console;
  TMainForm& form = *console.form;
  console.OpenExercise(file);
  form.SpeedActions.back()->trigger();
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(form.Loop().Running());
  QTest::qWait(700);
  form.SlowerAction->trigger();  // ×10
  QTest::qWait(400);
  form.PauseProcessAction->trigger();
  QTest::qWait(100);
  form.StepRefreshAction->trigger();
  QTest::qWait(60);
  form.StepRefreshAction->trigger();
  QTest::qWait(60);
  form.PauseProcessAction->trigger();
  form.FasterAction->trigger();  // ×20
  ASSERT_TRUE(WaitFor([&] { return !form.Loop().Running(); }, 30000));
  EXPECT_EQ(console.LoggedValues(), logged);
  EXPECT_EQ(console.Results(), results);
}

// «Válvulas y fallos» open on the real timer at ×20: the plot takes a sample every refresh the loop
// ran, whatever the window drew, and a fault activated there acts in the run.
TEST_F(RealTimerTest, TheValvesWindowFollowsARunAtTwentyTimesTheSpeed) {
  TConsole console;
  TMainForm& form = *console.form;
  form.Loop().SetValveSettings(TValveId::V1, {5, 1, 0, TCharacteristic::Linear, 50});
  FillTank(form.Loop(), 50);
  form.ValvesAction->trigger();
  auto* plot = form.findChild<TValveXYPlot*>(QStringLiteral("ValvePlot"));
  ASSERT_NE(plot, nullptr);
  form.SpeedActions.back()->trigger();
  form.StartBtClick();
  ASSERT_TRUE(WaitFor([&] { return form.ShownStep() > 2000; }, 5000));
  form.SlowerAction->trigger();
  form.PauseProcessAction->trigger();
  QTest::qWait(100);
  form.StepRefreshAction->trigger();
  QTest::qWait(100);
  form.PauseProcessAction->trigger();
  form.FasterAction->trigger();
  auto* kind = form.findChild<QComboBox*>(QStringLiteral("FaultKindCombo"));
  kind->setCurrentIndex(kind->findData(static_cast<int>(TFaultKind::Failure)));
  form.findChild<QLineEdit*>(QStringLiteral("FaultValueEdit"))->setText(QStringLiteral("0"));
  form.findChild<QAbstractButton*>(QStringLiteral("FaultActivateBt"))->click();
  ASSERT_TRUE(WaitFor([&] { return form.Loop().LastSnapshot().Alarm == TTransmitterAlarm::Failed; }, 2000));
  const std::uint64_t from = form.ShownStep();
  ASSERT_TRUE(WaitFor([&] { return form.ShownStep() > from + 2000; }, 5000));
  form.PauseProcessAction->trigger();
  QTest::qWait(100);
  // Every refresh of the run is a sample, the newest the refresh shown last.
  form.findChild<QComboBox*>(QStringLiteral("ValvePlotSpanCombo"))->setCurrentIndex(0);
  EXPECT_EQ(plot->Plot().NewestStep, form.ShownStep());
  EXPECT_EQ(plot->Plot().Samples.Size(),
            std::min<std::size_t>(form.ShownStep() / StepsPerRefresh, plot->Plot().Samples.Capacity()));
  EXPECT_EQ(InValLabel(form)->text(), QStringLiteral("FALLO"));
  form.StartBtClick();
}

// The step test at ×10 moves its valve on the same steps as at ×1 and fits the same model.
TEST_F(RealTimerTest, AStepTestAtTenTimesTheSpeedFitsWhatItFitsStepByStep) {
  const auto run = [](TConsole& console, bool manual) {
    TMainForm& form = *console.form;
    FillTank(form.Loop(), 50);
    form.Loop().SetDemand(TValveId::V1, 30);
    form.Loop().SetDemand(TValveId::V2, 30);
    ChargeTrack(form)->ShowAmount(30);
    DischargeTrack(form)->ShowAmount(30);
    form.LabAction->trigger();
    if (!manual) form.SpeedActions[3]->trigger();
    form.StartBtClick();
    LabStepBt(*LabPanel(form))->click();
    if (manual) {
      TickUntil(form, 8000, [&] { return LabStepBt(*LabPanel(form))->text() == QStringLiteral("&Escalón"); });
    } else {
      EXPECT_TRUE(WaitFor([&] { return LabStepBt(*LabPanel(form))->text() == QStringLiteral("&Escalón"); }, 30000));
    }
    return LabStepModel(*LabPanel(form))->text();
  };
  TConsole reference(true);
  const QString byStep = run(reference, true);
  ASSERT_TRUE(byStep.startsWith(QStringLiteral("Integrador"))) << byStep.toStdString();
  TConsole console;
  EXPECT_EQ(run(console, false), byStep);
  EXPECT_TRUE(LabStepStatus(*LabPanel(*console.form))->text().startsWith(QStringLiteral("Ensayo escalón terminado")))
      << LabStepStatus(*LabPanel(*console.form))->text().toStdString();
}

}  // namespace
}  // namespace vasorel::test
