#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <algorithm>
#include <string>

#include "console/mainform.h"
#include "console/support.h"
#include "runfixture.h"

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
  form.AutoBt->setChecked(true);
  form.AutoBtClick();
  form.Loop().SetpointTh->SetLevel(40);
  form.Loop().TankTh->SetCharge(60);
  form.PeriodBtClick();

  Start();
  EXPECT_EQ(form.StartBt->text(), QStringLiteral("Detener"));
  EXPECT_TRUE(form.StartLed->LedOn());
  EXPECT_TRUE(form.AutoLed->LedOn());
  EXPECT_TRUE(form.Loop().HRTimer.IsStarted.load());
  EXPECT_TRUE(form.Loop().Running.load());
  EXPECT_FALSE(form.Log->LogFile.isEmpty());
  Step(c.Steps);
  if (c.Steps > 0) {
    ASSERT_GT(form.Loop().TankTh->PercLoad(), 0);
  }
  const double lagged = form.Loop().SetpointTh->Level();
  Stop();

  EXPECT_EQ(form.StartBt->text(), QStringLiteral("Activar"));
  EXPECT_FALSE(form.Loop().Running.load());
  EXPECT_FALSE(form.Loop().HRTimer.IsStarted.load());
  EXPECT_TRUE(form.Log->LogFile.isEmpty());
  for (TLabel* label : {form.SpValLabel, form.InValLabel, form.OuValLabel, form.SpVal2Label}) {
    EXPECT_EQ(label->text(), zero) << label->objectName().toStdString();
  }
  for (TCylinderGauge* gauge : {form.SpValBar, form.InValBar, form.OuValBar}) EXPECT_EQ(gauge->Position(), 0);
  EXPECT_EQ(form.PeriodLabel->text(), QStringLiteral("Período: 0 ms"));
  EXPECT_EQ(form.FreqLabel->text(),
            c.Comma ? QStringLiteral("Frecuencia: 0,0 Hz") : QStringLiteral("Frecuencia: 0.0 Hz"));
  EXPECT_TRUE(form.FrecUpdateLabel->text().isEmpty());
  EXPECT_TRUE(form.ProcTimeLabel->text().isEmpty());
  for (TLedLamp* led : {form.StartLed, form.AutoLed, form.UpLed, form.ZrLed, form.DwLed}) EXPECT_FALSE(led->LedOn());
  EXPECT_EQ(form.Loop().TankTh->PercLoad(), 0);
  EXPECT_EQ(form.Loop().TankTh->PercMeasLoad(), 0);
  EXPECT_TRUE(form.Graph->SetpointList().empty());
  EXPECT_TRUE(form.Graph->InputList().empty());
  EXPECT_TRUE(form.Graph->OutputList().empty());
  EXPECT_EQ(Locked(form.Loop().SpVal), 0);
  EXPECT_EQ(Locked(form.Loop().InVal), 0);
  EXPECT_EQ(Locked(form.Loop().OuVal), 0);
  EXPECT_EQ(form.GraphPaint32->Buffer(), form.Graph->GraphBackBmp());
  EXPECT_EQ(form.PipePaint32->Buffer(), form.Pipe->PipeBackBmp());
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
  form.SPTrack->setFocus();
  form.SPTrack->setValue(100);  // 50 %
  form.StartPanel->setFocus();
  Start();
  Step(8);
  Stop();
  EXPECT_EQ(form.SpVal2Label->text(), QStringLiteral("50.0%"));
  EXPECT_EQ(form.SpValLabel->text(), QStringLiteral("0.0%"));
  EXPECT_EQ(form.Loop().SetpointTh->Request(), 50);
}

struct TAutoCase {
  const char* Name;
  bool ChargeDriven;
};

class AutoSwitchTest : public RunFixture, public ::testing::WithParamInterface<TAutoCase> {};

TEST_P(AutoSwitchTest, SwitchingResetsTheControllerAndLocksTheDrivenValve) {
  const TAutoCase c = GetParam();
  if (!c.ChargeDriven) form.ActDischargeRadio->setChecked(true);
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
    form.ChargeTrack->setFocus();
    form.AutoBt->setChecked(automatic);
    form.AutoBtClick();
    EXPECT_EQ(form.Loop().Auto.load(), automatic);
    EXPECT_EQ(form.AutoLed->LedOn(), automatic);
    EXPECT_EQ(form.focusWidget(), form.StartPanel);
    EXPECT_EQ(form.ChargeTrack->isEnabled(), !(automatic && c.ChargeDriven));
    EXPECT_EQ(form.DischargeTrack->isEnabled(), !(automatic && !c.ChargeDriven));
    EXPECT_EQ(form.ActChargeRadio->isEnabled(), !automatic);
    EXPECT_EQ(form.ActDischargeRadio->isEnabled(), !automatic);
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
  form.AutoBt->setChecked(true);
  form.AutoBtClick();
  Start();
  EXPECT_TRUE(form.AutoLed->LedOn());
  Stop();
  EXPECT_FALSE(form.AutoLed->LedOn());
  Start();
  EXPECT_TRUE(form.AutoLed->LedOn());
  Stop();
}

TEST_F(RunCommandsTest, ASecondRunStartsWithAnEmptyTankAndTheFirstRunsControllerMemory) {
  form.Loop().SetpointTh->SetLevel(50);
  form.AutoBt->setChecked(true);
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
  form.AutoBt->setChecked(true);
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
  form.ResetBt->click();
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
