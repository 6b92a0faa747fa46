#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/loopanalysis.h"
#include "console/panels/labpanel.h"
#include "console/support.h"
#include "console/window/mainform.h"
#include "model/plant.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"
#include "support/testloops.h"

namespace vasorel::test {
namespace {

class LabTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    QLocale::setDefault(QLocale::c());
    form.activateWindow();
    QApplication::setActiveWindow(&form);
  }

  // Fills the idle tank to `level` % straight away.
  void Fill(double level) { FillTank(form.Loop(), level); }

  TLabPanel& Lab() { return *LabPanel(form); }

  // The text of a rule table's cell: row i, column 0 (name) to 6 (Ms), by where it lies.
  QString RuleCell(std::size_t row, int column) {
    static constexpr int Lefts[] = {10, 150, 212, 284, 346, 398, 450};
    const QPoint at(Lefts[column], 425 + static_cast<int>(row) * 20 + 3);
    for (QLabel* label : Lab().findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      if (label->pos() == at) return label->text();
    }
    ADD_FAILURE() << "no cell at " << row << ", " << column;
    return QString();
  }
};

TEST_F(LabTest, OpensWithF3AndFromTheGraphsMenuAndItsKeysReachItsControls) {
  ASSERT_TRUE(Lab().isHidden());
  QTest::keyClick(&form, Qt::Key_F3);
  EXPECT_FALSE(Lab().isHidden());
  // A window of its own beside the console, where the console's keys work too.
  EXPECT_TRUE(Lab().isWindow());
  EXPECT_EQ(Lab().windowTitle(), QStringLiteral("Laboratorio de sintonía - Vasorel - Tanque"));
  QApplication::setActiveWindow(&Lab());
  QTest::keyClick(&Lab(), Qt::Key_F3);
  EXPECT_TRUE(Lab().isHidden());
  form.LabAction->trigger();
  ASSERT_FALSE(Lab().isHidden());
  EXPECT_TRUE(form.GraphMenu->actions().contains(form.LabAction));

  QApplication::setActiveWindow(&Lab());
  QTest::keyClick(&Lab(), Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(Lab().focusWidget(), LabDelayEdit(Lab()));
  // Without a run the tests refuse to start, each saying what they need.
  // A mnemonic clicks its button after a short animation.
  TErrorBoxRecorder box;
  QTest::keyClick(&Lab(), Qt::Key_R, Qt::AltModifier);
  QTest::qWait(200);
  QTest::keyClick(&Lab(), Qt::Key_E, Qt::AltModifier);
  QTest::qWait(200);
  ASSERT_EQ(box.Messages.size(), 2);
  EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("automático"))) << box.Messages[0].toStdString();
  EXPECT_TRUE(box.Messages[1].contains(QStringLiteral("manual"))) << box.Messages[1].toStdString();
  // Alt+1 uses the first row: the initial tuning.
  SetGains(1, 0, 0);
  QTest::keyClick(&Lab(), Qt::Key_1, Qt::AltModifier);
  QTest::qWait(200);
  EXPECT_EQ(form.Loop().Tuning().Kp, 40);
  EXPECT_EQ(form.Loop().Controller().Ki, 8);
  for (int row = 0; row < static_cast<int>(TuningRuleCount); ++row)
    EXPECT_FALSE(LabUseBt(Lab(), row)->toolTip().isEmpty());
  EXPECT_FALSE(LabRelayBt(Lab())->toolTip().isEmpty());
  EXPECT_FALSE(LabStepBt(Lab())->toolTip().isEmpty());
}

TEST_F(LabTest, TheDeadTimeFieldAppliesOnEnterAndRefusesBadTextChangingNothing) {
  form.LabAction->trigger();
  LabDelayEdit(Lab())->setFocus();
  LabDelayEdit(Lab())->setText(QStringLiteral("1,5"));
  QTest::keyClick(LabDelayEdit(Lab()), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(form.Loop().TransportDelay(), 1.5);
  EXPECT_EQ(LabDelayEdit(Lab())->text(), QStringLiteral("1.5"));

  struct Case {
    const char* typed;
    const char* message;
  };
  for (const Case c : {Case{"abc", "'abc' is not a valid floating point value."},
                       Case{"11", "El retardo θ debe estar entre 0 y 10 s."},
                       Case{"-0.5", "El retardo θ debe estar entre 0 y 10 s."}}) {
    TErrorBoxRecorder box;
    QApplication::setActiveWindow(&Lab());
    LabDelayEdit(Lab())->setFocus();
    LabDelayEdit(Lab())->setText(QString::fromUtf8(c.typed));
    LabRelayDEdit(Lab())->setFocus();  // leaving the field applies it too
    EXPECT_EQ(box.Messages, QStringList{QString::fromUtf8(c.message)});
    EXPECT_DOUBLE_EQ(form.Loop().TransportDelay(), 1.5);
    EXPECT_EQ(LabDelayEdit(Lab())->text(), QStringLiteral("1.5"));
  }
}

// The relay test on the tank with a transmitter one second late; Ku and Pu computed again from the
// run's own sample log (25 samples a second, tenths of a percent) must agree.
// A relay test drives the valve itself: the open event's figures freeze where it began and the test
// opens no event of its own, also when the PID takes over again.
TEST_F(LabTest, ARelayTestClosesTheOpenEventAndOpensNone) {
  Fill(50);
  Move(DischargeTrack(form), 140);
  Move(SPTrack(form), 100);
  form.Loop().SetSetpointLag(1);
  SetGains(5, 0.25, 0);
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Start();
  Seconds(20);
  Move(SPTrack(form), 104);  // 52 %: an event
  Seconds(2);
  ASSERT_FALSE(form.EvaluationEvents().empty());
  ASSERT_TRUE(form.EvaluationEvents().back().Open);
  const std::size_t events = form.EvaluationEvents().size();

  form.LabAction->trigger();
  LabRelayHEdit(Lab())->setText(QStringLiteral("0.1"));
  LabRelayBt(Lab())->click();
  Seconds(0.2);
  ASSERT_TRUE(form.Loop().RelayStatus().Active);
  const TEvent frozen = form.EvaluationEvents().back();
  EXPECT_FALSE(frozen.Open);
  double waited = 0;
  while (LabRelayBt(Lab())->text() != QStringLiteral("&Relé") && waited < 130) {
    Seconds(0.04);
    waited += 0.04;
  }
  ASSERT_LT(waited, 120);
  Seconds(5);  // the PID again
  ASSERT_EQ(form.EvaluationEvents().size(), events);
  EXPECT_EQ(form.EvaluationEvents().back().Figures, frozen.Figures);
  EXPECT_EQ(form.EvaluationEvents().back().Duration, frozen.Duration);
  Stop();
}

TEST_F(LabTest, ARelayTestFindsKuAndPuThatTheRunsOwnLogConfirms) {
  form.LabAction->trigger();
  LabDelayEdit(Lab())->setText(QStringLiteral("1"));
  LabPanel(form)->LabDelayEditExit();
  Fill(50);
  Move(DischargeTrack(form), 140);  // V2 30 %: the load
  Move(SPTrack(form), 100);         // setpoint 50 %
  form.Loop().SetSetpointLag(1);
  SetGains(5, 0.25, 0);  // a calm loop to start from
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  SaveBt(form)->setChecked(true);
  Start();
  Seconds(30);

  LabRelayHEdit(Lab())->setText(QStringLiteral("0.1"));
  LabRelayBt(Lab())->click();
  EXPECT_EQ(LabRelayBt(Lab())->text(), QStringLiteral("Detener &relé"));
  double waited = 0;
  while (LabRelayBt(Lab())->text() != QStringLiteral("&Relé") && waited < 130) {
    Seconds(0.04);
    waited += 0.04;
  }
  ASSERT_LT(waited, 120) << LabRelayStatus(Lab())->text().toStdString();
  EXPECT_TRUE(LabRelayStatus(Lab())->text().contains(QStringLiteral("tres ciclos")));
  EXPECT_FALSE(ZnPanel(form)->isHidden());
  const double ku = ZnKuEdit(form)->text().toDouble();
  const double puMs = ZnPuEdit(form)->text().toDouble();
  EXPECT_EQ(ZnKuEdit(form)->text(), QString::number(ku, 'f', 2));
  EXPECT_EQ(ZnPuEdit(form)->text(), QString::number(static_cast<int>(puMs)));
  Seconds(2);  // the PID again
  Stop();

  // From the log: the relay's output has two values, u0 ± 10; a jump up is a switch to its high state.
  struct TRecord {
    double Level, Output;
  };
  std::vector<TRecord> records;
  for (const QString& line : LogLines(scratch.path())) {
    const QStringList fields = line.split(u';');
    records.push_back({fields[3].toDouble(), fields[4].toDouble()});
  }
  std::vector<std::size_t> rises;
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].Output - records[i - 1].Output > 15) rises.push_back(i);
  }
  // The relay ends on the step after the switch that completes its third agreeing cycle, too soon
  // for a refresh to log: the log shows the switches that open the last two cycles and close the
  // second (the run's start is the first jump).
  ASSERT_GE(rises.size(), 4u);
  const std::size_t last = rises.back();
  const std::size_t first = rises[rises.size() - 3];
  const double logPu = static_cast<double>(last - first) * 0.04 / 2;
  double high = -1e9;
  double low = 1e9;
  for (std::size_t i = first; i < last; ++i) {
    high = std::max(high, records[i].Level);
    low = std::min(low, records[i].Level);
  }
  const double logKu = 4 * 10 / (M_PI * (high - low) / 2);
  EXPECT_NEAR(puMs / 1000, logPu, 0.08);
  EXPECT_NEAR(ku, logKu, 0.08 * logKu);
  // An integrator with one second of dead time: the textbook's ultimate point is 16 and 4 s.
  EXPECT_GT(ku, 9);
  EXPECT_LT(ku, 16);
  EXPECT_GT(puMs, 4000);
  EXPECT_LT(puMs, 6000);
  // The rule table now has its relay rows.
  EXPECT_TRUE(LabUseBt(Lab(), 2)->isEnabled());
  EXPECT_TRUE(LabUseBt(Lab(), 4)->isEnabled());

  // The calculator's Ziegler-Nichols PID reaches the controller as the very numbers of the
  // table's row: the relay's Ku and Pu were handed over as doubles, not read back from their text.
  ZnPidRadio(form)->setChecked(true);
  ZnUseCheck(form)->setChecked(true);
  ZnCalculateBt(form)->click();
  const TTuning zn = Lab().Rows()[static_cast<std::size_t>(TTuningRule::ZieglerNicholsPID)].Tuning;
  const TTuning applied = form.Loop().Tuning();
  EXPECT_EQ(applied.Kp, zn.Kp);
  EXPECT_EQ(applied.TI, zn.TI);
  EXPECT_EQ(applied.TD, zn.TD);
}

struct TStepCase {
  const char* Name;
  bool Gravity;
  int Inlet, Outlet;  // slider positions: 200 - 2 × opening
  const char* Kind;
};

class LabStepTest : public LabTest, public ::testing::WithParamInterface<TStepCase> {};

TEST_P(LabStepTest, AStepTestMovesTheValveThroughItsSliderFitsAModelAndFillsTheTable) {
  const TStepCase c = GetParam();
  TkGravityDischRadio(form)->setChecked(c.Gravity);
  TkPanel(form)->TkApplyBtClick();
  Fill(30);
  Move(ChargeTrack(form), c.Inlet);
  Move(DischargeTrack(form), c.Outlet);
  form.LabAction->trigger();
  Start();
  Seconds(c.Gravity ? 150 : 3);  // gravity: to its own balance
  const int before = ChargeTrack(form)->value();
  // Without a model the rule table has no margins.
  for (std::size_t i = 0; i < TuningRuleCount; ++i) {
    EXPECT_TRUE(RuleCell(i, 4).isEmpty() && RuleCell(i, 5).isEmpty() && RuleCell(i, 6).isEmpty()) << i;
  }
  LabStepBt(Lab())->click();
  Seconds(7);
  // Moved by 10 %: thumb, label and valve agree.
  EXPECT_EQ(ChargeTrack(form)->value(), before - 20);
  EXPECT_EQ(ChargeLabel(form)->text(), FmtFloat1((200 - before + 20) / 2.0) + u'%');
  Seconds(60);
  EXPECT_EQ(LabStepBt(Lab())->text(), QStringLiteral("&Escalón"));
  EXPECT_EQ(ChargeTrack(form)->value(), before);
  EXPECT_EQ(ChargeLabel(form)->text(), FmtFloat1((200 - before) / 2.0) + u'%');
  EXPECT_TRUE(LabStepModel(Lab())->text().startsWith(QString::fromUtf8(c.Kind)))
      << LabStepModel(Lab())->text().toStdString();
  EXPECT_TRUE(
      LabStepKind(Lab())->text().contains(c.Gravity ? QStringLiteral("gravedad") : QStringLiteral("constante")));
  // SIMC and IMC now have a model; their margins are the analysis's on the fitted model.
  ASSERT_TRUE(Lab().Model());
  const std::array<TTuningRow, TuningRuleCount> rows = Lab().Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].Available()) {
      EXPECT_TRUE(RuleCell(i, 4).isEmpty()) << i;
      continue;
    }
    const TLoopFigures figures = TuningFigures(rows[i].Tuning, *Lab().Model());
    ASSERT_EQ(figures.Status, TLoopStatus::Stable) << i;
    EXPECT_EQ(RuleCell(i, 4), figures.GainMargin ? FmtFloat2(*figures.GainMargin) : QStringLiteral("∞")) << i;
    EXPECT_EQ(RuleCell(i, 5), figures.PhaseMargin ? FmtFloat1(*figures.PhaseMargin) : QStringLiteral("∞")) << i;
    EXPECT_EQ(RuleCell(i, 6), FmtFloat2(figures.Ms.value_or(0))) << i;
  }
  // "Utilizar" reaches the controller through the tuning panel.
  const TTuningRow simc = Lab().Rows()[5];
  ASSERT_TRUE(LabUseBt(Lab(), 5)->isEnabled());
  LabUseBt(Lab(), 5)->click();
  // The row's numbers reach the controller as they are, not read back from a text.
  const TTuning applied = form.Loop().Tuning();
  EXPECT_EQ(applied.Kp, simc.Tuning.Kp);
  EXPECT_EQ(applied.TI, simc.Tuning.TI);
  EXPECT_EQ(TIValEdit(form)->text(), QString::number(simc.Tuning.TI));
  EXPECT_TRUE(AutoKCheck(form)->isChecked());
  EXPECT_FALSE(SetTuningBt(form)->isEnabled());
  Stop();
}

INSTANTIATE_TEST_SUITE_P(Discharge, LabStepTest,
                         ::testing::Values(TStepCase{"Constant", false, 140, 140, "Integrador"},
                                           TStepCase{"Gravity", true, 60, 0, "Primer orden"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LabTest, SwitchingToAutomaticCancelsAStepTest) {
  Fill(30);
  Move(ChargeTrack(form), 140);
  Move(DischargeTrack(form), 140);
  form.LabAction->trigger();
  Start();
  Seconds(3);
  LabStepBt(Lab())->click();
  Seconds(7);
  ASSERT_EQ(ChargeTrack(form)->value(), 120);
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Seconds(0.04);
  EXPECT_TRUE(LabStepStatus(Lab())->text().contains(QStringLiteral("automático")))
      << LabStepStatus(Lab())->text().toStdString();
  EXPECT_EQ(LabStepBt(Lab())->text(), QStringLiteral("&Escalón"));
  Stop();
}

}  // namespace
}  // namespace vasorel::test

namespace vasorel::test {
namespace {

// What changes under a running test, as the student would make it.
struct TChangeCase {
  const char* Name;
  void (*Change)(TMainForm& form, TLabPanel& lab);
  const char* Told;  // part of the lab's message
};

void NewDeadTime(TMainForm&, TLabPanel& lab) {
  LabDelayEdit(lab)->setText(QStringLiteral("2"));
  lab.LabDelayEditExit();
}
void GravityPlant(TMainForm& form, TLabPanel&) {
  TkGravityDischRadio(form)->setChecked(true);
  TkPanel(form)->TkApplyBtClick();
}
void OtherValve(TMainForm& form, TLabPanel&) { ActDischargeRadio(form)->setChecked(true); }
void SwitchMode(TMainForm& form, TLabPanel&) {
  AutoBt(form)->setChecked(!AutoBt(form)->isChecked());
  form.AutoBtClick();
}

void StickyInlet(TMainForm& form, TLabPanel&) {
  form.ValvesAction->trigger();
  auto* panel = form.findChild<QWidget*>(QStringLiteral("ValvesPanel"));
  panel->findChild<QLineEdit*>(QStringLiteral("ValveSEdit1"))->setText(QStringLiteral("5"));
  panel->findChild<QAbstractButton*>(QStringLiteral("ValvesApplyBt"))->click();
}

class LabChangeTest : public LabTest, public ::testing::WithParamInterface<TChangeCase> {};

TEST_P(LabChangeTest, AChangeUnderARelayTestEndsItAndHandsNothingOn) {
  const TChangeCase c = GetParam();
  form.LabAction->trigger();
  LabDelayEdit(Lab())->setText(QStringLiteral("1"));
  Lab().LabDelayEditExit();
  Fill(50);
  Move(DischargeTrack(form), 140);
  Move(SPTrack(form), 100);
  form.Loop().SetSetpointLag(1);
  SetGains(5, 0.25, 0);
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Start();
  Seconds(30);
  const QString ku = ZnKuEdit(form)->text();
  LabRelayHEdit(Lab())->setText(QStringLiteral("0.1"));
  LabRelayBt(Lab())->click();
  Seconds(8);
  ASSERT_EQ(LabRelayBt(Lab())->text(), QStringLiteral("Detener &relé"));
  c.Change(form, Lab());
  Seconds(0.2);
  EXPECT_EQ(LabRelayBt(Lab())->text(), QStringLiteral("&Relé"));
  EXPECT_TRUE(LabRelayStatus(Lab())->text().contains(QStringLiteral("cancelado")))
      << LabRelayStatus(Lab())->text().toStdString();
  EXPECT_TRUE(LabRelayStatus(Lab())->text().contains(QString::fromUtf8(c.Told)))
      << LabRelayStatus(Lab())->text().toStdString();
  // Neither the calculator nor the rule table got figures of two processes.
  EXPECT_EQ(ZnKuEdit(form)->text(), ku);
  EXPECT_FALSE(LabUseBt(Lab(), 2)->isEnabled());
  Stop();
}

TEST_P(LabChangeTest, AChangeUnderAStepTestEndsItAndReturnsTheValve) {
  const TChangeCase c = GetParam();
  if (std::string(c.Name) == "Mode") GTEST_SKIP() << "told by SwitchingToAutomaticCancelsAStepTest";
  form.LabAction->trigger();
  Fill(30);
  Move(ChargeTrack(form), 140);
  Move(DischargeTrack(form), 140);
  Start();
  Seconds(3);
  LabStepBt(Lab())->click();
  Seconds(7);
  ASSERT_EQ(ChargeTrack(form)->value(), 120);
  c.Change(form, Lab());
  Seconds(0.2);
  EXPECT_EQ(LabStepBt(Lab())->text(), QStringLiteral("&Escalón"));
  EXPECT_TRUE(LabStepStatus(Lab())->text().contains(QString::fromUtf8(c.Told)))
      << LabStepStatus(Lab())->text().toStdString();
  // V1 back where the student had it, whichever valve is driven now.
  EXPECT_EQ(ChargeTrack(form)->value(), 140);
  EXPECT_FALSE(LabUseBt(Lab(), 5)->isEnabled());
  Stop();
}

INSTANTIATE_TEST_SUITE_P(Changes, LabChangeTest,
                         ::testing::Values(TChangeCase{"DeadTime", &NewDeadTime, "retardo"},
                                           TChangeCase{"Plant", &GravityPlant, "descarga"},
                                           TChangeCase{"Valve", &OtherValve, "caudal manipulado"},
                                           TChangeCase{"ValveModel", &StickyInlet, "cambió una válvula"},
                                           TChangeCase{"Mode", &SwitchMode, "manual"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LabTest, ARelayCannotStartWithTheOutputAtItsLimit) {
  form.LabAction->trigger();
  Fill(20);
  // A trickle of an inlet: the level stays far below the setpoint and the output at 100 %.
  ChangePlant(form.Loop(), [](TPlant& plant) { plant.MaxFlow = 0.0001; });
  Move(SPTrack(form), 100);
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Start();
  Seconds(6);
  ASSERT_EQ(form.Loop().Controller().OuVal, 100)
      << form.Loop().Controller().InVal << " " << form.Loop().Controller().SpVal;
  TErrorBoxRecorder box;
  LabRelayHEdit(Lab())->setText(QStringLiteral("0.1"));
  LabRelayBt(Lab())->click();
  ASSERT_EQ(box.Messages.size(), 1);
  EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("100"))) << box.Messages[0].toStdString();
  EXPECT_EQ(LabRelayBt(Lab())->text(), QStringLiteral("&Relé"));
  EXPECT_FALSE(form.Loop().RelayStatus().Active);
  Stop();
}

}  // namespace
}  // namespace vasorel::test
