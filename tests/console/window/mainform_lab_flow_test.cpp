#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include "console/panels/cascadepanel.h"
#include "console/panels/labpanel.h"
#include "console/support.h"
#include "console/window/mainform.h"
#include "control/flowloop.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"
#include "support/console/restingconsole.h"
#include "support/console/runfixture.h"
#include "support/testloops.h"

// The tuning lab on the flow loop: its choice of loop, the relay with FC alone and the step on V1
// read by FT reaching the loop, their refusals, and «Utilizar» applying the rule's tuning to FC as
// the window «Cascada» does.

namespace vasorel::test {
namespace {

class LabFlowTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    QLocale::setDefault(QLocale::c());
    form.activateWindow();
    QApplication::setActiveWindow(&form);
  }

  TLabPanel& Lab() { return *LabPanel(form); }
  // The student's pick in the lab's «Lazo».
  void Choose(TLoopId loop) {
    QComboBox* combo = LabLoopCombo(Lab());
    combo->setCurrentIndex(loop == TLoopId::Flow ? 1 : 0);
    emit combo->activated(combo->currentIndex());
  }
  void Slider(TTrackBar* slider, double amount) {
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    Move(slider, slider->maximum() - static_cast<int>(std::lround(slider->Divisor() * amount)));
  }
  // The level at rest at 50 % with V1 and V2 at 30 %, the level controller in manual (FC alone needs
  // no more), with the lab and «Cascada» open.
  void StartOnV1() {
    FillTank(form.Loop(), 50);
    Slider(ChargeTrack(form), 30);
    Slider(DischargeTrack(form), 30);
    Slider(SPTrack(form), 50);
    form.LabAction->trigger();
    form.CascadeAction->trigger();
    Start();
    Seconds(3);
  }
  // Runs until the lab's button for the test reads `caption` again; false after `limit` s.
  bool RunUntil(TSpeedButton* button, const QString& caption, double limit) {
    for (double t = 0; t < limit; t += 0.04) {
      if (button->text() == caption) return true;
      Seconds(0.04);
    }
    return button->text() == caption;
  }
};

TEST_F(LabFlowTest, TheRelayOnTheFlowLoopRunsWithFcAloneAndUtilizarTunesFc) {
  StartOnV1();
  ASSERT_EQ(Lab().Loop(), TLoopId::Level);
  EXPECT_EQ(LabLoopCombo(Lab())->currentText(), QStringLiteral("Nivel (LC)"));
  QApplication::setActiveWindow(&Lab());
  QTest::keyClick(&Lab(), Qt::Key_Z, Qt::AltModifier);
  EXPECT_EQ(Lab().focusWidget(), LabLoopCombo(Lab()));
  QApplication::setActiveWindow(&form);
  Choose(TLoopId::Flow);
  ASSERT_EQ(Lab().Loop(), TLoopId::Flow);
  // The first row is FC's own starting tuning, not the level's.
  EXPECT_EQ(Lab().Rows()[0].Tuning.Kp, DefaultFlowTuning.Kp);
  EXPECT_EQ(Lab().Rows()[0].Tuning.TI, DefaultFlowTuning.TI);
  {
    // The simple loop and a cascade leave FC no place for a relay: the lab says where to choose it.
    TErrorBoxRecorder box;
    LabRelayBt(Lab())->click();
    CascadeCascadeRadio(form)->click();
    LabRelayBt(Lab())->click();
    ASSERT_EQ(box.Messages.size(), 2);
    for (const QString& message : box.Messages) {
      EXPECT_TRUE(message.contains(QStringLiteral("«Lazo interno FC»")) && message.contains(QStringLiteral("F12")))
          << message.toStdString();
    }
    EXPECT_FALSE(form.Loop().FlowRelayStatus().Pending || form.Loop().FlowRelayStatus().Active);
    EXPECT_EQ(LabRelayBt(Lab())->text(), QStringLiteral("&Relé"));
  }
  CascadeInternalRadio(form)->click();
  ASSERT_EQ(form.Loop().CascadeMode(), TCascadeMode::Internal);
  Seconds(2);
  LabRelayBt(Lab())->click();
  Seconds(1);
  ASSERT_TRUE(form.Loop().FlowRelayStatus().Active) << LabRelayStatus(Lab())->text().toStdString();
  EXPECT_FALSE(form.Loop().RelayStatus().Active);
  EXPECT_TRUE(LabRelayStatus(Lab())->text().startsWith(QStringLiteral("Relé en marcha:")));
  {
    // The test's record belongs to its loop: no change of loop under it.
    TErrorBoxRecorder box;
    Choose(TLoopId::Level);
    ASSERT_EQ(box.Messages.size(), 1);
    EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("ensayo en marcha"))) << box.Messages[0].toStdString();
    EXPECT_EQ(Lab().Loop(), TLoopId::Flow);
    EXPECT_EQ(LabLoopCombo(Lab())->currentText(), QStringLiteral("Caudal (FC)"));
  }
  ASSERT_TRUE(RunUntil(LabRelayBt(Lab()), QStringLiteral("&Relé"), 60)) << LabRelayStatus(Lab())->text().toStdString();
  EXPECT_TRUE(LabRelayStatus(Lab())->text().contains(QStringLiteral("tres ciclos")))
      << LabRelayStatus(Lab())->text().toStdString();
  ASSERT_TRUE(Lab().Relay(TLoopId::Flow));
  EXPECT_FALSE(Lab().Relay(TLoopId::Level));
  // The flow loop's cycle is far faster than the level's.
  EXPECT_LT(Lab().Relay()->Pu, 5);
  // The calculator tunes the level's controller: FC's Ku and Pu stay in the lab.
  EXPECT_TRUE(ZnPanel(form)->isHidden());

  const TTuning level = form.Loop().Tuning();
  const std::size_t row = static_cast<std::size_t>(TTuningRule::ZieglerNicholsPI);
  const TTuningRow zn = Lab().Rows()[row];
  ASSERT_TRUE(zn.Available());
  Seconds(2);
  const double before = form.Loop().LastSnapshot().Flow.Output;
  LabUseBt(Lab(), static_cast<int>(row))->click();
  Step(1);
  const TAppliedTuning applied = form.Loop().FlowTuning();
  EXPECT_EQ(applied.Kp, zn.Tuning.Kp);
  EXPECT_EQ(applied.TI, zn.Tuning.TI);
  EXPECT_EQ(applied.Ki, DerivedKi(zn.Tuning.Kp, zn.Tuning.TI));
  // FC drives V1: the tuning lands without a bump, and the level's tuning is left alone.
  EXPECT_NEAR(form.Loop().LastSnapshot().Flow.Output, before, 0.5);
  EXPECT_EQ(form.Loop().Tuning().Kp, level.Kp);
  EXPECT_EQ(form.Loop().Tuning().TI, level.TI);
  // «Cascada» shows FC's new tuning from the refreshes.
  Seconds(0.2);
  EXPECT_EQ(FlowKpEdit(form)->text(), FmtFloat5(zn.Tuning.Kp));
  EXPECT_EQ(FlowTIEdit(form)->text(), QString::number(zn.Tuning.TI));

  // Each loop keeps its own results: the level's lab as it was, the flow's back again.
  const QString flowResult = LabRelayResult(Lab())->text();
  ASSERT_TRUE(flowResult.startsWith(QStringLiteral("Ku = ")));
  Choose(TLoopId::Level);
  EXPECT_TRUE(LabRelayResult(Lab())->text().isEmpty());
  EXPECT_TRUE(LabRelayStatus(Lab())->text().startsWith(QStringLiteral("En automático")));
  EXPECT_EQ(Lab().Rows()[0].Tuning.Kp, DefaultTuning.Kp);
  EXPECT_FALSE(Lab().Rows()[row].Available());
  Choose(TLoopId::Flow);
  EXPECT_EQ(LabRelayResult(Lab())->text(), flowResult);
  EXPECT_TRUE(Lab().Rows()[row].Available());
  Stop();
}

TEST_F(LabFlowTest, TheStepOnTheFlowLoopMovesV1AndFitsFtsReading) {
  StartOnV1();
  {
    // The level's step moves V1 by hand, which FC drives in cascade: refused there, told why.
    TErrorBoxRecorder box;
    Choose(TLoopId::Level);
    CascadeCascadeRadio(form)->click();
    LabStepBt(Lab())->click();
    ASSERT_EQ(box.Messages.size(), 1);
    EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("El ensayo escalón del nivel")))
        << box.Messages[0].toStdString();
    EXPECT_FALSE(Lab().Model(TLoopId::Level));
    CascadeSimpleRadio(form)->click();
  }
  Choose(TLoopId::Flow);
  {
    // FC in the loop holds V1: the step wants it out; and the level controller in manual.
    TErrorBoxRecorder box;
    CascadeInternalRadio(form)->click();
    LabStepBt(Lab())->click();
    CascadeSimpleRadio(form)->click();
    AutoBt(form)->setChecked(true);
    form.AutoBtClick();
    LabStepBt(Lab())->click();
    ASSERT_EQ(box.Messages.size(), 2);
    EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("«Simple» en «Cascada» (F12)")))
        << box.Messages[0].toStdString();
    EXPECT_TRUE(box.Messages[1].contains(QStringLiteral("manual"))) << box.Messages[1].toStdString();
    AutoBt(form)->setChecked(false);
    form.AutoBtClick();
  }
  Seconds(1);
  const int before = ChargeTrack(form)->value();
  LabStepBt(Lab())->click();
  EXPECT_EQ(LabStepBt(Lab())->text(), QStringLiteral("Detener &escalón"));
  Seconds(5.5);
  // V1 moved by 10 % through its slider; the record runs its ten seconds.
  EXPECT_EQ(ChargeTrack(form)->value(), before - 20);
  EXPECT_TRUE(LabStepStatus(Lab())->text().startsWith(QStringLiteral("V1 de 30.0 % a 40.0 %; registrando:")))
      << LabStepStatus(Lab())->text().toStdString();
  EXPECT_TRUE(LabStepStatus(Lab())->text().endsWith(QStringLiteral(" de 10 s.")));
  ASSERT_TRUE(RunUntil(LabStepBt(Lab()), QStringLiteral("&Escalón"), 15));
  Seconds(0.1);
  EXPECT_EQ(ChargeTrack(form)->value(), before);
  EXPECT_TRUE(LabStepStatus(Lab())->text().startsWith(QStringLiteral("Ensayo escalón terminado: 10 s registrados")))
      << LabStepStatus(Lab())->text().toStdString();
  ASSERT_TRUE(Lab().Model(TLoopId::Flow)) << LabStepStatus(Lab())->text().toStdString();
  EXPECT_FALSE(Lab().Model(TLoopId::Level));
  const TProcessModel model = *Lab().Model(TLoopId::Flow);
  EXPECT_EQ(model.Kind, TModelKind::Fopdt) << LabStepModel(Lab())->text().toStdString();
  // V1's flow per % of opening at the nominal pressure, through FT's lag and V1's stroke.
  EXPECT_NEAR(model.Gain, 1, 0.1);
  EXPECT_LT(model.Tau + model.Theta, 2);
  EXPECT_TRUE(LabStepModel(Lab())->text().startsWith(QStringLiteral("Primer orden")));
  EXPECT_TRUE(LabStepKind(Lab())->text().contains(QStringLiteral("caudal")));

  // SIMC's PI for FC, applied in the simple loop (FC out of it: no bump to avoid).
  const std::size_t row = static_cast<std::size_t>(TTuningRule::SimcPI);
  const TTuningRow simc = Lab().Rows()[row];
  ASSERT_TRUE(simc.Available()) << static_cast<int>(simc.Fault);
  LabUseBt(Lab(), static_cast<int>(row))->click();
  EXPECT_EQ(form.Loop().FlowTuning().Kp, simc.Tuning.Kp);
  EXPECT_EQ(form.Loop().FlowTuning().TI, simc.Tuning.TI);
  EXPECT_EQ(form.Loop().Tuning().Kp, DefaultTuning.Kp);
  Stop();
  // Between runs «Cascada» shows it too, though no refresh comes.
  EXPECT_EQ(FlowKpEdit(form)->text(), FmtFloat5(simc.Tuning.Kp));
  // A row used between runs reaches FC and «Cascada» alike.
  const TTuningRow initial = Lab().Rows()[0];
  LabUseBt(Lab(), 0)->click();
  EXPECT_EQ(form.Loop().FlowTuning().Kp, DefaultFlowTuning.Kp);
  EXPECT_EQ(FlowKpEdit(form)->text(), FmtFloat5(initial.Tuning.Kp));
}

// On the real timer at ×20: the flow loop's relay ends by itself once its cycles agree, through a
// pause, a single refresh and a change of speed.
TEST(LabFlowRealTimerTest, AtTwentyTimesTheSpeedTheFlowRelayEndsByItself) {
  QLocale::setDefault(QLocale::c());
  QTemporaryDir scratch;
  const std::unique_ptr<TMainForm> form = RestingConsole(scratch.path());
  form->LabAction->trigger();
  form->CascadeAction->trigger();
  form->SpeedActions.back()->trigger();
  form->StartBtClick();
  ASSERT_TRUE(WaitFor([&] { return form->ShownStep() > 200; }, 5000));
  CascadeInternalRadio(*form)->click();
  ASSERT_EQ(form->Loop().CascadeMode(), TCascadeMode::Internal);
  TLabPanel& lab = *LabPanel(*form);
  QComboBox* combo = LabLoopCombo(lab);
  combo->setCurrentIndex(1);
  emit combo->activated(1);
  ASSERT_EQ(lab.Loop(), TLoopId::Flow);
  QTest::qWait(100);
  LabRelayBt(lab)->click();
  ASSERT_TRUE(WaitFor([&] { return form->Loop().FlowRelayStatus().Active; }, 2000));
  form->PauseProcessAction->trigger();
  QTest::qWait(100);
  form->StepRefreshAction->trigger();
  QTest::qWait(60);
  form->PauseProcessAction->trigger();
  form->SlowerAction->trigger();
  form->FasterAction->trigger();
  ASSERT_EQ(form->Loop().Speed(), 20);
  ASSERT_TRUE(WaitFor([&] { return LabRelayBt(lab)->text() == QStringLiteral("&Relé"); }, 15000))
      << LabRelayStatus(lab)->text().toStdString();
  EXPECT_EQ(form->Loop().FlowRelayStatus().End, TRelayEnd::Completed);
  EXPECT_TRUE(LabRelayStatus(lab)->text().contains(QStringLiteral("tres ciclos")));
  ASSERT_TRUE(lab.Relay(TLoopId::Flow));
  EXPECT_TRUE(LabRelayResult(lab)->text().startsWith(QStringLiteral("Ku = ")));
  // FC takes V1 back and the run goes on.
  const std::uint64_t from = form->ShownStep();
  ASSERT_TRUE(WaitFor([&] { return form->ShownStep() > from + 200; }, 5000));
  EXPECT_TRUE(form->CurrentRefresh().Flow.Active);
  EXPECT_FALSE(form->Loop().FlowRelayStatus().Active);
  form->StartBtClick();
  QLocale::setDefault(QLocale::system());
}

}  // namespace
}  // namespace vasorel::test
