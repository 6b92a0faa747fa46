#include <gtest/gtest.h>

#include <QWidget>
#include <optional>

#include "console/panels/zncalcpanel.h"
#include "control/tuningrules.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"

namespace vasorel::test {
namespace {

TEST(ZnCalculatorTest, HandedUltimateValuesClearTheOldResultsAndReachTheRuleAsNumbers) {
  QWidget console;
  TZnPanel panel(&console);
  ZnPidRadio(panel)->setChecked(true);
  ZnKuEdit(panel)->setText(QStringLiteral("12"));
  ZnPuEdit(panel)->setText(QStringLiteral("4000"));
  panel.ZnCalculateBtClick();
  ASSERT_FALSE(ZnKpLabel(panel)->text().isEmpty());

  // The relay's result: the old Kp, TI and TD no longer belong to the fields beside them.
  const double ku = 10.5873;
  const double pu = 5.21347;
  panel.SetUltimate(ku, pu);
  EXPECT_EQ(ZnKuEdit(panel)->text(), QStringLiteral("10.59"));
  EXPECT_EQ(ZnPuEdit(panel)->text(), QStringLiteral("5213"));
  EXPECT_TRUE(ZnKpLabel(panel)->text().isEmpty());
  EXPECT_TRUE(ZnTiLabel(panel)->text().isEmpty());
  EXPECT_TRUE(ZnTdLabel(panel)->text().isEmpty());

  // "Calcular" then uses the numbers behind the texts, not the rounded texts.
  ZnUseCheck(panel)->setChecked(true);
  std::optional<TTuning> chosen;
  QObject::connect(&panel, &TZnPanel::tuningChosen, [&chosen](const TTuning& tuning) { chosen = tuning; });
  panel.ZnCalculateBtClick();
  ASSERT_TRUE(chosen);
  const TTuning tuning = *chosen;
  const TTuning expected = ZieglerNichols(TZnRule::PID, ku, pu * 1000).Tuning;
  EXPECT_EQ(tuning.Kp, expected.Kp);
  EXPECT_EQ(tuning.TI, expected.TI);
  EXPECT_EQ(tuning.TD, expected.TD);
}

}  // namespace
}  // namespace vasorel::test
