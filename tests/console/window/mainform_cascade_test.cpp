#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <initializer_list>
#include <memory>

#include "console/panels/cascadepanel.h"
#include "console/panels/exercisepanel.h"
#include "console/panels/historywindow.h"
#include "console/panels/loopanalysispanel.h"
#include "console/support.h"
#include "console/views/pipeview.h"
#include "console/views/valveplot.h"
#include "console/widgets/palette.h"
#include "console/window/mainform.h"
#include "exercise/resultsfile.h"
#include "exercise/verify.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"
#include "support/console/restingconsole.h"
#include "support/console/runfixture.h"
#include "support/testloops.h"

// The window «Cascada»: the structure, the flow controller's tuning and setpoint and the supply
// pressure given to the loop as values, its refusals, the flow loop shown from each refresh, and
// the student's cascade commands in an exercise's results, replayed identically.

namespace vasorel::test {
namespace {

const QString Folder = QStringLiteral(VASOREL_EXERCISES_DIR);

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A field typed and left with Intro.
void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->setText(text);
  QTest::keyClick(edit, Qt::Key_Return);
}

class CascadeTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    QLocale::setDefault(QLocale::c());
    form.activateWindow();
    QApplication::setActiveWindow(&form);
  }

  TCascadePanel& Panel() { return *CascadePanel(form); }

  void Slider(TTrackBar* slider, double amount) {
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    Move(slider, slider->maximum() - static_cast<int>(std::lround(slider->Divisor() * amount)));
  }
  void PanelSlider(TTrackBar* slider, double amount) {
    Panel().activateWindow();
    QApplication::setActiveWindow(&Panel());
    slider->setFocus();
    ASSERT_TRUE(slider->hasFocus());
    slider->setValue(slider->maximum() - static_cast<int>(std::lround(slider->Divisor() * amount)));
    CascadeKpFocusAway();
  }
  void CascadeKpFocusAway() { StartPanel(form)->setFocus(); }

  // Automatic level control on V1 against V2 at 30 %, at rest at 50 %.
  void StartOnV1() {
    FillTank(form.Loop(), 50);
    Slider(ChargeTrack(form), 30);
    Slider(DischargeTrack(form), 30);
    Slider(SPTrack(form), 50);
    AutoBt(form)->setChecked(true);
    form.AutoBtClick();
    Start();
    Seconds(3);
  }
  void Open() {
    if (Panel().isHidden()) form.CascadeAction->trigger();
    ASSERT_FALSE(Panel().isHidden());
  }
};

TEST_F(CascadeTest, OpensWithF12AndFromTheGraphsMenuAndAltKReachesKp) {
  ASSERT_TRUE(Panel().isHidden());
  QTest::keyClick(&form, Qt::Key_F12);
  ASSERT_FALSE(Panel().isHidden());
  EXPECT_TRUE(Panel().isWindow());
  EXPECT_EQ(Panel().windowTitle(), QStringLiteral("Cascada - Vasorel - Tanque"));
  EXPECT_TRUE(form.GraphMenu->actions().contains(form.CascadeAction));
  QApplication::setActiveWindow(&Panel());
  QTest::keyClick(&Panel(), Qt::Key_K, Qt::AltModifier);
  EXPECT_EQ(Panel().focusWidget(), FlowKpEdit(form));
  // The console's other keys work from here, and F12 hides it again.
  QTest::keyClick(&Panel(), Qt::Key_F4);
  EXPECT_FALSE(ControllerPanel(form)->isHidden());
  QApplication::setActiveWindow(&Panel());
  QTest::keyClick(&Panel(), Qt::Key_F12);
  EXPECT_TRUE(Panel().isHidden());
  form.CascadeAction->trigger();
  EXPECT_FALSE(Panel().isHidden());
  // Between runs it shows the loop as it stands: the default tuning and the nominal pressure.
  EXPECT_EQ(FlowKpEdit(form)->text(), FmtFloat5(DefaultFlowTuning.Kp));
  EXPECT_EQ(FlowTIEdit(form)->text(), QString::number(DefaultFlowTuning.TI));
  EXPECT_EQ(PressureLabel(form)->text(), PercentText(100));
  EXPECT_TRUE(CascadeSimpleRadio(form)->isChecked());
}

TEST_F(CascadeTest, EachControlReachesTheLoopAsAValueAndTheWindowFollowsTheRefreshes) {
  StartOnV1();
  Open();
  CascadeCascadeRadio(form)->click();
  EXPECT_EQ(form.Loop().CascadeMode(), TCascadeMode::Cascade);
  Seconds(2);
  const auto followsTheSnapshot = [&](const char* when) {
    const TStepSnapshot shown = form.CurrentRefresh();
    EXPECT_EQ(FlowMeasurementLabel(form)->text(), PercentText(shown.Flow.Measurement)) << when;
    EXPECT_EQ(FlowOutputLabel(form)->text(), PercentText(shown.Flow.Output)) << when;
    EXPECT_EQ(FlowSetpointEdit(form)->text(), FmtFloat1(shown.Flow.Setpoint)) << when;
    EXPECT_EQ(PressureLabel(form)->text(), PercentText(shown.Tank.SupplyPressure)) << when;
  };
  followsTheSnapshot("cascade");
  // In cascade FC's setpoint is the level controller's output.
  EXPECT_NEAR(form.CurrentRefresh().Flow.Setpoint, form.CurrentRefresh().OuVal, 1e-9);
  EXPECT_TRUE(FlowSetpointEdit(form)->isReadOnly());

  // The tuning typed, parsed once, applied as a value (bumpless: FC drives V1).
  FlowKpEdit(form)->setText(QStringLiteral("1.25"));
  FlowTIEdit(form)->setText(QStringLiteral("300"));
  FlowTDEdit(form)->setText(QStringLiteral("0"));
  FlowApplyBt(form)->click();
  const TAppliedTuning applied = form.Loop().FlowTuning();
  EXPECT_EQ(applied.Kp, 1.25);
  EXPECT_EQ(applied.TI, 300u);
  EXPECT_EQ(applied.Ki, DerivedKi(1.25, 300));
  EXPECT_EQ(applied.Kd, 0);
  {
    TErrorBoxRecorder errors;
    FlowKpEdit(form)->setText(QStringLiteral("uno"));
    FlowApplyBt(form)->click();
    FlowKpEdit(form)->setText(QStringLiteral("2"));
    Type(FlowTIEdit(form), QStringLiteral("-5"));
    ASSERT_EQ(errors.Messages.size(), 2);
    EXPECT_TRUE(errors.Messages[1].contains(QStringLiteral("TI de FC no puede ser negativo")))
        << errors.Messages[1].toStdString();
    EXPECT_EQ(form.Loop().FlowTuning().Kp, 1.25);
    // A setpoint typed outside the flow loop alone is refused, saying where it comes from.
    Type(FlowSetpointEdit(form), QStringLiteral("40"));
    ASSERT_EQ(errors.Messages.size(), 3);
    EXPECT_TRUE(errors.Messages[2].contains(QStringLiteral("lazo interno"))) << errors.Messages[2].toStdString();
  }

  // The pressure's slider, then its typed value.
  PanelSlider(PressureTrack(form), 60);
  EXPECT_EQ(form.Loop().SupplyPressure(), 60);
  Seconds(1);
  followsTheSnapshot("pressure at 60");
  EXPECT_EQ(form.CurrentRefresh().Tank.SupplyPressure, 60);

  // The flow loop alone, on the operator's setpoint.
  CascadeInternalRadio(form)->click();
  EXPECT_EQ(form.Loop().CascadeMode(), TCascadeMode::Internal);
  Seconds(0.2);
  EXPECT_FALSE(FlowSetpointEdit(form)->isReadOnly());
  Type(FlowSetpointEdit(form), QStringLiteral("40"));
  Step(1);
  EXPECT_EQ(form.Loop().Flow().Setpoint, 40);
  Seconds(3);
  EXPECT_NEAR(form.CurrentRefresh().Flow.Measurement, 40, 1.5);
  followsTheSnapshot("internal");
  {
    TErrorBoxRecorder errors;
    Type(FlowSetpointEdit(form), QStringLiteral("140"));
    ASSERT_EQ(errors.Messages.size(), 1);
    EXPECT_EQ(form.Loop().Flow().Setpoint, 40);
  }
  CascadeSimpleRadio(form)->click();
  EXPECT_EQ(form.Loop().CascadeMode(), TCascadeMode::Simple);
  Stop();
  // At rest it shows where the loop stopped.
  EXPECT_EQ(PressureLabel(form)->text(), PercentText(60));
  EXPECT_TRUE(CascadeSimpleRadio(form)->isChecked());
}

TEST_F(CascadeTest, ACascadeOnV2IsRefusedAndTheRefusalShownUntilItNoLongerHolds) {
  StartOnV1();
  Open();
  ActDischargeRadio(form)->setChecked(true);
  Seconds(0.2);
  ASSERT_FALSE(form.Loop().LastSnapshot().ChargeDriven);
  CascadeCascadeRadio(form)->click();
  EXPECT_EQ(form.Loop().CascadeMode(), TCascadeMode::Simple);
  EXPECT_TRUE(CascadeSimpleRadio(form)->isChecked());
  const QString refusal = QString::fromUtf8(form.Loop().CascadeRefusal(TCascadeMode::Cascade).data());
  ASSERT_FALSE(refusal.isEmpty());
  EXPECT_EQ(CascadeNote(form)->text(), refusal);
  EXPECT_EQ(Panel().Refusal(), refusal);
  Seconds(0.5);
  EXPECT_EQ(CascadeNote(form)->text(), refusal);
  ActChargeRadio(form)->setChecked(true);
  Seconds(0.2);
  // The refusal no longer holds: the note tells what the simple loop does again.
  EXPECT_TRUE(Panel().Refusal().isEmpty());
  EXPECT_TRUE(CascadeNote(form)->text().startsWith(QStringLiteral("LC mueve su válvula")))
      << CascadeNote(form)->text().toStdString();
  CascadeInternalRadio(form)->click();
  EXPECT_EQ(form.Loop().CascadeMode(), TCascadeMode::Internal);
}

// The history keeps the flow loop's values and draws them as their own traces once the flow loop
// drove V1, growing column by column as the whole drawing does; a simple run draws none of them.
TEST_F(CascadeTest, TheHistoryDrawsTheFlowLoopsTracesOnceItDroveV1) {
  THistoryWindow* history = form.HistoryWindow();
  form.HistoryAction->trigger();
  const auto has = [](const QImage& image, QRgb color) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) == Opaque(color)) return true;
      }
    }
    return false;
  };
  StartOnV1();
  const TRunStore& run = *history->Runs().front().Store;
  EXPECT_FALSE(run.HasFlow);
  EXPECT_FALSE(has(history->PlotImage(), ColorTraceFlowMeasurement));
  Open();
  CascadeCascadeRadio(form)->click();
  Seconds(2);
  PanelSlider(PressureTrack(form), 60);
  Seconds(4);
  EXPECT_TRUE(run.HasFlow);
  const TRunSample newest = run.Sample(run.Size() - 1);
  const TStepSnapshot shown = form.CurrentRefresh();
  EXPECT_NEAR(newest.FlowMeasurement, shown.Flow.Measurement, 0.01);
  EXPECT_NEAR(newest.FlowSetpoint, shown.Flow.Setpoint, 0.01);
  EXPECT_NEAR(newest.Pressure, 60, 0.01);
  const QImage grown = history->PlotImage().copy();
  // FC's setpoint in cascade is LC's output, whose trace lies over it.
  for (QRgb color : {ColorTraceFlowMeasurement, ColorTraceFlowOutput, ColorTracePressure}) {
    EXPECT_TRUE(has(grown, color)) << std::hex << color;
  }
  EXPECT_EQ(grown, history->RedrawPlotImage());
  // The exported picture's key names them.
  EXPECT_FALSE(history->ExportPicture().isNull());
  Stop();
}

// «Análisis del lazo» analyses the flow loop where the structure lets it act, and the level loop
// over the inner closed loop in cascade; the refusal says why in simple mode.
TEST_F(CascadeTest, TheLoopAnalysisActsOnTheInnerLoopWhereTheStructureAllows) {
  StartOnV1();
  form.LoopAnalysisAction->trigger();
  TLoopAnalysisPanel& analysis = *LoopAnalysisPanel(form);
  auto* choice = Control<QComboBox>(form, "LoopChoiceCombo");
  const auto choose = [&](TAnalysedLoop loop) {
    choice->setCurrentIndex(choice->findData(static_cast<int>(loop)));
    emit choice->activated(choice->currentIndex());
    Seconds(0.6);  // a refresh shows the loop as it stands
  };
  Seconds(0.6);
  ASSERT_TRUE(analysis.Model().has_value());
  const TLoopModel simple = *analysis.Model();
  choose(TAnalysedLoop::Flow);
  EXPECT_FALSE(analysis.Model().has_value());
  EXPECT_TRUE(LoopModelLabel(form)->text().contains(QStringLiteral("solo actúa en cascada")))
      << LoopModelLabel(form)->text().toStdString();

  Open();
  CascadeCascadeRadio(form)->click();
  Seconds(0.6);
  ASSERT_TRUE(analysis.Model().has_value());
  EXPECT_EQ(analysis.Controller().Kp, DefaultFlowTuning.Kp);
  EXPECT_EQ(analysis.Figures().Status, TLoopStatus::Stable);
  choose(TAnalysedLoop::Level);
  ASSERT_TRUE(analysis.Model().has_value());
  // Over the inner loop the level's process is not the bare plant's.
  EXPECT_FALSE(SameLoopModel(*analysis.Model(), simple));
  EXPECT_EQ(analysis.Controller().Kp, form.Loop().AppliedTuning().Kp);
  Stop();
}

// «Válvulas y fallos» plots the signal that drives V1: FC's output while FC drives it, named so.
TEST_F(CascadeTest, TheValvesXyPlotNamesFcsOutputWhileFcDrivesV1) {
  StartOnV1();
  form.ValvesAction->trigger();
  Seconds(1);
  const auto caption = [&] { return Control<TLabel>(form, "ValvePlotCaption")->text(); };
  const auto plot = [&] { return Control<TValveXYPlot>(form, "ValvePlot")->Plot(); };
  EXPECT_EQ(caption(), QStringLiteral("Salida del controlador contra posición de la válvula"));
  EXPECT_FALSE(plot().FlowDriven);
  Open();
  CascadeCascadeRadio(form)->click();
  Seconds(2);
  EXPECT_EQ(caption(), QStringLiteral("Salida de FC contra posición de la válvula"));
  ASSERT_TRUE(plot().FlowDriven);
  const TStepSnapshot shown = form.CurrentRefresh();
  ASSERT_GT(plot().Samples.Size(), 0u);
  EXPECT_EQ(plot().Samples[plot().Samples.Size() - 1].Output, shown.Flow.Output);
  CascadeSimpleRadio(form)->click();
  Seconds(1);
  EXPECT_EQ(caption(), QStringLiteral("Salida del controlador contra posición de la válvula"));
  Stop();
}

// The seventh exercise with the student's own cascade commands: the flow tuning before the start
// and during the run, the switch to cascade before the timetable's, the pressure moved by hand.
// The exercise's timetable tells each event's change of the pressure, the structure and FC's
// setpoint, and a criterion of the flow loop names its loop in full.
TEST_F(CascadeTest, TheExercisePanelTellsTheCascadesEventsAndTheFlowLoopsCriteria) {
  form.OpenExerciseDialog = [](const QString&) { return Folder + QStringLiteral("/7-cascada-presion.ejercicio.toml"); };
  ExerciseOpenBt(form)->click();
  QTableWidget* events = ExerciseEventTable(form);
  ASSERT_EQ(events->rowCount(), 5);
  EXPECT_EQ(events->item(0, 2)->text(), QStringLiteral("presión 60.0 %"));
  EXPECT_EQ(events->item(2, 2)->text(), QStringLiteral("cascada LC → FC"));
  EXPECT_EQ(events->item(4, 2)->text(), QStringLiteral("presión 100.0 %"));
  TExerciseEvent alone;
  alone.Mode = TCascadeMode::Internal;
  alone.FlowSetpoint = 35;
  EXPECT_EQ(EventChangesText(alone), QStringLiteral("consigna FC 35.0 %, lazo interno FC"));
  QTableWidget* criteria = ExerciseCriterionTable(form);
  ASSERT_EQ(criteria->rowCount(), 3);
  const QString scope = criteria->item(2, 1)->text();
  EXPECT_EQ(scope, QStringLiteral("4 (caudal)"));
  EXPECT_GE(criteria->columnWidth(1), criteria->fontMetrics().horizontalAdvance(scope) + 8);
}

// A graded exercise sets the structure, FC's setpoint and the pressure: the window locks them for
// the run; FC's tuning, which this exercise leaves to the student, stays free, and its moves are
// recorded with their steps and replayed identically.
TEST_F(CascadeTest, AnExerciseLocksWhatItSetsAndTheStudentsFlowTuningIsRecordedAndVerifiesIdentical) {
  form.OpenExerciseDialog = [](const QString&) { return Folder + QStringLiteral("/7-cascada-presion.ejercicio.toml"); };
  ExerciseOpenBt(form)->click();
  Open();
  Type(FlowKpEdit(form), QStringLiteral("1.1"));
  const TAppliedTuning typed = form.Loop().FlowTuning();
  ASSERT_EQ(typed.Kp, 1.1);
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(form.Loop().Running());
  const auto seconds = [&](double s) { Ticks(static_cast<int>(std::lround(s * 100 / form.Loop().Speed()))); };
  seconds(5);
  for (QWidget* locked : std::initializer_list<QWidget*>{CascadeCascadeRadio(form), CascadeSimpleRadio(form),
                                                         FlowSetpointEdit(form), PressureTrack(form)}) {
    EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
    EXPECT_EQ(locked->toolTip(), QStringLiteral("Lo fija el ejercicio en curso"));
  }
  EXPECT_TRUE(FlowKpEdit(form)->isEnabled());
  EXPECT_TRUE(FlowApplyBt(form)->isEnabled());
  CascadeCascadeRadio(form)->click();
  seconds(1);
  EXPECT_EQ(form.Loop().CascadeMode(), TCascadeMode::Simple);
  seconds(24);
  FlowTIEdit(form)->setText(QStringLiteral("150"));
  FlowApplyBt(form)->click();
  seconds(60);  // past the exercise's own switch to cascade, at 80 s
  ASSERT_EQ(form.Loop().CascadeMode(), TCascadeMode::Cascade);
  FlowTIEdit(form)->setText(QStringLiteral("120"));
  FlowApplyBt(form)->click();
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_TRUE(CascadeCascadeRadio(form)->isEnabled());
  EXPECT_TRUE(PressureTrack(form)->isEnabled());

  const QString results = TSampleLog::SideFileName(form.Log->RunFile(), QStringLiteral("ejercicio"));
  const TResultsText file = ParseResultsText(Bytes(results).toStdString());
  EXPECT_EQ(file.Run.FlowTuning.Kp, 1.1);
  ASSERT_EQ(file.Actions.size(), 2u);
  EXPECT_EQ(file.Actions[0].Action.Kind, TActionKind::FlowTuning);
  EXPECT_EQ(file.Actions[0].Action.Tuning.TI, 150u);
  EXPECT_EQ(file.Actions[1].Action.Kind, TActionKind::FlowTuningBumpless);
  EXPECT_EQ(file.Actions[1].Action.Tuning.TI, 120u);
  const TVerification verified =
      VerifyResults(file, Bytes(Folder + QStringLiteral("/7-cascada-presion.ejercicio.toml")).toStdString());
  EXPECT_EQ(verified.Status, TVerification::TStatus::Identical)
      << verified.Reason << (verified.Differences.empty() ? "" : verified.Differences[0]);
}

// An exercise that gives FC's tuning locks it too.
TEST_F(CascadeTest, AnExerciseThatGivesTheFlowTuningLocksItForItsRun) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("fc.ejercicio.toml"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "titulo = \"FC dado\"\nduracion_s = 5\n[inicio]\nvalvula = \"carga\"\nautomatico = true\n"
      "[cascada]\nmodo = \"cascada\"\nkp = 0.5\nti_ms = 300\n");
  file.close();
  form.OpenExerciseDialog = [&path](const QString&) { return path; };
  ExerciseOpenBt(form)->click();
  Open();
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(form.Loop().Running());
  Ticks(20);
  EXPECT_FALSE(FlowKpEdit(form)->isEnabled());
  EXPECT_FALSE(FlowApplyBt(form)->isEnabled());
  EXPECT_EQ(form.Loop().FlowTuning().Kp, 0.5);
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_TRUE(FlowKpEdit(form)->isEnabled());
}

// On the real timer at ×20 with the window open: a switch to cascade and a pressure drop, with
// pauses and single refreshes between; the window keeps following the refreshes.
TEST(CascadeRealTimerTest, AtTwentyTimesTheSpeedTheCascadeSwallowsAPressureDrop) {
  QLocale::setDefault(QLocale::c());
  QTemporaryDir scratch;
  const std::unique_ptr<TMainForm> form = RestingConsole(scratch.path());
  AutoBt(*form)->setChecked(true);
  form->AutoBtClick();
  form->CascadeAction->trigger();
  form->SpeedActions.back()->trigger();
  form->StartBtClick();
  ASSERT_TRUE(WaitFor([&] { return form->ShownStep() > 500; }, 5000));
  CascadeCascadeRadio(*form)->click();
  ASSERT_EQ(form->Loop().CascadeMode(), TCascadeMode::Cascade);
  QTest::qWait(300);
  TTrackBar* pressure = PressureTrack(*form);
  QApplication::setActiveWindow(CascadePanel(*form));
  pressure->setFocus();
  pressure->setValue(pressure->maximum() - static_cast<int>(60 * pressure->Divisor()));
  StartPanel(*form)->setFocus();
  ASSERT_EQ(form->Loop().SupplyPressure(), 60);
  form->PauseProcessAction->trigger();
  QTest::qWait(100);
  form->StepRefreshAction->trigger();
  QTest::qWait(60);
  form->PauseProcessAction->trigger();
  form->SlowerAction->trigger();
  form->FasterAction->trigger();
  const std::uint64_t from = form->ShownStep();
  // Ten simulated seconds after the drop.
  ASSERT_TRUE(WaitFor([&] { return form->ShownStep() > from + 1000; }, 10000));
  const TStepSnapshot shown = form->CurrentRefresh();
  EXPECT_EQ(shown.Flow.Mode, TCascadeMode::Cascade);
  EXPECT_EQ(shown.Tank.SupplyPressure, 60);
  // FC opened V1 to carry the flow the level asks for: the level barely moved.
  EXPECT_GT(shown.Tank.Demands[0], 34);
  EXPECT_NEAR(shown.Tank.PercLoad, 50, 1);
  QApplication::processEvents();
  EXPECT_EQ(FlowMeasurementLabel(*form)->text(), PercentText(form->CurrentRefresh().Flow.Measurement));
  form->StartBtClick();
  QLocale::setDefault(QLocale::system());
}

}  // namespace
}  // namespace vasorel::test
