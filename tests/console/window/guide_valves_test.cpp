#include <gtest/gtest.h>

#include "guidefixture.h"

// The guide's sixth exercise, played as it tells it: every figure it quotes is asserted here within
// the rounding the guide uses.
namespace vasorel::test {
namespace {

// The sixth exercise: a sticking V1 makes the loop cycle; a tenth of the gain slows the cycle and
// makes it wider but does not end it; the X-Y readout reads the valve's S and J; the ideal valve
// settles.
TEST_F(GuideTest, TheSixthExerciseTellsAStickingValveFromTheTuning) {
  Outlet(50);
  Setpoint(50);
  Automatic(true);
  Start();
  Seconds(60);
  form.ValvesAction->trigger();
  Activate();
  const auto valve = [this](const char* s, const char* j) {
    Control<QLineEdit>(form, "ValveSEdit1")->setText(QString::fromUtf8(s));
    Control<QLineEdit>(form, "ValveJEdit1")->setText(QString::fromUtf8(j));
    Control<QAbstractButton>(form, "ValvesApplyBt")->click();
    Activate();
  };
  const auto period = [this] { return PeriodLabel(form)->text().section(u' ', 1, 1).toDouble() / 1000; };
  const auto readout = [this] { return Control<QLabel>(form, "ValveReadout")->text(); };
  PeriodBt(form)->click();
  // "S 5, J 1, Aplicar válvulas, la consigna a 55 %": a cycle of about 4,1 s and ±0,05 points.
  valve("5", "1");
  Setpoint(55);
  Seconds(120);
  const auto [low1, high1] = Swing(60);
  std::cout << "Kp 40: level " << low1 << " .. " << high1 << ", period " << period() << " s\n"
            << readout().toStdString() << "\n";
  EXPECT_NEAR(period(), 4.1, 0.05);
  EXPECT_NEAR((high1 - low1) / 2, 0.05, 0.005);
  // Kp 4, TI 5000 ms, TD 0: the cycle goes on, about 32 s and ±0,6 points; the readout reads
  // S 5,02 % and J 1,01 %.
  Tune({4, 5000, 0});
  Seconds(240);
  const auto [low2, high2] = Swing(120);
  std::cout << "Kp 4: level " << low2 << " .. " << high2 << ", period " << period() << " s\n"
            << readout().toStdString() << "\n";
  EXPECT_NEAR(period(), 32.2, 0.05);
  EXPECT_NEAR((high2 - low2) / 2, 0.6, 0.005);
  EXPECT_TRUE(readout().contains(QStringLiteral("S aparente 5.018 %, J aparente 1.014 %"))) << readout().toStdString();
  // The ideal valve, over the last minute: no stick-slip, the level still at the setpoint.
  auto* span = Control<QComboBox>(form, "ValvePlotSpanCombo");
  span->setCurrentIndex(span->findData(1));
  valve("0", "0");
  Seconds(120);
  const auto [low3, high3] = Swing(30);
  std::cout << "ideal: level " << low3 << " .. " << high3 << "\n" << readout().toStdString() << "\n";
  EXPECT_LT(high3 - low3, 0.01);
  EXPECT_NEAR(low3, 55, 0.01);
  EXPECT_TRUE(readout().contains(QStringLiteral("Sin pegadas que leer"))) << readout().toStdString();
  Stop();
}

}  // namespace
}  // namespace vasorel::test
