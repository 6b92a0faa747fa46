#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <cmath>
#include <vector>

#include "console/support.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

namespace vasorel::test {
namespace {

using PeriodPanelTest = RunFixture;

struct TPeriodCase {
  std::uint32_t ErrPerMax;
  const char* Period;
  const char* Frequency;
};

TEST_F(PeriodPanelTest, PeriodPanelShowsThePeriodAndItsFrequencyOnlyWhileVisible) {
  const std::vector<TPeriodCase> cases = {
      {0, "Período: 0 ms", "Frecuencia: 0.0 Hz"},
      {250, "Período: 250 ms", "Frecuencia: 4.0 Hz"},
      {3, "Período: 3 ms", "Frecuencia: 333.33 Hz"},
      {4000, "Período: 4000 ms", "Frecuencia: 0.25 Hz"},
  };
  PeriodBt(form)->click();
  ASSERT_FALSE(PeriodPanel(form)->isHidden());
  Start();
  for (const TPeriodCase& c : cases) {
    TStepSnapshot shot = Shot();
    shot.ErrPerMax = c.ErrPerMax;
    Messages(4, TrendSteady, shot);
    EXPECT_EQ(PeriodLabel(form)->text(), QString::fromUtf8(c.Period));
    EXPECT_EQ(FreqLabel(form)->text(), QString::fromUtf8(c.Frequency));
  }
  PeriodBt(form)->click();
  TStepSnapshot shot = Shot();
  shot.ErrPerMax = 250;
  Messages(4, TrendSteady, shot);
  EXPECT_EQ(PeriodLabel(form)->text(), QStringLiteral("Período: 4000 ms"));
  Stop();
}

}  // namespace
}  // namespace vasorel::test
