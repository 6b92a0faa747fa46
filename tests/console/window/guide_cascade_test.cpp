#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <iostream>

#include "analysis/evaluation.h"
#include "console/panels/cascadepanel.h"
#include "console/panels/labpanel.h"
#include "console/support.h"
#include "console/window/mainform.h"
#include "control/flowloop.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

// The guide's seventh exercise, played as it tells it: every figure it quotes is asserted here
// within the rounding the guide uses.
namespace vasorel::test {
namespace {

class GuideCascadeTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    QLocale::setDefault(QLocale::c());
    Activate(form);
  }
  static void Activate(QWidget& window) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
  }

  // The guide's way to set a slider in one change: a click on the value under it, the number, Intro.
  void Type(QWidget& window, TTrackBar* slider, QLabel* value, double amount) {
    Activate(window);
    QTest::mouseClick(value, Qt::LeftButton);
    auto* entry = Control<QLineEdit>(form, (slider->objectName() + QStringLiteral("Entry")).toLatin1().constData());
    ASSERT_TRUE(entry->isVisible()) << slider->objectName().toStdString();
    QTest::keyClicks(entry, QString::number(amount));
    QTest::keyClick(entry, Qt::Key_Return);
    ASSERT_DOUBLE_EQ(slider->Amount(), amount);
    StartPanel(form)->setFocus();
    Activate(form);
  }
  void Pressure(double percent) { Type(*CascadePanel(form), PressureTrack(form), PressureLabel(form), percent); }
  void Enter(QLineEdit* edit, const char* text) {
    Activate(*CascadePanel(form));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromUtf8(text));
    QTest::keyClick(edit, Qt::Key_Return);
    Activate(form);
  }
  // The newest event of a loop.
  const TEvent& Newest(TLoopId loop) {
    const std::vector<TEvent>& events = form.EvaluationEvents();
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
      if (event->Loop == loop) return *event;
    }
    ADD_FAILURE() << "no event of the loop";
    return events.back();
  }
  static void Print(const char* name, const TEvent& event) {
    const TEventFigures& f = event.Figures;
    std::cout << name << ": #" << event.Number << " " << event.From << " -> " << event.To << " rise "
              << f.RiseTime.value_or(-1) << " s, settling " << f.SettlingTime.value_or(-1) << " s, IAE " << f.Iae
              << ", peak " << f.PeakError << ", overshoot " << f.Overshoot.value_or(-1) << "\n";
  }
};

TEST_F(GuideCascadeTest, TheSeventhExerciseComparesTheSimpleLoopAndTheCascadeOnAPressureDrop) {
  Type(form, DischargeTrack(form), DischargeLabel(form), 30);
  Type(form, SPTrack(form), SpVal2Label(form), 50);
  TuningPanel(form)->ShowTuning({4, 10000, 0});
  TuningPanel(form)->SetTuningBtClick();
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Start();
  TuningPanel(form)->ShowTuning({4, 10000, 0});
  TuningPanel(form)->SetTuningBtClick();
  Seconds(120);
  form.CascadeAction->trigger();

  // 1. The simple loop: the pressure falls to 60 %, and back.
  Pressure(60);
  Seconds(40);
  const TEvent simple = Newest(TLoopId::Level);
  Print("simple", simple);
  // «carga» of the level: error pico 1,536 %, IAE 21,899, settled in 17,92 s.
  EXPECT_EQ(simple.Kind, TEventKind::Load);
  EXPECT_NEAR(simple.Figures.PeakError, 1.536, 0.0005);
  EXPECT_NEAR(simple.Figures.Iae, 21.899, 0.0005);
  EXPECT_NEAR(simple.Figures.SettlingTime.value_or(-1), 17.92, 0.005);
  Pressure(100);
  Seconds(40);

  // 2. The inner loop first, alone: its setpoint 5 points up.
  CascadeInternalRadio(form)->click();
  Seconds(5);
  const double flow = form.Loop().LastSnapshot().Flow.Setpoint;
  Enter(FlowSetpointEdit(form), QString::number(std::round(flow) + 5).toUtf8().constData());
  Seconds(10);
  const TEvent inner = Newest(TLoopId::Flow);
  Print("inner", inner);
  // FT follows in a blink: rise 0,062 s, settled in 0,08 s, overshoot 2,33 %.
  EXPECT_EQ(inner.Kind, TEventKind::Setpoint);
  EXPECT_NEAR(inner.Figures.RiseTime.value_or(-1), 0.062, 0.0005);
  EXPECT_NEAR(inner.Figures.SettlingTime.value_or(-1), 0.08, 0.005);
  EXPECT_NEAR(inner.Figures.Overshoot.value_or(-1), 2.33, 0.005);
  Enter(FlowSetpointEdit(form), QString::number(std::round(flow)).toUtf8().constData());
  Seconds(10);

  // 3. The cascade: the same drop.
  CascadeCascadeRadio(form)->click();
  Seconds(40);
  Pressure(60);
  Seconds(40);
  const TEvent cascade = Newest(TLoopId::Level);
  const TEvent swallowed = Newest(TLoopId::Flow);
  Print("cascade", cascade);
  Print("cascade flow", swallowed);
  // The level barely sees it: error pico 0,152 %, IAE 0,790; the flow loop swallows it, its own
  // «carga» with error pico 6,185 % and IAE 2,223, settled in 0,84 s.
  EXPECT_EQ(cascade.Kind, TEventKind::Load);
  EXPECT_NEAR(cascade.Figures.PeakError, 0.152, 0.0005);
  EXPECT_NEAR(cascade.Figures.Iae, 0.790, 0.0005);
  EXPECT_LE(cascade.Figures.PeakError, simple.Figures.PeakError / 4);
  EXPECT_EQ(swallowed.Kind, TEventKind::Load);
  EXPECT_NEAR(swallowed.Figures.PeakError, 6.185, 0.0005);
  EXPECT_NEAR(swallowed.Figures.Iae, 2.223, 0.0005);
  EXPECT_NEAR(swallowed.Figures.SettlingTime.value_or(-1), 0.84, 0.005);

  // 4. FC tuned in the lab: the relay with FC alone, then the step with FC out of the loop.
  Pressure(100);
  Seconds(20);
  CascadeInternalRadio(form)->click();
  Seconds(5);
  form.LabAction->trigger();
  TLabPanel& lab = *LabPanel(form);
  QComboBox* loop = LabLoopCombo(lab);
  loop->setCurrentIndex(1);
  emit loop->activated(1);
  ASSERT_EQ(lab.Loop(), TLoopId::Flow);
  LabRelayBt(lab)->click();
  double waited = 0;
  while (LabRelayBt(lab)->text() != QStringLiteral("&Relé") && waited < 30) {
    Seconds(0.04);
    waited += 0.04;
  }
  std::cout << "relay " << waited << " s: " << LabRelayResult(lab)->text().toStdString() << "\n";
  // Three cycles agree in under two seconds: Ku 8,7, Pu 0,44 s; Tyreus-Luyben's PI Kp 2,7176, TI 961 ms.
  EXPECT_LT(waited, 2);
  EXPECT_TRUE(LabRelayResult(lab)->text().startsWith(QStringLiteral("Ku = 8.7   Pu = 0.44 s")))
      << LabRelayResult(lab)->text().toStdString();
  const TTuningRow tyreus = lab.Rows()[static_cast<std::size_t>(TTuningRule::TyreusLuybenPI)];
  EXPECT_EQ(FmtFloat5(tyreus.Tuning.Kp), QStringLiteral("2.7176"));
  EXPECT_EQ(tyreus.Tuning.TI, 961u);
  EXPECT_EQ(lab.Rows()[0].Tuning.Kp, DefaultFlowTuning.Kp);
  CascadeSimpleRadio(form)->click();
  AutoBt(form)->setChecked(false);
  form.AutoBtClick();
  Seconds(2);
  LabStepBt(lab)->click();
  waited = 0;
  while (LabStepBt(lab)->text() != QStringLiteral("&Escalón") && waited < 40) {
    Seconds(0.04);
    waited += 0.04;
  }
  std::cout << "step " << waited << " s: " << LabStepModel(lab)->text().toStdString() << "\n";
  // FT's first order: K = 1,0 %/%, τ = 0,21 s, θ = 0,09 s; SIMC's PI Kp 0,53861, TI 211 ms.
  EXPECT_TRUE(LabStepModel(lab)->text().startsWith(
      QStringLiteral("Primer orden con retardo: K = 1.0 %/%, τ = 0.21 s, θ = 0.09 s")))
      << LabStepModel(lab)->text().toStdString();
  const std::size_t simcRow = static_cast<std::size_t>(TTuningRule::SimcPI);
  const TTuningRow simc = lab.Rows()[simcRow];
  EXPECT_EQ(FmtFloat5(simc.Tuning.Kp), QStringLiteral("0.53861"));
  EXPECT_EQ(simc.Tuning.TI, 211u);
  // «Utilizar» gives it to FC, and «Cascada» shows it.
  LabUseBt(lab, static_cast<int>(simcRow))->click();
  Seconds(0.2);
  EXPECT_EQ(form.Loop().FlowTuning().Kp, simc.Tuning.Kp);
  EXPECT_EQ(FlowKpEdit(form)->text(), FmtFloat5(simc.Tuning.Kp));
  EXPECT_EQ(FlowTIEdit(form)->text(), QStringLiteral("211"));
  Stop();
}

}  // namespace
}  // namespace vasorel::test
