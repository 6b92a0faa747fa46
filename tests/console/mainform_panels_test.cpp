#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "console/mainform.h"

namespace vasorel {
namespace {

class FloatingPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // A press, two moves and a release through the window, as the window system delivers them.
  void Drag(QWidget* surface, QPoint local, QPoint by, Qt::MouseButton button) {
    QWindow* window = form->windowHandle();
    const QPoint from = surface->mapTo(form.get(), local);
    QTest::mousePress(window, button, Qt::NoModifier, from);
    QTest::mouseMove(window, from + by / 2);
    QTest::mouseMove(window, from + by);
    QTest::mouseRelease(window, button, Qt::NoModifier, from + by);
  }

  int StackIndex(const QWidget* widget) const { return form->children().indexOf(const_cast<QWidget*>(widget)); }

  bool IsTopmost(const QWidget* panel) const {
    for (const QWidget* other :
         {form->PeriodPanel, form->TuningPanel, form->ZnPanel, form->TkPanel, form->AboutPanel}) {
      if (other != panel && !other->isHidden() && StackIndex(other) > StackIndex(panel)) return false;
    }
    return true;
  }

  std::unique_ptr<TMainForm> form;
};

TEST_F(FloatingPanelsTest, PanelsStartHiddenAboveTheFixedPanelsInTheirOrder) {
  const std::vector<QWidget*> order = {form->AboutBt,        form->StartPanel,   form->ControlPanel, form->GraphPanel,
                                       form->VariablesPanel, form->DisturbPanel, form->PipePanel,    form->PeriodPanel,
                                       form->TuningPanel,    form->ZnPanel,      form->TkPanel,      form->AboutPanel};
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    EXPECT_LT(StackIndex(order[i]), StackIndex(order[i + 1])) << i;
  }
  for (QWidget* panel : {form->PeriodPanel, form->TuningPanel, form->ZnPanel, form->TkPanel, form->AboutPanel}) {
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(panel->parentWidget(), form.get());
  }
}

struct TToggleRow {
  const char* Name;
  std::function<QAbstractButton*(TMainForm&)> Button;
  std::function<QWidget*(TMainForm&)> Panel;
};

const std::vector<TToggleRow>& ToggleRows() {
  static const std::vector<TToggleRow> rows = {
      {"PeriodBt", [](TMainForm& f) { return f.PeriodBt; }, [](TMainForm& f) { return f.PeriodPanel; }},
      {"ShowTuningBt", [](TMainForm& f) { return f.ShowTuningBt; }, [](TMainForm& f) { return f.TuningPanel; }},
      {"ZnShowBt", [](TMainForm& f) { return f.ZnShowBt; }, [](TMainForm& f) { return f.ZnPanel; }},
      {"PlantBt", [](TMainForm& f) { return f.PlantBt; }, [](TMainForm& f) { return f.TkPanel; }},
      {"AboutBt", [](TMainForm& f) { return f.AboutBt; }, [](TMainForm& f) { return f.AboutPanel; }},
  };
  return rows;
}

TEST_F(FloatingPanelsTest, EachButtonShowsItsPanelOnTopAndHidesItAgain) {
  // Everything else open first, so each panel has to come up through the others.
  for (QWidget* panel : {form->PeriodPanel, form->TuningPanel, form->ZnPanel, form->TkPanel, form->AboutPanel}) {
    panel->show();
  }
  for (const TToggleRow& row : ToggleRows()) {
    SCOPED_TRACE(row.Name);
    QWidget* panel = row.Panel(*form);
    panel->hide();
    row.Button(*form)->click();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(IsTopmost(panel));
    row.Button(*form)->click();
    EXPECT_TRUE(panel->isHidden());
    panel->show();
  }
}

TEST_F(FloatingPanelsTest, CloseButtonsHideTheirPanelAndNothingElse) {
  const struct {
    QAbstractButton* Close;
    QWidget* Panel;
  } rows[] = {
      {form->ZnCloseBt, form->ZnPanel}, {form->TkCloseBt, form->TkPanel}, {form->AboutCloseBt, form->AboutPanel}};
  for (const auto& row : rows) {
    row.Panel->show();
    const QPoint place = row.Panel->pos();
    row.Close->click();
    EXPECT_TRUE(row.Panel->isHidden());
    row.Close->click();
    EXPECT_TRUE(row.Panel->isHidden());
    EXPECT_EQ(row.Panel->pos(), place);
  }
}

TEST_F(FloatingPanelsTest, HidingAPanelThatHoldsTheFocusParksItOnTheStartPanel) {
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  const struct {
    QAbstractButton* Hide;
    QWidget* Panel;
    QWidget* Field;
  } rows[] = {{form->PlantBt, form->TkPanel, form->TkVolumeEdit},
              {form->TkCloseBt, form->TkPanel, form->V34SpeedEdit},
              {form->ZnCloseBt, form->ZnPanel, form->ZnKuEdit},
              {form->ZnShowBt, form->ZnPanel, form->ZnPuEdit},
              {form->ShowTuningBt, form->TuningPanel, form->TDValEdit}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(testing::Message() << "row " << i);
    row.Panel->show();
    form->ZnPanel->setVisible(row.Panel == form->ZnPanel);  // the calculator's own toggle
    form->TuningPanel->show();
    row.Field->setFocus();
    ASSERT_EQ(form->focusWidget(), row.Field);
    row.Hide->click();
    EXPECT_TRUE(row.Panel->isHidden());
    EXPECT_EQ(form->focusWidget(), form->StartPanel);
    // A key meant for the hidden field acts nowhere else.
    QTest::keyClick(form.get(), Qt::Key_Space);
    QTest::keyClick(form.get(), Qt::Key_Up);
    EXPECT_TRUE(form->SetPointCheck->isChecked());
    EXPECT_EQ(form->TDValEdit->text(), QStringLiteral("200"));
  }
  // Hiding a panel that does not hold the focus leaves it where it is.
  form->ZnPanel->show();
  form->ZnKuEdit->setFocus();
  form->PlantBt->click();
  form->PlantBt->click();
  EXPECT_EQ(form->focusWidget(), form->ZnKuEdit);
}

TEST_F(FloatingPanelsTest, ZieglerNicholsPanelOpensAboveTheTuningPanelWithTheCaretInKu) {
  form->ShowTuningBt->click();
  form->ZnShowBt->click();
  EXPECT_TRUE(form->ZnPanel->isVisible());
  EXPECT_GT(StackIndex(form->ZnPanel), StackIndex(form->TuningPanel));
  EXPECT_EQ(form->focusWidget(), form->ZnKuEdit);
  // Closing the tuning panel leaves the calculator open where it is.
  form->ShowTuningBt->click();
  EXPECT_TRUE(form->TuningPanel->isHidden());
  EXPECT_TRUE(form->ZnPanel->isVisible());
  form->ZnShowBt->click();
  EXPECT_TRUE(form->ZnPanel->isHidden());
}

TEST_F(FloatingPanelsTest, ShowingAboutOverThePlantPanelPutsAboutOnTop) {
  form->AboutBt->click();
  form->PlantBt->click();
  EXPECT_TRUE(IsTopmost(form->TkPanel));
  form->AboutBt->click();
  form->AboutBt->click();
  EXPECT_TRUE(IsTopmost(form->AboutPanel));
}

struct TDragRow {
  const char* What;
  std::function<QWidget*(TMainForm&)> Panel;
  std::function<QWidget*(TMainForm&)> Surface;
  QPoint At;  // in the surface's coordinates
  Qt::MouseButton Button;
  bool Moves;
};

const std::vector<TDragRow>& DragRows() {
  using F = TMainForm;
  static const std::vector<TDragRow> rows = {
      {"period label",
       [](F& f) { return f.PeriodPanel; },
       [](F& f) { return f.PeriodLabel; },
       {5, 6},
       Qt::LeftButton,
       true},
      {"frequency label",
       [](F& f) { return f.PeriodPanel; },
       [](F& f) { return f.FreqLabel; },
       {5, 6},
       Qt::RightButton,
       true},
      {"period background",
       [](F& f) { return f.PeriodPanel; },
       [](F& f) { return f.PeriodPanel; },
       {105, 34},
       Qt::LeftButton,
       true},
      {"tuning title strip",
       [](F& f) { return f.TuningPanel; },
       [](F& f) { return f.Label25; },
       {10, 10},
       Qt::LeftButton,
       true},
      {"tuning body",
       [](F& f) { return f.TuningPanel; },
       [](F& f) { return f.TuningPanel; },
       {5, 200},
       Qt::LeftButton,
       false},
      {"tuning caption",
       [](F& f) { return f.TuningPanel; },
       [](F& f) { return f.Label3; },
       {5, 8},
       Qt::LeftButton,
       false},
      {"Kp edit",
       [](F& f) { return f.TuningPanel; },
       [](F& f) { return f.KpValEdit; },
       {10, 10},
       Qt::LeftButton,
       false},
      {"calculator heading",
       [](F& f) { return f.ZnPanel; },
       [](F& f) { return f.ZnLabel; },
       {20, 6},
       Qt::RightButton,
       true},
      {"calculator background",
       [](F& f) { return f.ZnPanel; },
       [](F& f) { return f.ZnPanel; },
       {5, 160},
       Qt::MiddleButton,
       true},
      {"calculator unit label",
       [](F& f) { return f.ZnPanel; },
       [](F& f) { return f.Label35; },
       {5, 6},
       Qt::LeftButton,
       false},
      {"calculator result caption",
       [](F& f) { return f.ZnPanel; },
       [](F& f) { return f.Label37; },
       {10, 6},
       Qt::LeftButton,
       false},
      {"calculator bevel",
       [](F& f) { return f.ZnPanel; },
       [](F& f) { return f.Bevel6; },
       {100, 1},
       Qt::LeftButton,
       false},
      {"plant background",
       [](F& f) { return f.TkPanel; },
       [](F& f) { return f.TkPanel; },
       {5, 340},
       Qt::RightButton,
       true},
      {"plant title strip",
       [](F& f) { return f.TkPanel; },
       [](F& f) { return f.Label19; },
       {10, 10},
       Qt::LeftButton,
       true},
      {"plant caption Tanque",
       [](F& f) { return f.TkPanel; },
       [](F& f) { return f.Label30; },
       {5, 6},
       Qt::LeftButton,
       true},
      {"plant field label",
       [](F& f) { return f.TkPanel; },
       [](F& f) { return f.Label20; },
       {30, 8},
       Qt::LeftButton,
       true},
      {"plant valves caption",
       [](F& f) { return f.TkPanel; },
       [](F& f) { return f.Label56; },
       {30, 6},
       Qt::LeftButton,
       true},
      {"plant V3 y V4 label",
       [](F& f) { return f.TkPanel; },
       [](F& f) { return f.Label61; },
       {30, 8},
       Qt::LeftButton,
       true},
      {"plant unit label",
       [](F& f) { return f.TkPanel; },
       [](F& f) { return f.Label45; },
       {5, 6},
       Qt::LeftButton,
       false},
      {"plant result caption",
       [](F& f) { return f.TkPanel; },
       [](F& f) { return f.Label28; },
       {20, 6},
       Qt::LeftButton,
       false},
      {"plant volume edit",
       [](F& f) { return f.TkPanel; },
       [](F& f) { return f.TkVolumeEdit; },
       {10, 10},
       Qt::LeftButton,
       false},
      {"plant bevel", [](F& f) { return f.TkPanel; }, [](F& f) { return f.Bevel8; }, {100, 1}, Qt::LeftButton, false},
      {"about background",
       [](F& f) { return f.AboutPanel; },
       [](F& f) { return f.AboutPanel; },
       {5, 240},
       Qt::LeftButton,
       true},
      {"about text line",
       [](F& f) { return f.AboutPanel; },
       [](F& f) { return f.Label36; },
       {160, 9},
       Qt::RightButton,
       true},
      {"about picture",
       [](F& f) { return f.AboutPanel; },
       [](F& f) { return f.LogoImage; },
       {150, 50},
       Qt::LeftButton,
       false},
      {"about bevel frame",
       [](F& f) { return f.AboutPanel; },
       [](F& f) { return f.Bevel5; },
       {5, 5},
       Qt::LeftButton,
       false},
  };
  return rows;
}

TEST_F(FloatingPanelsTest, GrabSurfacesDragTheirPanelWithAnyButtonAndOtherControlsDoNot) {
  for (const TDragRow& row : DragRows()) {
    SCOPED_TRACE(row.What);
    QWidget* panel = row.Panel(*form);
    panel->show();
    panel->raise();
    const QPoint start = panel->pos();
    Drag(row.Surface(*form), row.At, {-30, 20}, row.Button);
    EXPECT_EQ(panel->pos(), row.Moves ? start + QPoint(-30, 20) : start);
    EXPECT_EQ(form->DraggedPanel(), nullptr);
    panel->move(start);
    panel->hide();
  }
}

TEST_F(FloatingPanelsTest, GrabbingAPanelBringsItToTheTop) {
  form->AboutBt->click();
  form->PlantBt->click();
  ASSERT_TRUE(IsTopmost(form->TkPanel));
  // The About panel's background still shows at its lower left corner.
  Drag(form->AboutPanel, {5, 240}, {0, 0}, Qt::LeftButton);
  EXPECT_TRUE(IsTopmost(form->AboutPanel));
}

TEST_F(FloatingPanelsTest, APanelStopsFollowingTheMouseAtTheRelease) {
  form->PlantBt->click();
  QWindow* window = form->windowHandle();
  const QPoint from = form->Label19->mapTo(form.get(), QPoint(10, 10));
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(window, from + QPoint(40, 30));
  EXPECT_EQ(form->DraggedPanel(), form->TkPanel);
  EXPECT_EQ(form->TkPanel->pos(), QPoint(395, 190));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 30));
  QTest::mouseMove(window, from + QPoint(80, 60));
  EXPECT_EQ(form->TkPanel->pos(), QPoint(395, 190));
}

TEST_F(FloatingPanelsTest, AHiddenPanelComesBackWhereItWasDropped) {
  form->PlantBt->click();
  Drag(form->Label19, {10, 10}, {-100, 50}, Qt::LeftButton);
  const QPoint dropped = form->TkPanel->pos();
  EXPECT_EQ(dropped, QPoint(255, 210));
  form->TkCloseBt->click();
  form->PlantBt->click();
  EXPECT_EQ(form->TkPanel->pos(), dropped);
}

TEST_F(FloatingPanelsTest, ADraggedPanelKeepsItsTopRowsInsideTheWindow) {
  form->PlantBt->click();
  Drag(form->Label19, {10, 10}, {0, 480}, Qt::LeftButton);
  EXPECT_EQ(form->TkPanel->pos(), QPoint(355, ClientHeight - DragKeepHeight));
  Drag(form->Label19, {10, 10}, {0, -(ClientHeight - DragKeepHeight) - 10}, Qt::LeftButton);
  EXPECT_EQ(form->TkPanel->pos(), QPoint(355, 0));
}

TEST(KeepPanelReachableTest, KeepsPartOfThePanelAndItsTopInsideTheClientArea) {
  const QSize panel(320, 350);
  const QSize client(1030, 665);
  const struct {
    QPoint Place;
    QPoint Kept;
  } cases[] = {
      {{355, 160}, {355, 160}},    // inside
      {{-200, 100}, {-200, 100}},  // partly out on the left, 120 px still in
      {{-500, 100}, {-280, 100}},  // only the last 40 px stay
      {{1200, 100}, {990, 100}},   // the first 40 px stay on the right
      {{300, -50}, {300, 0}},      // the top never leaves
      {{300, 700}, {300, 638}},    // the title rows stay above the bottom edge
      {{-999, 999}, {-280, 638}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeepPanelReachable(c.Place, panel, client), c.Kept) << c.Place.x() << "," << c.Place.y();
  }
}

}  // namespace
}  // namespace vasorel
