#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <algorithm>
#include <string>

#include "console/support.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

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
  form.Loop().SetSetpoint(40);
  form.Loop().SetDemand(TValveId::V1, 60);
  PeriodBt(form)->click();

  Start();
  EXPECT_EQ(StartBt(form)->text(), QStringLiteral("Detener"));
  EXPECT_TRUE(StartLed(form)->LedOn());
  EXPECT_TRUE(AutoLed(form)->LedOn());
  EXPECT_TRUE(form.Loop().TimerStarted());
  EXPECT_TRUE(form.Loop().Running());
  EXPECT_FALSE(form.Log->LogFile.isEmpty());
  Step(c.Steps);
  if (c.Steps > 0) {
    ASSERT_GT(form.Loop().Process().Tank.PercLoad, 0);
  }
  const double lagged = form.Loop().Process().Setpoint;
  Stop();

  EXPECT_EQ(StartBt(form)->text(), QStringLiteral("Activar"));
  EXPECT_FALSE(form.Loop().Running());
  EXPECT_FALSE(form.Loop().TimerStarted());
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
  EXPECT_EQ(form.Loop().Process().Tank.PercLoad, 0);
  EXPECT_EQ(form.Loop().Process().Tank.PercMeasLoad, 0);
  EXPECT_TRUE(GraphPanel(form)->Graph().SetpointList().empty());
  EXPECT_TRUE(GraphPanel(form)->Graph().InputList().empty());
  EXPECT_TRUE(GraphPanel(form)->Graph().OutputList().empty());
  EXPECT_EQ(form.Loop().Controller().SpVal, 0);
  EXPECT_EQ(form.Loop().Controller().InVal, 0);
  EXPECT_EQ(form.Loop().Controller().OuVal, 0);
  EXPECT_EQ(GraphPanel(form)->Frame(), GraphPanel(form)->Graph().GraphBackBmp());
  EXPECT_EQ(PipePaint32(form)->Buffer(), PipePanel(form)->View().PipeBackBmp());
  // The automatic switch and the setpoint lag are left as they were.
  EXPECT_TRUE(form.Loop().Controller().Auto);
  EXPECT_EQ(form.Loop().Process().Setpoint, lagged);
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
  EXPECT_EQ(form.Loop().Process().SetpointRequest, 50);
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
    ChangeController([](TControllerState& s) {
      s.ErrPro = 1.5;
      s.ErrInt = 3;
      s.ErrDer = -2;
      s.ErrToUp = true;
      s.ErrPer = 50;
      s.ErrPerMax = 70;
      s.ErrCurBak = 0.25;
      s.ErrTotal = 9;
    });
    ChargeTrack(form)->setFocus();
    AutoBt(form)->setChecked(automatic);
    form.AutoBtClick();
    EXPECT_EQ(form.Loop().Controller().Auto, automatic);
    EXPECT_EQ(AutoLed(form)->LedOn(), automatic);
    EXPECT_EQ(form.focusWidget(), StartPanel(form));
    EXPECT_EQ(ChargeTrack(form)->isEnabled(), !(automatic && c.ChargeDriven));
    EXPECT_EQ(DischargeTrack(form)->isEnabled(), !(automatic && !c.ChargeDriven));
    EXPECT_EQ(ActChargeRadio(form)->isEnabled(), !automatic);
    EXPECT_EQ(ActDischargeRadio(form)->isEnabled(), !automatic);
    const TControllerState state = Controller();
    EXPECT_EQ(state.ErrPro, 0);
    EXPECT_EQ(state.ErrInt, 0);
    EXPECT_EQ(state.ErrDer, 0);
    EXPECT_FALSE(state.ErrToUp);
    EXPECT_EQ(state.ErrPer, 0u);
    EXPECT_EQ(state.ErrPerMax, 0u);
    EXPECT_EQ(state.ErrCurBak, 0);
    EXPECT_EQ(state.ErrTotal, 9);  // not part of the controller's memory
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
  form.Loop().SetSetpoint(50);
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Start();
  Step(300);
  ASSERT_GT(form.Loop().Process().Tank.PercLoad, 1);
  Stop();
  const double errInt = form.Loop().Controller().ErrInt;
  const double errCurBak = form.Loop().Controller().ErrCurBak;
  const double lagged = form.Loop().Process().Setpoint;
  const double v1 = form.Loop().Process().Tank.Openings[0];
  ASSERT_NE(errInt, 0);
  EXPECT_EQ(form.Loop().Process().Tank.PercLoad, 0);
  EXPECT_GT(v1, 0);

  Start();
  EXPECT_EQ(form.Loop().Controller().ErrInt, errInt);
  EXPECT_EQ(form.Loop().Controller().ErrCurBak, errCurBak);
  EXPECT_EQ(form.Loop().Process().Setpoint, lagged);
  EXPECT_EQ(form.Loop().Process().Tank.Openings[0], v1);
  Step(1);
  // The first step of the new run integrates on from the old integral, against an empty tank.
  const double e = form.Loop().Process().Setpoint - form.Loop().Controller().InVal;
  EXPECT_NEAR(form.Loop().Controller().ErrInt, std::min(errInt + e * 0.01, 100.0 / 8), 1e-9);
  EXPECT_LT(form.Loop().Controller().InVal, 1);
  Stop();
}

TEST_F(RunCommandsTest, PidResetDuringARunRestartsThePeriodMeasurement) {
  form.Loop().SetSetpoint(50);
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Start();
  Step(40);
  form.ResetBtClick();
  Step(1);
  // The error is positive: the first crossing after a reset counts from the reset.
  const TControllerState state = Controller();
  EXPECT_EQ(state.ErrPerMax, 10u);
  EXPECT_NEAR(state.ErrInt, state.ErrPro * 0.01, 1e-12);
  form.StartBtClick();
}

TEST(ResetButtonTest, ClearsTheControllerMemoryOnly) {
  TMainForm form;
  TControllerState filled = form.Loop().Controller();
  filled.ErrPro = 1;
  filled.ErrInt = 2;
  filled.ErrDer = 3;
  filled.ErrToUp = true;
  filled.ErrPer = 40;
  filled.ErrPerMax = 900;
  filled.ErrCurBak = 4;
  filled.ErrTotal = 5;
  filled.Kp = 6;
  form.Loop().SetController(filled);
  ResetBt(form)->click();
  const TControllerState state = form.Loop().Controller();
  EXPECT_EQ(state.ErrPro, 0);
  EXPECT_EQ(state.ErrInt, 0);
  EXPECT_EQ(state.ErrDer, 0);
  EXPECT_FALSE(state.ErrToUp);
  EXPECT_EQ(state.ErrPer, 0u);
  EXPECT_EQ(state.ErrPerMax, 0u);
  EXPECT_EQ(state.ErrCurBak, 0);
  EXPECT_EQ(state.ErrTotal, 5);
  EXPECT_EQ(state.Kp, 6);
}

}  // namespace
}  // namespace vasorel::test
