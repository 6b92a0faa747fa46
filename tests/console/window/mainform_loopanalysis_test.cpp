/*
 * Drives the loop analysis panel through the main form and compares what it shows with the
 * analysis functions called directly on the same model and controller. The model comes either from
 * the plant, at the loop's present operating point, or from the panel's manual fields; the
 * controller comes from the applied tuning. The panel's analysis counter tells whether a refresh
 * or a refused entry caused a new computation. The last test runs the simulation and sets the
 * predicted response against the measured one.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/loopanalysis.h"
#include "analysis/loopmodel.h"
#include "console/panels/loopanalysispanel.h"
#include "console/panels/tuningpanel.h"
#include "console/support.h"
#include "console/window/mainform.h"
#include "model/plant.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"
#include "support/testloops.h"

namespace vasorel::test {
namespace {

// The first number is Kp, which the tests find again in the panel's controller and as 9.408 in the
// copied line.
constexpr TTuning ZieglerNicholsPid{9.408, 2000, 500};

class LoopAnalysisTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    // The default locale belongs to the whole process and one of the tests below changes it, so
    // each test begins from the C locale.
    QLocale::setDefault(QLocale::c());
    form.activateWindow();
    QApplication::setActiveWindow(&form);
  }

  TLoopAnalysisPanel& Panel() { return *LoopAnalysisPanel(form); }
  // Goes through the tuning panel as a user would, showing the values and then running the
  // button's handler, instead of setting the loop directly.
  void Tune(const TTuning& tuning) {
    TuningPanel(form)->ShowTuning(tuning);
    TuningPanel(form)->SetTuningBtClick();
  }
  // The slider runs from 200 at 0 % to 0 at 100 %, so 50 % is position 100 and 55 % is position
  // 90.
  void Setpoint(double percent) { Move(SPTrack(form), static_cast<int>(200 - 2 * percent)); }
  // In Qt setChecked emits no clicked signal, so the button's handler is called by hand after it.
  void Automatic() {
    AutoBt(form)->setChecked(true);
    form.AutoBtClick();
  }
  // The plant's model as the analysis takes it, with the loop as it stands.
  TLoopModel PlantModel(double deadTime) {
    TOperatingPoint point;
    // Holds only while a test leaves the plant's definition at its default.
    point.Plant = DefaultPlant;
    // Read at the time of the call. The model depends on level and openings, so it matches the
    // panel's only if the loop has not moved on since the panel took its own.
    const TTank::TState state = form.Loop().Process().Tank;
    point.Level = state.PercLoad;
    point.Openings = state.Openings;
    point.DeadTime = deadTime;
    const TLoopModelResult result = PlantLoopModel(point);
    EXPECT_EQ(result.Fault, TLoopModelFault::None);
    return result.Model;
  }
};

TEST_F(LoopAnalysisTest, OpensWithF6AndFromTheGraphsMenu) {
  ASSERT_TRUE(Panel().isHidden());
  ASSERT_NE(form.LoopAnalysisAction, nullptr);
  EXPECT_EQ(form.LoopAnalysisAction->shortcut(), QKeySequence(Qt::Key_F6));
  EXPECT_TRUE(form.GraphMenu->actions().contains(form.LoopAnalysisAction));
  EXPECT_EQ(form.LoopAnalysisAction->text(), QStringLiteral("Análisis del lazo"));
  // The key works from the other tool windows too.
  EXPECT_TRUE(LabPanel(form)->actions().contains(form.LoopAnalysisAction));
  // One action both opens and closes the panel, so each trigger flips it.
  form.LoopAnalysisAction->trigger();
  EXPECT_FALSE(Panel().isHidden());
  EXPECT_EQ(Panel().windowTitle(), QStringLiteral("Análisis del lazo - Vasorel - Tanque"));
  form.LoopAnalysisAction->trigger();
  EXPECT_TRUE(Panel().isHidden());
}

TEST_F(LoopAnalysisTest, ThePlantsFiguresWithTheZieglerNicholsPidAreTheAnalysisOwn) {
  form.Loop().SetTransportDelay(1);
  Tune(ZieglerNicholsPid);
  form.LoopAnalysisAction->trigger();
  ASSERT_EQ(Panel().Source(), TLoopModelSource::Plant);
  ASSERT_TRUE(Panel().Model());
  // The loop has not been started, so the operating point is still the one the panel used.
  const TLoopModel model = PlantModel(1);
  EXPECT_TRUE(SameLoopModel(*Panel().Model(), model));
  const TLoopController controller = LoopController(form.Loop().AppliedTuning(), 0);
  EXPECT_EQ(Panel().Controller().Kp, controller.Kp);
  EXPECT_EQ(Panel().Controller().Ki, controller.Ki);
  EXPECT_EQ(Panel().Controller().Kd, controller.Kd);
  const TLoopFigures expected = AnalyseLoop(model, controller, true);
  const TLoopFigures& shown = Panel().Figures();
  ASSERT_EQ(shown.Status, TLoopStatus::Stable);
  // Each figure is optional and is dereferenced below, so a missing one has to end the test here.
  ASSERT_TRUE(expected.GainMargin && expected.PhaseMargin && expected.DelayMargin && expected.Ms);
  EXPECT_DOUBLE_EQ(*shown.GainMargin, *expected.GainMargin);
  EXPECT_DOUBLE_EQ(*shown.PhaseMargin, *expected.PhaseMargin);
  EXPECT_DOUBLE_EQ(*shown.Ms, *expected.Ms);
  // The labels say those numbers.
  EXPECT_TRUE(LoopGainMarginLabel(Panel())->text().contains(FmtFloat2(*expected.GainMargin)))
      << LoopGainMarginLabel(Panel())->text().toStdString();
  EXPECT_TRUE(LoopPhaseMarginLabel(Panel())->text().contains(FmtFloat1(*expected.PhaseMargin) + u'°'));
  EXPECT_TRUE(LoopDelayMarginLabel(Panel())->text().contains(FmtFloat2(*expected.DelayMargin) + QStringLiteral(" s")));
  EXPECT_TRUE(LoopMsLabel(Panel())->text().endsWith(FmtFloat2(*expected.Ms)));
  // The figures the guide quotes for this tuning on the default plant.
  EXPECT_NEAR(*shown.GainMargin, 1.74, 0.01);
  EXPECT_NEAR(*shown.PhaseMargin, 27.2, 0.1);
  EXPECT_NEAR(*shown.Ms, 2.44, 0.01);
  // Delay margin is phase margin in radians over the crossover frequency: 27.2° is 0.475 rad, and
  // 0.51 s then puts the crossover near 0.93 rad/s.
  EXPECT_NEAR(*shown.DelayMargin, 0.51, 0.01);
  EXPECT_TRUE(LoopPlantRadio(Panel())->isChecked());
  EXPECT_TRUE(LoopIntegratorRadio(Panel())->isChecked());

  // SIMC's PI for θ = 1 s, shown again on the panel's next showing.
  Tune({3.236, 12360, 0});
  // The panel is open, so the first trigger hides it and the second shows it again with the new
  // tuning.
  form.LoopAnalysisAction->trigger();
  form.LoopAnalysisAction->trigger();
  const TLoopFigures& simc = Panel().Figures();
  ASSERT_TRUE(simc.GainMargin && simc.PhaseMargin && simc.Ms);
  EXPECT_NEAR(*simc.GainMargin, 4.28, 0.01);
  EXPECT_NEAR(*simc.PhaseMargin, 55.4, 0.1);
  EXPECT_NEAR(*simc.Ms, 1.43, 0.01);
  // A missing margin becomes 0 and fails the comparison, with no need for the check above to
  // include it.
  EXPECT_NEAR(simc.DelayMargin.value_or(0), 2.90, 0.01);

  // Ziegler-Nichols stands half a second more of dead time, not a whole one.
  Tune(ZieglerNicholsPid);
  form.Loop().SetTransportDelay(2);
  form.LoopAnalysisAction->trigger();
  form.LoopAnalysisAction->trigger();
  EXPECT_EQ(Panel().Figures().Status, TLoopStatus::Unstable);
}

TEST_F(LoopAnalysisTest, RefreshesThatChangeNothingRecomputeNothingAndATuningChangeDoes) {
  Move(DischargeTrack(form), 140);
  form.LoopAnalysisAction->trigger();
  Start();
  Seconds(2);
  // Taken after two seconds of running, so that analyses made on opening or soon after do not
  // count; from here on nothing changes until the tuning does.
  const int count = Panel().AnalysisCount();
  EXPECT_GE(count, 1);
  Seconds(2);
  EXPECT_EQ(Panel().AnalysisCount(), count);
  Tune(ZieglerNicholsPid);
  Seconds(0.1);
  // Exactly one more: a change is analysed once and not again at later refreshes.
  EXPECT_EQ(Panel().AnalysisCount(), count + 1);
  EXPECT_DOUBLE_EQ(Panel().Controller().Kp, ZieglerNicholsPid.Kp);
  // The dead time changes the model.
  form.Loop().SetTransportDelay(2);
  Seconds(0.1);
  EXPECT_EQ(Panel().AnalysisCount(), count + 2);
  EXPECT_DOUBLE_EQ(Panel().Model()->Theta, 2);
  Stop();
}

TEST_F(LoopAnalysisTest, AnUnstableTuningIsSaidSoWithoutMargins) {
  form.Loop().SetTransportDelay(2);
  Tune({40, 500, 0});
  form.LoopAnalysisAction->trigger();
  EXPECT_EQ(Panel().Figures().Status, TLoopStatus::Unstable);
  EXPECT_FALSE(LoopStatusLabel(Panel())->text().isEmpty());
  // The dash takes the number's place, so no margin can be read off an unstable loop.
  EXPECT_TRUE(LoopGainMarginLabel(Panel())->text().endsWith(QStringLiteral("—")));
  EXPECT_TRUE(LoopPhaseMarginLabel(Panel())->text().endsWith(QStringLiteral("—")));
}

// One refused entry. The fields are texts as typed, and FirstOrder selects the model kind that
// also uses Tau. Name becomes part of the test's name, where GoogleTest accepts only letters,
// digits and underscores.
struct TBadManual {
  const char* Name;
  bool FirstOrder;
  const char *Gain, *Tau, *Theta, *Tv;
};

class LoopManualTest : public LoopAnalysisTest, public ::testing::WithParamInterface<TBadManual> {};

TEST_P(LoopManualTest, BadTextIsRefusedWithABoxAndChangesNothing) {
  const TBadManual c = GetParam();
  form.LoopAnalysisAction->trigger();
  // A good manual model first, so there is something to keep.
  LoopGainEdit(Panel())->setText(QStringLiteral("0,02"));
  LoopThetaEdit(Panel())->setText(QStringLiteral("1.5"));
  LoopTvEdit(Panel())->setText(QStringLiteral("0"));
  LoopManualApplyBt(Panel())->click();
  ASSERT_EQ(Panel().Source(), TLoopModelSource::Manual);
  // A copy, so that it keeps the old values if the panel replaces its model.
  const TLoopModel kept = *Panel().Model();
  EXPECT_DOUBLE_EQ(kept.Gain, 0.02);
  EXPECT_DOUBLE_EQ(kept.Theta, 1.5);
  const int count = Panel().AnalysisCount();

  // Changing the kind must not touch the model in use either; the kind and the counter are
  // compared after the refusal.
  if (c.FirstOrder) LoopFirstOrderRadio(Panel())->click();
  LoopGainEdit(Panel())->setText(QString::fromUtf8(c.Gain));
  LoopTauEdit(Panel())->setText(QString::fromUtf8(c.Tau));
  LoopThetaEdit(Panel())->setText(QString::fromUtf8(c.Theta));
  LoopTvEdit(Panel())->setText(QString::fromUtf8(c.Tv));
  TErrorBoxRecorder boxes;
  LoopManualApplyBt(Panel())->click();
  ASSERT_EQ(boxes.Messages.size(), 1);
  EXPECT_FALSE(boxes.Messages[0].isEmpty());
  EXPECT_EQ(Panel().Source(), TLoopModelSource::Manual);
  EXPECT_EQ(Panel().Model()->Kind, kept.Kind);
  EXPECT_DOUBLE_EQ(Panel().Model()->Gain, kept.Gain);
  EXPECT_DOUBLE_EQ(Panel().Model()->Theta, kept.Theta);
  EXPECT_EQ(Panel().AnalysisCount(), count);
}

// The cases cover text that is no number, such as "1,2,3", an empty field, and numbers out of
// range: "1e6" can be read but is too long for Tv.
INSTANTIATE_TEST_SUITE_P(Fields, LoopManualTest,
                         ::testing::Values(TBadManual{"GainNotANumber", false, "abc", "", "1", "0"},
                                           TBadManual{"GainZero", false, "0", "", "1", "0"},
                                           TBadManual{"GainNegative", false, "-0,01", "", "1", "0"},
                                           TBadManual{"ThetaEmpty", false, "0,01", "", "", "0"},
                                           TBadManual{"ThetaNegative", false, "0,01", "", "-1", "0"},
                                           TBadManual{"TvTooLong", false, "0,01", "", "1", "1e6"},
                                           TBadManual{"TauZero", true, "1", "0", "1", "0"},
                                           TBadManual{"TauNotANumber", true, "1", "1,2,3", "1", "0"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LoopAnalysisTest, ManualWithoutAModelRefusesBadFieldsAndKeepsThePlant) {
  form.LoopAnalysisAction->trigger();
  LoopGainEdit(Panel())->setText(QStringLiteral("x"));
  TErrorBoxRecorder boxes;
  LoopManualRadio(Panel())->click();
  EXPECT_EQ(boxes.Messages.size(), 1);
  EXPECT_EQ(Panel().Source(), TLoopModelSource::Plant);
  // The click has already checked the manual button by the time the fields are refused, so the
  // panel has to move the mark back.
  EXPECT_TRUE(LoopPlantRadio(Panel())->isChecked());
  EXPECT_FALSE(LoopManualRadio(Panel())->isChecked());
}

TEST_F(LoopAnalysisTest, TheCopiedFiguresAreTheHeaderAndTheLineWithTheLocalesMark) {
  form.Loop().SetTransportDelay(1);
  Tune(ZieglerNicholsPid);
  form.LoopAnalysisAction->trigger();
  const TLoopModel model = *Panel().Model();
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Spanish, QLocale::Spain)}) {
    // Must precede the copy, which takes its decimal mark from the default locale.
    QLocale::setDefault(locale);
    const std::string mark = locale.decimalPoint().toStdString();
    LoopCopyBt(Panel())->click();
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
    // The split keeps empty parts, so a newline at the end would give a third element and fail.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString::fromUtf8(LoopFiguresHeader().data(), LoopFiguresHeader().size()));
    const std::string line = LoopFiguresLine(model, Panel().Controller(), Panel().Figures(), mark);
    EXPECT_EQ(lines[1], QString::fromStdString(line));
    const QStringList fields = lines[1].split(u'\t');
    ASSERT_EQ(fields.size(), lines[0].split(u'\t').size());
    // Kp 9.408 in the locale's mark; no field of the other mark.
    EXPECT_EQ(fields[6], QString::fromStdString("9" + mark + "408"));
    EXPECT_FALSE(lines[1].contains(mark == "." ? u',' : u'.'));
    // The bandwidth the panel shows is the last column.
    const QLabel* bandwidth = Panel().findChild<QLabel*>(QStringLiteral("LoopBandwidthLabel"));
    ASSERT_NE(bandwidth, nullptr);
    // The number is the fourth word of the label's text, between its caption and its unit.
    const QString shown = bandwidth->text().section(u' ', 3, 3);
    ASSERT_FALSE(shown.isEmpty()) << bandwidth->text().toStdString();
    const auto number = [](QString text) { return text.replace(u',', u'.').toDouble(); };
    // Half a percent is allowed because both numbers were rounded for display, each in its own
    // way.
    EXPECT_NEAR(number(fields.back()), number(shown), 0.005 * number(shown));
  }
}

TEST_F(LoopAnalysisTest, ThePredictionFollowsTheMeasuredSetpointStep) {
  // Constant discharge against V2 at 30 %, the default tuning, 1 s of dead time.
  form.Loop().SetTransportDelay(1);
  Tune(ZieglerNicholsPid);
  Move(DischargeTrack(form), 140);
  // Level and setpoint both start at 50 %, so the loop has little to correct before the step.
  FillTank(form.Loop(), 50);
  Setpoint(50);
  Automatic();
  form.LoopAnalysisAction->trigger();
  Start();
  Seconds(60);
  // After a minute without a setpoint change there is still nothing to predict; the step to 55 %
  // is what brings the prediction.
  EXPECT_TRUE(Panel().Predicted().empty());
  Setpoint(55);
  Seconds(40);
  const std::vector<TResponsePoint> predicted = Panel().Predicted();
  ASSERT_GT(predicted.size(), 100u);
  // The peak of the prediction against the peak the evaluation measured.
  const std::vector<TEvent>& events = form.EvaluationEvents();
  ASSERT_FALSE(events.empty());
  // The latest event, which the next check requires to be the setpoint step.
  const TEvent& step = events.back();
  ASSERT_EQ(step.Kind, TEventKind::Setpoint);
  ASSERT_TRUE(step.Figures.Overshoot);
  double peak = 0;
  for (const TResponsePoint& p : predicted) peak = std::max(peak, p.Level);
  // Overshoot as a percentage of the 5-point step: a peak of 56.5 would be 1.5 / 5 = 30 %. The
  // tolerance of 1 therefore means 0.05 points of level.
  const double predictedOvershoot = (peak - 55) / 5 * 100;
  EXPECT_NEAR(predictedOvershoot, *step.Figures.Overshoot, 1);
  Stop();
}

}  // namespace
}  // namespace vasorel::test
