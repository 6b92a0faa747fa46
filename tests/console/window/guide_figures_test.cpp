#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "analysis/evaluation.h"
#include "analysis/stepfit.h"
#include "analysis/tuningtable.h"
#include "console/panels/labpanel.h"
#include "console/panels/plantpanel.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

#include "guidefixture.h"

// The student's guide, played as it tells each exercise: every figure it quotes is asserted here
// within the rounding the guide uses.
namespace vasorel::test {
namespace {

// First exercise, step 2, and the comparison of "Evaluar una respuesta": the initial tuning and
// then Kp 10, each with a step of 10 points from a settled level.
TEST_F(GuideTest, TheInitialTuningAndKp10StepUpFromASettledLevel) {
  Outlet(30);
  Setpoint(50);
  Automatic(true);
  Start();
  Seconds(30);
  // "espere 30 s": the level at the setpoint and V1 at 30 %.
  EXPECT_NEAR(Level(), 50, 0.1);
  EXPECT_NEAR(Output(), 30, 0.5);
  Setpoint(60);
  Seconds(30);
  const TEvent initial = Newest();
  Print("initial", initial);
  // "sube del 10 % al 90 % en unos 3,6 s, pasa la consigna un 0,9 % y queda dentro de ±0,2 en unos 6 s"
  EXPECT_NEAR(*initial.Figures.RiseTime, 3.6, 0.05);
  EXPECT_NEAR(*initial.Figures.Overshoot, 0.9, 0.05);
  EXPECT_NEAR(*initial.Figures.SettlingTime, 6, 0.5);
  Tune(Gentle);
  Seconds(30);
  std::cout << "Kp 10 after 30 s: level " << Level() << "\n";
  Setpoint(70);
  Seconds(30);
  const TEvent gentle = Newest();
  Print("Kp 10", gentle);
  // "subida 3,9 s, sobreoscilación 5,9 %, establecimiento 15 s"
  EXPECT_NEAR(*gentle.Figures.RiseTime, 3.9, 0.05);
  EXPECT_NEAR(*gentle.Figures.Overshoot, 5.9, 0.05);
  EXPECT_NEAR(*gentle.Figures.SettlingTime, 15, 0.5);
  Stop();
}

// First exercise, steps 3 and 4: θ = 1 s, the proportional controller by hand, then the
// calculator's Ziegler-Nichols PID and its steps up and down.
TEST_F(GuideTest, TheUltimateGainByHandAndTheZieglerNicholsSteps) {
  Outlet(30);
  Setpoint(50);
  Automatic(true);
  Start();
  Seconds(30);
  form.LabAction->trigger();
  DeadTime("1");
  Activate();
  Seconds(20);
  const auto [iLow, iHigh] = Swing(10);
  // "la sintonía inicial ya no sirve: oscila sin apagarse"
  EXPECT_GT(iHigh - iLow, 10);
  for (const double kp : {10.0, 16.0, 18.0}) {
    TuneP(kp);
    Setpoint(60);
    Seconds(15);
    Setpoint(50);
    Seconds(5);
    const auto [low1, high1] = Swing(10);
    Seconds(10);
    const auto [low2, high2] = Swing(10);
    std::cout << "Kp " << kp << ": swing " << high1 - low1 << " then " << high2 - low2 << ", mean "
              << (low2 + high2) / 2 << ", period " << form.Loop().LastSnapshot().ErrPerMax << " ms\n";
    const double period = form.Loop().LastSnapshot().ErrPerMax;
    if (kp == 10) {
      // Dies out; the level 30/Kp = 3 below; the panel keeps its last period (about 15600 ms).
      EXPECT_LT(high2 - low2, 0.1);
      EXPECT_NEAR((low2 + high2) / 2, 47, 0.1);
      EXPECT_NEAR(period, 15600, 50);
    } else if (kp == 16) {
      // "se mantiene, unos 4 puntos de pico a pico"; "unos 4030 ms"
      EXPECT_NEAR(high1 - low1, 4, 0.5);
      EXPECT_NEAR(high2 - low2, 4, 0.5);
      EXPECT_NEAR(period, 4030, 10);
    } else {
      // "unos 4400 ms y unos 5 puntos"
      EXPECT_NEAR(period, 4400, 10);
      EXPECT_NEAR(high2 - low2, 5, 0.2);
    }
  }
  // The calculator: Ku 16, Pu 4000 ms, PID, "Utilizar" ticked before "Calcular".
  ZnShowBt(form)->click();
  ZnKuEdit(form)->setText(QStringLiteral("16"));
  ZnPuEdit(form)->setText(QStringLiteral("4000"));
  ZnPidRadio(form)->setChecked(true);
  ZnUseCheck(form)->setChecked(true);
  ZnCalculateBt(form)->click();
  const TAppliedTuning zn = form.Loop().AppliedTuning();
  EXPECT_DOUBLE_EQ(zn.Kp, 9.408);
  EXPECT_EQ(zn.TI, 2000u);
  EXPECT_EQ(zn.TD, 500u);
  EXPECT_NEAR(zn.Ki, 4.704, 1e-9);
  EXPECT_NEAR(zn.Kd, 4.704, 1e-9);
  double saturated = 0, peak = 0;
  for (int i = 0; i < 1500; ++i) {
    Seconds(0.01);
    if (Output() >= 100) saturated += 0.01;
    peak = std::max(peak, Level());
  }
  std::cout << "after apply: output at 100 for " << saturated << " s, level peak " << peak << "\n";
  // The integral grown under Ki = 0, clamped to 100/Ki: "V1 abierta del todo 1,7 s, el nivel hasta 59 %".
  EXPECT_NEAR(saturated, 1.7, 0.05);
  EXPECT_NEAR(peak, 59, 0.1);
  Seconds(45);
  Setpoint(60);
  Seconds(60);
  Print("ZN up", Newest());
  // "sobreoscilación del 19,9 %, establecimiento en unos 10 s"
  EXPECT_NEAR(*Newest().Figures.Overshoot, 19.9, 0.05);
  EXPECT_NEAR(*Newest().Figures.SettlingTime, 10, 0.5);
  Setpoint(50);
  Seconds(60);
  Print("ZN down", Newest());
  // "un 46,9 %, con V1 cerrada 4,6 s"
  EXPECT_NEAR(*Newest().Figures.Overshoot, 46.9, 0.05);
  EXPECT_NEAR(Newest().Figures.SaturatedTime, 4.6, 0.05);
  Stop();
}

// Second and third exercises: the relay tests, the step test, the rows compared, the initial
// tuning with θ = 1 s, and the relay without dead time.
TEST_F(GuideTest, TheLabsTestsAndTheRowsCompared) {
  Outlet(30);
  Setpoint(50);
  Tune({9.408, 2000, 500});
  Automatic(true);
  Start();
  form.LabAction->trigger();
  DeadTime("1");
  Activate();
  Seconds(60);
  for (const char* h : {"0.5", "0.1"}) {
    const double took = Relay(h);
    ASSERT_TRUE(Lab().Relay());
    std::cout << "relay h " << h << ": Ku " << Lab().Relay()->Ku << " Pu " << Lab().Relay()->Pu << " a "
              << Lab().Relay()->Amplitude << " cycles " << Lab().Relay()->Cycles << " in " << took << " s\n";
    // "h = 0,5: Ku ≈ 8, Pu ≈ 6,8 s; h = 0,1: Ku ≈ 10,6, Pu ≈ 5,2 s, en unos 20 a 25 s"
    const bool wide = std::string(h) == "0.5";
    EXPECT_NEAR(Lab().Relay()->Ku, wide ? 8 : 10.6, 0.05);
    EXPECT_NEAR(Lab().Relay()->Pu, wide ? 6.8 : 5.2, 0.05);
    EXPECT_GE(took, 19);
    EXPECT_LE(took, 26);
    Seconds(30);
  }
  // "Ziegler-Nichols PID (Kp ≈ 6,2, TI 2,6 s, TD 0,65 s)"
  const TTuning znRow = Lab().Rows()[2].Tuning;
  EXPECT_NEAR(znRow.Kp, 6.2, 0.05);
  EXPECT_EQ(znRow.TI, 2600u);
  EXPECT_EQ(znRow.TD, 650u);

  // The step test: manual, V1 as V2.
  Automatic(false);
  Inlet(30);
  Seconds(3);
  const double before = Level();
  LabStepBt(Lab())->click();
  double waited = 0;
  while (LabStepBt(Lab())->text() != QStringLiteral("&Escalón") && waited < 120) {
    Seconds(0.04);
    waited += 0.04;
  }
  ASSERT_TRUE(Lab().Model());
  std::cout << "step test in " << waited << " s: kind " << static_cast<int>(Lab().Model()->Kind) << " k "
            << Lab().Model()->Gain << " theta " << Lab().Model()->Theta << " level " << before << " -> " << Level()
            << " | " << LabStepModel(Lab())->text().toStdString() << "\n";
  // "integrador: k = 0,1 %/s por %, θ ≈ 1,2 s"; the pulse brings the level back within 1.5 points.
  EXPECT_EQ(Lab().Model()->Kind, TModelKind::Integrating);
  EXPECT_NEAR(Lab().Model()->Gain, 0.1, 0.005);
  EXPECT_NEAR(Lab().Model()->Theta, 1.2, 0.05);
  EXPECT_LT(std::abs(Level() - before), 1.5);
  EXPECT_NEAR(waited, 65, 0.5);
  // "SIMC PI: Kp ≈ 3,1, TI ≈ 12,8 s"
  EXPECT_NEAR(Lab().Rows()[5].Tuning.Kp, 3.1, 0.05);
  EXPECT_NEAR(Lab().Rows()[5].Tuning.TI, 12800, 50);

  // The rows compared: Ziegler-Nichols PID, then SIMC PI, each from 50 % settled.
  Automatic(true);
  Seconds(1);
  for (const std::size_t row : {std::size_t{2}, std::size_t{5}}) {
    LabUseBt(Lab(), static_cast<int>(row))->click();
    Activate();
    Seconds(60);
    Setpoint(60);
    Seconds(60);
    Print(row == 2 ? "ZN PID row" : "SIMC PI row", Newest());
    const TEventFigures f = Newest().Figures;
    if (row == 2) {
      // "sobreoscila un 22 %, se establece en unos 16 s, recorrido de salida ≈ 100 %"
      EXPECT_NEAR(*f.Overshoot, 22, 0.5);
      EXPECT_NEAR(*f.SettlingTime, 16, 0.5);
      EXPECT_NEAR(f.OutputTravel, 100, 2);
    } else {
      // "un 16 %, unos 34 s, ≈ 43 %"
      EXPECT_NEAR(*f.Overshoot, 16, 0.5);
      EXPECT_NEAR(*f.SettlingTime, 34, 0.5);
      EXPECT_NEAR(f.OutputTravel, 43, 0.5);
    }
    Setpoint(50);
    Seconds(60);
  }
  LabTauCEdit(Lab())->setText(QStringLiteral("1"));
  Lab().LabTauCEditExit();
  // "con τc = 1 s la fila da Kp ≈ 4,5 y TI ≈ 8,8 s"
  EXPECT_NEAR(Lab().Rows()[5].Tuning.Kp, 4.5, 0.05);
  EXPECT_NEAR(Lab().Rows()[5].Tuning.TI, 8800, 50);
  // The initial tuning with θ = 1 s.
  LabUseBt(Lab(), 0)->click();
  Activate();
  Setpoint(60);
  Seconds(60);
  Print("initial theta 1", Newest());
  // "sobreoscila cerca del 80 % y no llega a establecerse"
  EXPECT_NEAR(*Newest().Figures.Overshoot, 80, 2);
  EXPECT_FALSE(Newest().Figures.SettlingTime);
  // Without dead time.
  DeadTime("0");
  Activate();
  Setpoint(50);
  Seconds(40);
  Relay("0.5");
  // "Ku ≈ 21 y Pu ≈ 2,8 s"
  EXPECT_NEAR(Lab().Relay()->Ku, 21, 0.5);
  EXPECT_NEAR(Lab().Relay()->Pu, 2.8, 0.05);

  // The self-regulating tank: gravity discharge, V1 70 %, V2 100 %, in manual to its balance.
  Automatic(false);
  TkGravityDischRadio(form)->setChecked(true);
  TkPanel(form)->TkApplyBtClick();
  Activate();
  Inlet(70);
  Outlet(100);
  Seconds(150);
  const double balance = Level();
  LabStepBt(Lab())->click();
  waited = 0;
  while (LabStepBt(Lab())->text() != QStringLiteral("&Escalón") && waited < 120) {
    Seconds(0.04);
    waited += 0.04;
  }
  ASSERT_TRUE(Lab().Model());
  std::cout << "gravity step: level " << balance << " kind " << static_cast<int>(Lab().Model()->Kind) << " K "
            << Lab().Model()->Gain << " tau " << Lab().Model()->Tau << " theta " << Lab().Model()->Theta << " | "
            << LabStepModel(Lab())->text().toStdString() << "\n";
  // "gana el primer orden con retardo (K ≈ 1,5 % por %, τ ≈ 15 s)"
  EXPECT_EQ(Lab().Model()->Kind, TModelKind::Fopdt);
  EXPECT_NEAR(Lab().Model()->Gain, 1.5, 0.05);
  EXPECT_NEAR(Lab().Model()->Tau, 15, 0.5);
  Stop();
}

// The fourth exercise in one run, each step from the default options, as its words say.
TEST_F(GuideTest, TheFourthExerciseInOneRun) {
  Outlet(30);
  Setpoint(50);
  Tune({9.408, 2000, 500});
  Automatic(true);
  Start();
  form.LabAction->trigger();
  DeadTime("1");
  form.ControllerAction->trigger();
  Activate();
  Seconds(60);
  // 1. "46,9 % y 4,6 s; 10,9 % y 2,1 s; 14,8 % y 3,0 s"
  const struct {
    int Index;
    double Overshoot, Saturated;
  } windups[] = {{0, 46.9, 4.6}, {1, 10.9, 2.1}, {2, 14.8, 3.0}};
  for (const auto& w : windups) {
    AntiWindup(w.Index);
    Setpoint(60);
    Seconds(60);
    Setpoint(50);
    Seconds(60);
    Print("windup", Newest());
    EXPECT_NEAR(*Newest().Figures.Overshoot, w.Overshoot, 0.05);
    EXPECT_NEAR(Newest().Figures.SaturatedTime, w.Saturated, 0.05);
  }
  AntiWindup(0);
  Seconds(60);
  // 2. "salta unos 24 puntos ... 19,9 %"; with the derivative on the measurement "0,5 puntos ... 22,2 %"
  for (const bool onMeasurement : {false, true}) {
    if (onMeasurement) {
      Tick(DerivativeOnMeasurementCheck(form));
      Seconds(60);
    }
    Setpoint(60);
    const double kick = LargestMove(1);
    Seconds(59);
    Print(onMeasurement ? "kick dm" : "kick", Newest());
    EXPECT_NEAR(kick, onMeasurement ? 0.5 : 24, onMeasurement ? 0.05 : 0.5);
    EXPECT_NEAR(*Newest().Figures.Overshoot, onMeasurement ? 22.2 : 19.9, 0.05);
    Setpoint(50);
    Seconds(60);
  }
  Tick(DerivativeOnMeasurementCheck(form));
  EXPECT_EQ(form.Loop().PidOptions(), TPidOptions{});
  Seconds(60);
  // 3. Noise 5 for 30 s, without the filter and with N = 10.
  for (const bool filtered : {false, true}) {
    if (filtered) {
      Enter(FilterNEdit(form), "10");
      Seconds(60);
    }
    Noise(5);
    Seconds(30);
    Print(filtered ? "noise N=10" : "noise", Newest());
    // "unos 8000 % ... unos 1100 %; IAE de 0,2 a 0,4 frente a 1,5 a 3,6": the noise differs per run.
    EXPECT_NEAR(Newest().Figures.OutputTravel, filtered ? 1100 : 8000, filtered ? 100 : 500);
    EXPECT_GE(Newest().Figures.Iae, filtered ? 0.2 : 1.5);
    EXPECT_LE(Newest().Figures.Iae, filtered ? 0.4 : 3.6);
    Noise(0);
  }
  Enter(FilterNEdit(form), "");
  EXPECT_EQ(form.Loop().PidOptions(), TPidOptions{});
  Seconds(60);
  // 4. b = 0.5: "1,1 % en vez del 19,9 %, subida de 2,8 s en vez de 1,5 s, 87 % frente a 155 %"
  Enter(SetpointWeightEdit(form), "0.5");
  Seconds(60);
  Setpoint(60);
  Seconds(60);
  Print("b 0.5", Newest());
  EXPECT_NEAR(*Newest().Figures.Overshoot, 1.1, 0.05);
  EXPECT_NEAR(*Newest().Figures.RiseTime, 2.8, 0.05);
  EXPECT_NEAR(Newest().Figures.OutputTravel, 87, 0.5);
  Setpoint(50);
  Seconds(60);
  Enter(SetpointWeightEdit(form), "1");
  EXPECT_EQ(form.Loop().PidOptions(), TPidOptions{});
  Seconds(60);
  // 5. V3 to 20 %: "IAE 7,6 %·s, error pico 2,4 %"; with feedforward "1,2 %·s y 0,4 %"
  for (const bool feedforward : {false, true}) {
    if (feedforward) {
      Tick(FeedforwardCheck(form));
      Seconds(60);
    }
    ExtraInlet(20);
    Seconds(30);
    Print(feedforward ? "V3 ff" : "V3", Newest());
    EXPECT_NEAR(Newest().Figures.Iae, feedforward ? 1.2 : 7.6, 0.05);
    EXPECT_NEAR(Newest().Figures.PeakError, feedforward ? 0.4 : 2.4, 0.05);
    ExtraInlet(0);
    Seconds(60);
  }
  Stop();
}

// The fifth exercise: the margins of the two tunings, θ = 2 s unstable, and the 5-point step whose
// predicted figures the panel gives beside the measured ones.
TEST_F(GuideTest, TheFifthExercisePredictsAndMeasures) {
  Outlet(30);
  Setpoint(50);
  Tune({9.408, 2000, 500});
  Automatic(true);
  Start();
  form.LabAction->trigger();
  DeadTime("1");
  form.LoopAnalysisAction->trigger();
  Activate();
  Seconds(60);
  EXPECT_TRUE(LoopGainMarginLabel(form)->text().contains(QStringLiteral("1.74 (4.8 dB)")));
  EXPECT_TRUE(LoopPhaseMarginLabel(form)->text().contains(QStringLiteral("27.2°")));
  EXPECT_TRUE(LoopDelayMarginLabel(form)->text().contains(QStringLiteral("0.51 s")));
  EXPECT_TRUE(LoopMsLabel(form)->text().contains(QStringLiteral("2.44")));
  DeadTime("2");
  Seconds(1);
  EXPECT_TRUE(LoopStatusLabel(form)->text().startsWith(QStringLiteral("Inestable")));
  DeadTime("1");
  Seconds(60);
  Setpoint(55);
  Seconds(60);
  Print("ZN 5 points", Newest());
  // "Predicho: subida 1,629 s, sobreosc. 14,072 %, establec. 10,0 s"; F2: 1,628 s, 14,081 % and 9,96 s
  EXPECT_TRUE(LoopResponseNote(form)->text().contains(
      QStringLiteral("Predicho: subida 1.629 s, sobreosc. 14.072 %, establec. 10.0 s.")))
      << LoopResponseNote(form)->text().toStdString();
  EXPECT_NEAR(*Newest().Figures.RiseTime, 1.628, 0.0005);
  EXPECT_NEAR(*Newest().Figures.Overshoot, 14.081, 0.0005);
  EXPECT_NEAR(*Newest().Figures.SettlingTime, 9.96, 0.005);
  Setpoint(50);
  Seconds(60);
  Tune({3.236, 12360, 0});
  Seconds(1);
  EXPECT_TRUE(LoopGainMarginLabel(form)->text().contains(QStringLiteral("4.28 (12.6 dB)")));
  EXPECT_TRUE(LoopPhaseMarginLabel(form)->text().contains(QStringLiteral("55.4°")));
  EXPECT_TRUE(LoopDelayMarginLabel(form)->text().contains(QStringLiteral("2.9 s")));
  EXPECT_TRUE(LoopMsLabel(form)->text().contains(QStringLiteral("1.43")));
  Stop();
}

// "Dos pulsaciones son dos cambios": two Page Ups 0.3 s apart make one event that overshoots 15.8 %,
// not the 19.9 % of one step of 10 points.
TEST_F(GuideTest, TwoPageUpsAreOneEventButNotOneStep) {
  Outlet(30);
  Setpoint(50);
  Tune({9.408, 2000, 500});
  Automatic(true);
  Start();
  form.LabAction->trigger();
  DeadTime("1");
  Activate();
  Seconds(60);
  const std::size_t before = form.EvaluationEvents().size();
  for (int press = 0; press < 2; ++press) {
    if (press == 1) Seconds(0.3);
    Activate();
    SPTrack(form)->setFocus();
    QTest::keyClick(SPTrack(form), Qt::Key_PageUp);
  }
  Seconds(60);
  EXPECT_EQ(form.EvaluationEvents().size(), before + 1);
  EXPECT_EQ(Newest().To, 60);
  EXPECT_NEAR(*Newest().Figures.Overshoot, 15.8, 0.05);
  Stop();
}

}  // namespace
}  // namespace vasorel::test
