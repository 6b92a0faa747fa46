#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <algorithm>
#include <string>

#include "console/controls.h"
#include "console/runfixture.h"
#include "console/support.h"
#include "console/window/mainform.h"

namespace vasorel::test {
namespace {

using RunCommandsTest = RunFixture;

struct TIdleCase {
  const char* Name;
  bool Comma;
  int Steps;  // steps of the run before the stop
};

class StartStopTest : public RunFixture, public ::testing::WithParamInterface<TIdleCase> {};

TEST_P(StartStopTest, StopBringsTheConsoleBackToItsIdleLook) {
  const TIdleCase c = GetParam();
  QLocale::setDefault(c.Comma ? QLocale(QLocale::Spanish, QLocale::Spain) : QLocale::c());
  const QString zero = c.Comma ? QStringLiteral("0,0%") : QStringLiteral("0.0%");
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  form.Loop().SetpointTh->SetLevel(40);
  form.Loop().TankTh->SetCharge(60);
  PeriodBt(form)->click();

  Start();
  EXPECT_EQ(StartBt(form)->text(), QStringLiteral("Detener"));
  EXPECT_TRUE(StartLed(form)->LedOn());
  EXPECT_TRUE(AutoLed(form)->LedOn());
  EXPECT_TRUE(form.Loop().HRTimer.IsStarted.load());
  EXPECT_TRUE(form.Loop().Running.load());
  EXPECT_FALSE(form.Log->LogFile.isEmpty());
  Step(c.Steps);
  if (c.Steps > 0) {
    ASSERT_GT(form.Loop().TankTh->PercLoad(), 0);
  }
  const double lagged = form.Loop().SetpointTh->Level();
  Stop();

  EXPECT_EQ(StartBt(form)->text(), QStringLiteral("Activar"));
  EXPECT_FALSE(form.Loop().Running.load());
  EXPECT_FALSE(form.Loop().HRTimer.IsStarted.load());
  EXPECT_TRUE(form.Log->LogFile.isEmpty());
  for (TLabel* label : {SpValLabel(form), InValLabel(form), OuValLabel(form), SpVal2Label(form)}) {
    EXPECT_EQ(label->text(), zero) << label->objectName().toStdString();
  }
  for (TCylinderGauge* gauge : {SpValBar(form), InValBar(form), OuValBar(form)}) EXPECT_EQ(gauge->Position(), 0);
  EXPECT_EQ(PeriodLabel(form)->text(), QStringLiteral("Período: 0 ms"));
  EXPECT_EQ(FreqLabel(form)->text(),
            c.Comma ? QStringLiteral("Frecuencia: 0,0 Hz") : QStringLiteral("Frecuencia: 0.0 Hz"));
  EXPECT_TRUE(FrecUpdateLabel(form)->text().isEmpty());
  EXPECT_TRUE(ProcTimeLabel(form)->text().isEmpty());
  for (TLedLamp* led : {StartLed(form), AutoLed(form), UpLed(form), ZrLed(form), DwLed(form)})
    EXPECT_FALSE(led->LedOn());
  EXPECT_EQ(form.Loop().TankTh->PercLoad(), 0);
  EXPECT_EQ(form.Loop().TankTh->PercMeasLoad(), 0);
  EXPECT_TRUE(GraphPanel(form)->Graph().SetpointList().empty());
  EXPECT_TRUE(GraphPanel(form)->Graph().InputList().empty());
  EXPECT_TRUE(GraphPanel(form)->Graph().OutputList().empty());
  EXPECT_EQ(Locked(form.Loop().SpVal), 0);
  EXPECT_EQ(Locked(form.Loop().InVal), 0);
  EXPECT_EQ(Locked(form.Loop().OuVal), 0);
  EXPECT_EQ(GraphPanel(form)->Frame(), GraphPanel(form)->Graph().GraphBackBmp());
  EXPECT_EQ(PipePaint32(form)->Buffer(), PipePanel(form)->View().PipeBackBmp());
  // The automatic switch and the setpoint lag are left as they were.
  EXPECT_TRUE(form.Loop().Auto.load());
  EXPECT_EQ(form.Loop().SetpointTh->Level(), lagged);
  // Without "Guardar" no file is made.
  EXPECT_TRUE(LogLines(scratch.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StartStopTest,
                         ::testing::Values(TIdleCase{"AtOncePoint", false, 0}, TIdleCase{"AtOnceComma", true, 0},
                                           TIdleCase{"AfterFiveSecondsPoint", false, 500},
                                           TIdleCase{"AfterFiveSecondsComma", true, 500}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RunCommandsTest, AfterAStopTheSetpointLabelShowsItsOwnSlider) {
  form.activateWindow();
  QApplication::setActiveWindow(&form);
  SPTrack(form)->setFocus();
  SPTrack(form)->setValue(100);  // 50 %
  StartPanel(form)->setFocus();
  Start();
  Step(8);
  Stop();
  EXPECT_EQ(SpVal2Label(form)->text(), QStringLiteral("50.0%"));
  EXPECT_EQ(SpValLabel(form)->text(), QStringLiteral("0.0%"));
  EXPECT_EQ(form.Loop().SetpointTh->Request(), 50);
}

struct TAutoCase {
  const char* Name;
  bool ChargeDriven;
};

class AutoSwitchTest : public RunFixture, public ::testing::WithParamInterface<TAutoCase> {};

TEST_P(AutoSwitchTest, SwitchingResetsTheControllerAndLocksTheDrivenValve) {
  const TAutoCase c = GetParam();
  if (!c.ChargeDriven) ActDischargeRadio(form)->setChecked(true);
  for (bool automatic : {true, false}) {
    {
      const TControlLoop::TStateGuard guard(form.Loop());
      form.Loop().ErrPro = 1.5;
      form.Loop().ErrInt = 3;
      form.Loop().ErrDer = -2;
      form.Loop().ErrToUp = true;
      form.Loop().ErrPer = 50;
      form.Loop().ErrPerMax = 70;
      form.Loop().ErrCurBak = 0.25;
      form.Loop().ErrTotal = 9;
    }
    ChargeTrack(form)->setFocus();
    AutoBt(form)->setChecked(automatic);
    form.AutoBtClick();
    EXPECT_EQ(form.Loop().Auto.load(), automatic);
    EXPECT_EQ(AutoLed(form)->LedOn(), automatic);
    EXPECT_EQ(form.focusWidget(), StartPanel(form));
    EXPECT_EQ(ChargeTrack(form)->isEnabled(), !(automatic && c.ChargeDriven));
    EXPECT_EQ(DischargeTrack(form)->isEnabled(), !(automatic && !c.ChargeDriven));
    EXPECT_EQ(ActChargeRadio(form)->isEnabled(), !automatic);
    EXPECT_EQ(ActDischargeRadio(form)->isEnabled(), !automatic);
    const TControlLoop::TStateGuard guard(form.Loop());
    EXPECT_EQ(form.Loop().ErrPro, 0);
    EXPECT_EQ(form.Loop().ErrInt, 0);
    EXPECT_EQ(form.Loop().ErrDer, 0);
    EXPECT_FALSE(form.Loop().ErrToUp);
    EXPECT_EQ(form.Loop().ErrPer, 0u);
    EXPECT_EQ(form.Loop().ErrPerMax, 0u);
    EXPECT_EQ(form.Loop().ErrCurBak, 0);
    EXPECT_EQ(form.Loop().ErrTotal, 9);  // not part of the controller's memory
  }
}

INSTANTIATE_TEST_SUITE_P(Actuators, AutoSwitchTest,
                         ::testing::Values(TAutoCase{"Charge", true}, TAutoCase{"Discharge", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RunCommandsTest, StopAndStartLightTheAutomaticLedFromTheButton) {
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Start();
  EXPECT_TRUE(AutoLed(form)->LedOn());
  Stop();
  EXPECT_FALSE(AutoLed(form)->LedOn());
  Start();
  EXPECT_TRUE(AutoLed(form)->LedOn());
  Stop();
}

TEST_F(RunCommandsTest, ASecondRunStartsWithAnEmptyTankAndTheFirstRunsControllerMemory) {
  form.Loop().SetpointTh->SetLevel(50);
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Start();
  Step(300);
  ASSERT_GT(form.Loop().TankTh->PercLoad(), 1);
  Stop();
  const double errInt = Locked(form.Loop().ErrInt);
  const double errCurBak = Locked(form.Loop().ErrCurBak);
  const double lagged = form.Loop().SetpointTh->Level();
  const double v1 = form.Loop().TankTh->Charge();
  ASSERT_NE(errInt, 0);
  EXPECT_EQ(form.Loop().TankTh->PercLoad(), 0);
  EXPECT_GT(v1, 0);

  Start();
  EXPECT_EQ(Locked(form.Loop().ErrInt), errInt);
  EXPECT_EQ(Locked(form.Loop().ErrCurBak), errCurBak);
  EXPECT_EQ(form.Loop().SetpointTh->Level(), lagged);
  EXPECT_EQ(form.Loop().TankTh->Charge(), v1);
  Step(1);
  // The first step of the new run integrates on from the old integral, against an empty tank.
  const double e = form.Loop().SetpointTh->Level() - Locked(form.Loop().InVal);
  EXPECT_NEAR(Locked(form.Loop().ErrInt), std::min(errInt + e * 0.01, 100.0 / 8), 1e-9);
  EXPECT_LT(Locked(form.Loop().InVal), 1);
  Stop();
}

TEST_F(RunCommandsTest, PidResetDuringARunRestartsThePeriodMeasurement) {
  form.Loop().SetpointTh->SetLevel(50);
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Start();
  Step(40);
  form.ResetBtClick();
  Step(1);
  // The error is positive: the first crossing after a reset counts from the reset.
  const TControlLoop::TStateGuard guard(form.Loop());
  EXPECT_EQ(form.Loop().ErrPerMax, 10u);
  EXPECT_NEAR(form.Loop().ErrInt, form.Loop().ErrPro * 0.01, 1e-12);
  form.StartBtClick();
}

TEST(ResetButtonTest, ClearsTheControllerMemoryOnly) {
  TMainForm form;
  form.Loop().ErrPro = 1;
  form.Loop().ErrInt = 2;
  form.Loop().ErrDer = 3;
  form.Loop().ErrToUp = true;
  form.Loop().ErrPer = 40;
  form.Loop().ErrPerMax = 900;
  form.Loop().ErrCurBak = 4;
  form.Loop().ErrTotal = 5;
  form.Loop().Kp = 6;
  ResetBt(form)->click();
  EXPECT_EQ(form.Loop().ErrPro, 0);
  EXPECT_EQ(form.Loop().ErrInt, 0);
  EXPECT_EQ(form.Loop().ErrDer, 0);
  EXPECT_FALSE(form.Loop().ErrToUp);
  EXPECT_EQ(form.Loop().ErrPer, 0u);
  EXPECT_EQ(form.Loop().ErrPerMax, 0u);
  EXPECT_EQ(form.Loop().ErrCurBak, 0);
  EXPECT_EQ(form.Loop().ErrTotal, 5);
  EXPECT_EQ(form.Loop().Kp, 6);
}

}  // namespace
}  // namespace vasorel::test
