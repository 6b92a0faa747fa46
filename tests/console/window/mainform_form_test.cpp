#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QScreen>

#include <memory>
#include <vector>

#include "console/support.h"
#include "console/window/mainform.h"
#include "model/globals.h"
#include "support/console/controls.h"

namespace vasorel {
namespace {

TEST(MainFormWindowTest, ClientAreaIsFixedAtTheDesignSizeWithoutMaximise) {
  TMainForm form;
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.size(), QSize(1030, 665));
  EXPECT_EQ(form.minimumSize(), QSize(1030, 665));
  EXPECT_EQ(form.maximumSize(), QSize(1030, 665));
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Window));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Vasorel - Tanque"));
  form.resize(1200, 800);
  EXPECT_EQ(form.size(), QSize(1030, 665));
}

TEST(MainFormWindowTest, FirstShowingCentresTheWindowOnTheScreen) {
  TMainForm form;
  form.show();
  QApplication::processEvents();
  const QRect screen = form.screen()->availableGeometry();
  // The frame's margins may become known only after the window is up; they are the slack.
  const QRect frame = form.frameGeometry();
  const int slack = std::max(frame.width() - form.width(), frame.height() - form.height()) + 1;
  EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), slack);
  EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), slack);
}

TEST(MainFormWindowTest, KeyboardFocusStartsOnTheStartPanel) {
  TMainForm form;
  EXPECT_EQ(form.focusWidget(), StartPanel(form));
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.focusWidget(), StartPanel(form));
  EXPECT_NE(StartPanel(form)->focusPolicy(), Qt::NoFocus);
}

TEST(MainFormWindowTest, CreationZeroesTheStateAndSetsUpTheCycle) {
  TMainForm form;
  EXPECT_FALSE(form.Loop().Running());
  EXPECT_TRUE(form.Loop().Controller().ActIsCharge);
  EXPECT_EQ(form.Loop().Controller().Kp, 0);
  EXPECT_EQ(form.Loop().Controller().ErrPerMax, 0u);
  EXPECT_EQ(form.FFpsDivider, 0);
  EXPECT_EQ(CycleRate, 100);
  EXPECT_EQ(CycleInterval, 10);
  EXPECT_DOUBLE_EQ(form.Loop().Cycle().DeltaT(), 0.01);
  EXPECT_EQ(form.Loop().HRTimer().Interval, 10u);
  EXPECT_FALSE(form.Loop().TimerStarted());
  EXPECT_EQ(SpeedLabel(form)->text(), QStringLiteral("30 segundos"));
  // The tank and the setpoint lag come with the first showing.
  EXPECT_FALSE(form.Loop().Process().Present);
}

struct TShowText {
  const char* Name;
  QString (*Text)(const TMainForm&);
  QString Point;  // on a point locale
  QString Comma;  // on a comma locale
};

const std::vector<TShowText>& ShowTexts() {
  static const std::vector<TShowText> texts = {
      {"SpValLabel", [](const TMainForm& f) { return SpValLabel(f)->text(); }, "0.0%", "0,0%"},
      {"SpVal2Label", [](const TMainForm& f) { return SpVal2Label(f)->text(); }, "0.0%", "0,0%"},
      {"InValLabel", [](const TMainForm& f) { return InValLabel(f)->text(); }, "0.0%", "0,0%"},
      {"OuValLabel", [](const TMainForm& f) { return OuValLabel(f)->text(); }, "0.0%", "0,0%"},
      {"ChargeLabel", [](const TMainForm& f) { return ChargeLabel(f)->text(); }, "0.0%", "0,0%"},
      {"DischargeLabel", [](const TMainForm& f) { return DischargeLabel(f)->text(); }, "0.0%", "0,0%"},
      {"DisturbNoiseLabel", [](const TMainForm& f) { return DisturbNoiseLabel(f)->text(); }, "0.0%", "0,0%"},
      {"DisturbChargeLabel", [](const TMainForm& f) { return DisturbChargeLabel(f)->text(); }, "0.0%", "0,0%"},
      {"DisturbDischargeLabel", [](const TMainForm& f) { return DisturbDischargeLabel(f)->text(); }, "0.0%", "0,0%"},
      {"KpValEdit", [](const TMainForm& f) { return KpValEdit(f)->text(); }, "40.0", "40,0"},
      {"TIValEdit", [](const TMainForm& f) { return TIValEdit(f)->text(); }, "5000", "5000"},
      {"TDValEdit", [](const TMainForm& f) { return TDValEdit(f)->text(); }, "200", "200"},
      {"PeriodLabel", [](const TMainForm& f) { return PeriodLabel(f)->text(); }, "Período: 0 ms", "Período: 0 ms"},
      {"FreqLabel", [](const TMainForm& f) { return FreqLabel(f)->text(); }, "Frecuencia: 0.0 Hz",
       "Frecuencia: 0,0 Hz"},
      {"TkVolumeEdit", [](const TMainForm& f) { return TkVolumeEdit(f)->text(); }, "1.0", "1,0"},
      {"TkDiameterEdit", [](const TMainForm& f) { return TkDiameterEdit(f)->text(); }, "1.0", "1,0"},
      {"TkFlowEdit", [](const TMainForm& f) { return TkFlowEdit(f)->text(); }, "0.1", "0,1"},
      {"V1SpeedEdit", [](const TMainForm& f) { return V1SpeedEdit(f)->text(); }, "2.0", "2,0"},
      {"V2SpeedEdit", [](const TMainForm& f) { return V2SpeedEdit(f)->text(); }, "0.5", "0,5"},
      {"V34SpeedEdit", [](const TMainForm& f) { return V34SpeedEdit(f)->text(); }, "0.1", "0,1"},
  };
  return texts;
}

class MainFormShowTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { QLocale::setDefault(GetParam() ? QLocale(QLocale::Spanish, QLocale::Spain) : QLocale::c()); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(MainFormShowTest, FirstShowingWritesTheDefaultsWithTheLocalesSeparator) {
  const bool comma = GetParam();
  TMainForm form;
  form.show();
  QApplication::processEvents();
  for (const TShowText& t : ShowTexts()) {
    EXPECT_EQ(t.Text(form), QString::fromUtf8(comma ? t.Comma.toUtf8() : t.Point.toUtf8())) << t.Name;
  }
  EXPECT_TRUE(TkConstantDischRadio(form)->isChecked());
  EXPECT_FALSE(TkGravityDischRadio(form)->isChecked());
  ASSERT_TRUE(form.Loop().Process().Present);
  EXPECT_DOUBLE_EQ(form.Loop().Process().SetpointLagK, 0.005);
  EXPECT_DOUBLE_EQ(form.Loop().Process().Setpoint, 0);
  // The period labels grow with their texts.
  EXPECT_EQ(PeriodLabel(form)->width(),
            QFontMetrics(PeriodLabel(form)->font()).horizontalAdvance(PeriodLabel(form)->text()));
}

INSTANTIATE_TEST_SUITE_P(PointAndComma, MainFormShowTest, ::testing::Values(false, true));

TEST(MainFormWindowTest, ShowingAgainAfterHidingKeepsWhatTheOperatorChanged) {
  TMainForm form;
  form.show();
  QApplication::processEvents();
  KpValEdit(form)->setText(QStringLiteral("7"));
  form.hide();
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(KpValEdit(form)->text(), QStringLiteral("7"));
}

// Counts the wake-ups that reach the window.
class TStepSpy : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == StepEventType) ++Wakes;
    return false;
  }
  int Wakes = 0;
};

TEST(MainFormWindowTest, ControlStepsReachTheWindowInOrderFourTicksToAWakeUp) {
  // A timer without a period cannot start, and the run looks active with no step: the test runs
  // the ticks by hand, as the timer thread would run them.
  TCycle noPeriod = CycleForTimer(1);
  noPeriod.Interval = 0;
  TMainForm form(nullptr, TLoopBuilder().Cycle(noPeriod));
  form.show();
  QApplication::processEvents();
  TStepSpy spy;
  form.installEventFilter(&spy);
  // The messages wait in the mailbox until the fourth tick's end wakes the window.
  form.Loop().SetRunning(true);
  form.Loop().SetTimerActive(true);
  ASSERT_EQ(form.Loop().HRTimer().ID, 0u);
  form.FFpsDivider = 0;
  for (int step = 1; step <= 8; ++step) {
    form.Loop().TimerTick();
    QApplication::processEvents();
    EXPECT_EQ(spy.Wakes, step / 4) << step;
    // The fourth message of each wake-up is a refresh: one sample more in the trend.
    EXPECT_EQ(GraphPanel(form)->Graph().SetpointList().size(), static_cast<std::size_t>(step / 4)) << step;
  }
  EXPECT_TRUE(ZrLed(form)->LedOn());
  form.Loop().SetTimerActive(false);
  form.Loop().SetRunning(false);
}

TEST(MainFormWindowTest, ClosingStopsTheTimerAndLeavesTheRunFlag) {
  TMainForm form;
  form.show();
  QApplication::processEvents();
  form.Loop().SetRunning(true);
  form.Loop().SetTimerActive(true);
  ASSERT_TRUE(form.Loop().TimerStarted());
  form.close();
  EXPECT_FALSE(form.Loop().TimerStarted());
  EXPECT_TRUE(form.Loop().Running());
  form.Loop().SetRunning(false);
}

TEST(MainFormWindowTest, DestroyingTheWindowDuringARunStopsTheTimerFirst) {
  auto form = std::make_unique<TMainForm>();
  form->show();
  QApplication::processEvents();
  form->Loop().SetRunning(true);
  form->Loop().SetTimerActive(true);
  form.reset();  // must join the timer before the tank goes; a sanitizer run would catch it otherwise
  QApplication::processEvents();
  SUCCEED();
}

}  // namespace
}  // namespace vasorel
