#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/labpanel.h"
#include "console/mainform.h"
#include "console/support.h"
#include "filltank.h"
#include "model/plant.h"
#include "runfixture.h"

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
  void Fill(double level) { FillTank(*form.Loop().TankTh, level); }

  TLabPanel& Lab() { return *form.LabPanel; }
};

TEST_F(LabTest, OpensWithF3AndFromTheGraphsMenuAndItsKeysReachItsControls) {
  ASSERT_TRUE(Lab().isHidden());
  QTest::keyClick(&form, Qt::Key_F3);
  EXPECT_FALSE(Lab().isHidden());
  form.LabAction->trigger();
  EXPECT_TRUE(Lab().isHidden());
  form.LabAction->trigger();
  ASSERT_FALSE(Lab().isHidden());
  EXPECT_TRUE(form.GraphMenu->actions().contains(form.LabAction));

  QTest::keyClick(&form, Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(form.focusWidget(), Lab().LabDelayEdit);
  // Without a run the tests refuse to start, each saying what they need.
  // A mnemonic clicks its button after a short animation.
  TErrorBoxRecorder box;
  QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier);
  QTest::qWait(200);
  QTest::keyClick(&form, Qt::Key_E, Qt::AltModifier);
  QTest::qWait(200);
  ASSERT_EQ(box.Messages.size(), 2);
  EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("automático"))) << box.Messages[0].toStdString();
  EXPECT_TRUE(box.Messages[1].contains(QStringLiteral("manual"))) << box.Messages[1].toStdString();
  // Alt+1 uses the first row: the initial tuning.
  SetGains(1, 0, 0);
  QTest::keyClick(&form, Qt::Key_1, Qt::AltModifier);
  QTest::qWait(200);
  EXPECT_EQ(form.Loop().Tuning().Kp, 40);
  EXPECT_EQ(form.Loop().Ki, 8);
  for (const TLabPanel::TRuleRow& row : Lab().LabRules) EXPECT_FALSE(row.Use->toolTip().isEmpty());
  EXPECT_FALSE(Lab().LabRelayBt->toolTip().isEmpty());
  EXPECT_FALSE(Lab().LabStepBt->toolTip().isEmpty());
}

TEST_F(LabTest, TheDeadTimeFieldAppliesOnEnterAndRefusesBadTextChangingNothing) {
  form.LabShowClick();
  Lab().LabDelayEdit->setFocus();
  Lab().LabDelayEdit->setText(QStringLiteral("1,5"));
  QTest::keyClick(Lab().LabDelayEdit, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(form.Loop().TransportDelay(), 1.5);
  EXPECT_EQ(Lab().LabDelayEdit->text(), QStringLiteral("1.5"));

  struct Case {
    const char* typed;
    const char* message;
  };
  for (const Case c : {Case{"abc", "'abc' is not a valid floating point value."},
                       Case{"11", "El retardo θ debe estar entre 0 y 10 s."},
                       Case{"-0.5", "El retardo θ debe estar entre 0 y 10 s."}}) {
    TErrorBoxRecorder box;
    Lab().LabDelayEdit->setFocus();
    Lab().LabDelayEdit->setText(QString::fromUtf8(c.typed));
    form.StartPanel->setFocus();  // leaving the field applies it too
    EXPECT_EQ(box.Messages, QStringList{QString::fromUtf8(c.message)});
    EXPECT_DOUBLE_EQ(form.Loop().TransportDelay(), 1.5);
    EXPECT_EQ(Lab().LabDelayEdit->text(), QStringLiteral("1.5"));
  }
}

// The relay test on the tank with a transmitter one second late; Ku and Pu computed again from the
// run's own sample log (25 samples a second, tenths of a percent) must agree.
TEST_F(LabTest, ARelayTestFindsKuAndPuThatTheRunsOwnLogConfirms) {
  form.LabShowClick();
  Lab().LabDelayEdit->setText(QStringLiteral("1"));
  form.LabDelayEditExit();
  Fill(50);
  Move(form.DischargeTrack, 140);  // V2 30 %: the load
  Move(form.SPTrack, 100);         // setpoint 50 %
  form.Loop().SetpointTh->SetK(1);
  SetGains(5, 0.25, 0);  // a calm loop to start from
  form.AutoBt->setChecked(true);
  form.AutoBtClick();
  form.SaveBt->setChecked(true);
  Start();
  Seconds(30);

  Lab().LabRelayHEdit->setText(QStringLiteral("0.1"));
  Lab().LabRelayBt->click();
  EXPECT_EQ(Lab().LabRelayBt->text(), QStringLiteral("Detener &relé"));
  double waited = 0;
  while (Lab().LabRelayBt->text() != QStringLiteral("&Relé") && waited < 130) {
    Seconds(0.04);
    waited += 0.04;
  }
  ASSERT_LT(waited, 120) << Lab().LabRelayStatus->text().toStdString();
  EXPECT_TRUE(Lab().LabRelayStatus->text().contains(QStringLiteral("tres ciclos")));
  EXPECT_FALSE(form.ZnPanel->isHidden());
  const double ku = form.ZnKuEdit->text().toDouble();
  const double puMs = form.ZnPuEdit->text().toDouble();
  EXPECT_EQ(form.ZnKuEdit->text(), QString::number(ku, 'f', 2));
  EXPECT_EQ(form.ZnPuEdit->text(), QString::number(static_cast<int>(puMs)));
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
  ASSERT_GE(rises.size(), 4u);
  const std::size_t last = rises.back();
  const std::size_t first = rises[rises.size() - 4];
  const double logPu = static_cast<double>(last - first) * 0.04 / 3;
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
  EXPECT_TRUE(Lab().LabRules[2].Use->isEnabled());
  EXPECT_TRUE(Lab().LabRules[4].Use->isEnabled());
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
  form.TkGravityDischRadio->setChecked(c.Gravity);
  form.TkApplyBtClick();
  Fill(30);
  Move(form.ChargeTrack, c.Inlet);
  Move(form.DischargeTrack, c.Outlet);
  form.LabShowClick();
  Start();
  Seconds(c.Gravity ? 150 : 3);  // gravity: to its own balance
  const int before = form.ChargeTrack->value();
  Lab().LabStepBt->click();
  Seconds(7);
  // Moved by 10 %: thumb, label and valve agree.
  EXPECT_EQ(form.ChargeTrack->value(), before - 20);
  EXPECT_EQ(form.ChargeLabel->text(), FmtFloat1((200 - before + 20) / 2.0) + u'%');
  Seconds(60);
  EXPECT_EQ(Lab().LabStepBt->text(), QStringLiteral("&Escalón"));
  EXPECT_EQ(form.ChargeTrack->value(), before);
  EXPECT_EQ(form.ChargeLabel->text(), FmtFloat1((200 - before) / 2.0) + u'%');
  EXPECT_TRUE(Lab().LabStepModel->text().startsWith(QString::fromUtf8(c.Kind)))
      << Lab().LabStepModel->text().toStdString();
  EXPECT_TRUE(Lab().LabStepKind->text().contains(c.Gravity ? QStringLiteral("gravedad") : QStringLiteral("constante")));
  // SIMC and IMC now have a model; "Utilizar" reaches the controller through the tuning panel.
  TLabPanel::TRuleRow& simc = Lab().LabRules[5];
  ASSERT_TRUE(simc.Use->isEnabled());
  simc.Use->click();
  const TTuning applied = form.Loop().Tuning();
  EXPECT_EQ(FmtFloat5(applied.Kp), simc.Kp->text());
  EXPECT_EQ(QString::number(applied.TI), simc.Ti->text());
  EXPECT_EQ(form.TIValEdit->text(), simc.Ti->text());
  EXPECT_TRUE(form.AutoKCheck->isChecked());
  EXPECT_FALSE(form.SetTuningBt->isEnabled());
  Stop();
}

INSTANTIATE_TEST_SUITE_P(Discharge, LabStepTest,
                         ::testing::Values(TStepCase{"Constant", false, 140, 140, "Integrador"},
                                           TStepCase{"Gravity", true, 60, 0, "Primer orden"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LabTest, SwitchingToAutomaticCancelsAStepTest) {
  Fill(30);
  Move(form.ChargeTrack, 140);
  Move(form.DischargeTrack, 140);
  form.LabShowClick();
  Start();
  Seconds(3);
  Lab().LabStepBt->click();
  Seconds(7);
  ASSERT_EQ(form.ChargeTrack->value(), 120);
  form.AutoBt->setChecked(true);
  form.AutoBtClick();
  Seconds(0.04);
  EXPECT_TRUE(Lab().LabStepStatus->text().contains(QStringLiteral("automático")));
  EXPECT_EQ(Lab().LabStepBt->text(), QStringLiteral("&Escalón"));
  Stop();
}

}  // namespace
}  // namespace vasorel::test
