#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "console/window/mainform.h"
#include "support/console/controls.h"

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
    for (const QWidget* other : std::initializer_list<const QWidget*>{
             PeriodPanel(*form), TuningPanel(*form), ZnPanel(*form), TkPanel(*form), AboutPanel(*form)}) {
      if (other != panel && !other->isHidden() && StackIndex(other) > StackIndex(panel)) return false;
    }
    return true;
  }

  std::unique_ptr<TMainForm> form;
};

TEST_F(FloatingPanelsTest, PanelsStartHiddenAboveTheFixedPanelsInTheirOrder) {
  const std::vector<QWidget*> order = {AboutBt(*form),    StartPanel(*form),     ControlPanel(*form),
                                       GraphPanel(*form), VariablesPanel(*form), DisturbPanel(*form),
                                       PipePanel(*form),  PeriodPanel(*form),    TuningPanel(*form),
                                       ZnPanel(*form),    TkPanel(*form),        AboutPanel(*form)};
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    EXPECT_LT(StackIndex(order[i]), StackIndex(order[i + 1])) << i;
  }
  for (QWidget* panel : std::initializer_list<QWidget*>{PeriodPanel(*form), TuningPanel(*form), ZnPanel(*form),
                                                        TkPanel(*form), AboutPanel(*form)}) {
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
      {"PeriodBt", [](TMainForm& f) { return PeriodBt(f); }, [](TMainForm& f) { return PeriodPanel(f); }},
      {"ShowTuningBt", [](TMainForm& f) { return ShowTuningBt(f); }, [](TMainForm& f) { return TuningPanel(f); }},
      {"ZnShowBt", [](TMainForm& f) { return ZnShowBt(f); }, [](TMainForm& f) { return ZnPanel(f); }},
      {"PlantBt", [](TMainForm& f) { return PlantBt(f); }, [](TMainForm& f) { return TkPanel(f); }},
      {"AboutBt", [](TMainForm& f) { return AboutBt(f); }, [](TMainForm& f) { return AboutPanel(f); }},
  };
  return rows;
}

TEST_F(FloatingPanelsTest, EachButtonShowsItsPanelOnTopAndHidesItAgain) {
  // Everything else open first, so each panel has to come up through the others.
  for (QWidget* panel : std::initializer_list<QWidget*>{PeriodPanel(*form), TuningPanel(*form), ZnPanel(*form),
                                                        TkPanel(*form), AboutPanel(*form)}) {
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
      {ZnCloseBt(*form), ZnPanel(*form)}, {TkCloseBt(*form), TkPanel(*form)}, {AboutCloseBt(*form), AboutPanel(*form)}};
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
  } rows[] = {{PlantBt(*form), TkPanel(*form), TkVolumeEdit(*form)},
              {TkCloseBt(*form), TkPanel(*form), V34SpeedEdit(*form)},
              {ZnCloseBt(*form), ZnPanel(*form), ZnKuEdit(*form)},
              {ZnShowBt(*form), ZnPanel(*form), ZnPuEdit(*form)},
              {ShowTuningBt(*form), TuningPanel(*form), TDValEdit(*form)}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(testing::Message() << "row " << i);
    row.Panel->show();
    ZnPanel(*form)->setVisible(row.Panel == ZnPanel(*form));  // the calculator's own toggle
    TuningPanel(*form)->show();
    row.Field->setFocus();
    ASSERT_EQ(form->focusWidget(), row.Field);
    row.Hide->click();
    EXPECT_TRUE(row.Panel->isHidden());
    EXPECT_EQ(form->focusWidget(), StartPanel(*form));
    // A key meant for the hidden field acts nowhere else.
    QTest::keyClick(form.get(), Qt::Key_Space);
    QTest::keyClick(form.get(), Qt::Key_Up);
    EXPECT_TRUE(SetPointCheck(*form)->isChecked());
    EXPECT_EQ(TDValEdit(*form)->text(), QStringLiteral("200"));
  }
  // Hiding a panel that does not hold the focus leaves it where it is.
  ZnPanel(*form)->show();
  ZnKuEdit(*form)->setFocus();
  PlantBt(*form)->click();
  PlantBt(*form)->click();
  EXPECT_EQ(form->focusWidget(), ZnKuEdit(*form));
}

TEST_F(FloatingPanelsTest, ZieglerNicholsPanelOpensAboveTheTuningPanelWithTheCaretInKu) {
  ShowTuningBt(*form)->click();
  ZnShowBt(*form)->click();
  EXPECT_TRUE(ZnPanel(*form)->isVisible());
  EXPECT_GT(StackIndex(ZnPanel(*form)), StackIndex(TuningPanel(*form)));
  EXPECT_EQ(form->focusWidget(), ZnKuEdit(*form));
  // Closing the tuning panel leaves the calculator open where it is.
  ShowTuningBt(*form)->click();
  EXPECT_TRUE(TuningPanel(*form)->isHidden());
  EXPECT_TRUE(ZnPanel(*form)->isVisible());
  ZnShowBt(*form)->click();
  EXPECT_TRUE(ZnPanel(*form)->isHidden());
}

TEST_F(FloatingPanelsTest, ShowingAboutOverThePlantPanelPutsAboutOnTop) {
  AboutBt(*form)->click();
  PlantBt(*form)->click();
  EXPECT_TRUE(IsTopmost(TkPanel(*form)));
  AboutBt(*form)->click();
  AboutBt(*form)->click();
  EXPECT_TRUE(IsTopmost(AboutPanel(*form)));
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
       [](F& f) { return PeriodPanel(f); },
       [](F& f) { return PeriodLabel(f); },
       {5, 6},
       Qt::LeftButton,
       true},
      {"frequency label",
       [](F& f) { return PeriodPanel(f); },
       [](F& f) { return FreqLabel(f); },
       {5, 6},
       Qt::RightButton,
       true},
      {"period background",
       [](F& f) { return PeriodPanel(f); },
       [](F& f) { return PeriodPanel(f); },
       {105, 34},
       Qt::LeftButton,
       true},
      {"tuning title strip",
       [](F& f) { return TuningPanel(f); },
       [](F& f) { return CaptionWithText(*TuningPanel(f), QString::fromUtf8("S I N T O N I Z A C I O N")); },
       {10, 10},
       Qt::LeftButton,
       true},
      {"tuning body",
       [](F& f) { return TuningPanel(f); },
       [](F& f) { return TuningPanel(f); },
       {5, 200},
       Qt::LeftButton,
       false},
      {"tuning caption",
       [](F& f) { return TuningPanel(f); },
       [](F& f) { return CaptionWithText(*TuningPanel(f), QString::fromUtf8("Kp")); },
       {5, 8},
       Qt::LeftButton,
       false},
      {"Kp edit",
       [](F& f) { return TuningPanel(f); },
       [](F& f) { return KpValEdit(f); },
       {10, 10},
       Qt::LeftButton,
       false},
      {"calculator heading",
       [](F& f) { return ZnPanel(f); },
       [](F& f) {
         return CaptionWithText(*ZnPanel(f), QString::fromUtf8("Método de Sensibilidad Límite (Ziegler-Nichols)"));
       },
       {20, 6},
       Qt::RightButton,
       true},
      {"calculator background",
       [](F& f) { return ZnPanel(f); },
       [](F& f) { return ZnPanel(f); },
       {5, 160},
       Qt::MiddleButton,
       true},
      {"calculator unit label",
       [](F& f) { return ZnPanel(f); },
       [](F& f) { return CaptionWithText(*ZnPanel(f), QString::fromUtf8("[ms]")); },
       {5, 6},
       Qt::LeftButton,
       false},
      {"calculator result caption",
       [](F& f) { return ZnPanel(f); },
       [](F& f) { return CaptionWithText(*ZnPanel(f), QString::fromUtf8("Kp =")); },
       {10, 6},
       Qt::LeftButton,
       false},
      {"calculator bevel",
       [](F& f) { return ZnPanel(f); },
       [](F& f) { return BevelAt(*ZnPanel(f), QPoint(1, 27)); },
       {100, 1},
       Qt::LeftButton,
       false},
      {"plant background",
       [](F& f) { return TkPanel(f); },
       [](F& f) { return TkPanel(f); },
       {5, 340},
       Qt::RightButton,
       true},
      {"plant title strip",
       [](F& f) { return TkPanel(f); },
       [](F& f) {
         return CaptionWithText(*TkPanel(f), QString::fromUtf8("D E F I N I C I O N   D E   L A   P L A N T A"));
       },
       {10, 10},
       Qt::LeftButton,
       true},
      {"plant caption Tanque",
       [](F& f) { return TkPanel(f); },
       [](F& f) { return CaptionWithText(*TkPanel(f), QString::fromUtf8("Tanque:")); },
       {5, 6},
       Qt::LeftButton,
       true},
      {"plant field label",
       [](F& f) { return TkPanel(f); },
       [](F& f) { return CaptionWithText(*TkPanel(f), QString::fromUtf8("Volumen")); },
       {30, 8},
       Qt::LeftButton,
       true},
      {"plant valves caption",
       [](F& f) { return TkPanel(f); },
       [](F& f) { return CaptionWithText(*TkPanel(f), QString::fromUtf8("Válvulas (Velocidad de acción 0-100%):")); },
       {30, 6},
       Qt::LeftButton,
       true},
      {"plant V3 y V4 label",
       [](F& f) { return TkPanel(f); },
       [](F& f) { return CaptionWithText(*TkPanel(f), QString::fromUtf8("V3 y V4")); },
       {30, 8},
       Qt::LeftButton,
       true},
      {"plant unit label",
       [](F& f) { return TkPanel(f); },
       [](F& f) { return CaptionWithText(*TkPanel(f), QString::fromUtf8("[m³]")); },
       {5, 6},
       Qt::LeftButton,
       false},
      {"plant result caption",
       [](F& f) { return TkPanel(f); },
       [](F& f) { return CaptionWithText(*TkPanel(f), QString::fromUtf8("Altura =")); },
       {20, 6},
       Qt::LeftButton,
       false},
      {"plant volume edit",
       [](F& f) { return TkPanel(f); },
       [](F& f) { return TkVolumeEdit(f); },
       {10, 10},
       Qt::LeftButton,
       false},
      {"plant bevel",
       [](F& f) { return TkPanel(f); },
       [](F& f) { return BevelAt(*TkPanel(f), QPoint(1, 207)); },
       {100, 1},
       Qt::LeftButton,
       false},
      {"about background",
       [](F& f) { return AboutPanel(f); },
       [](F& f) { return AboutPanel(f); },
       {5, 240},
       Qt::LeftButton,
       true},
      {"about text line",
       [](F& f) { return AboutPanel(f); },
       [](F& f) { return CaptionWithText(*AboutPanel(f), QString::fromUtf8("Universidad Tecnológica de Vasorel")); },
       {160, 9},
       Qt::RightButton,
       true},
      {"about picture",
       [](F& f) { return AboutPanel(f); },
       [](F& f) { return LogoImage(f); },
       {150, 50},
       Qt::LeftButton,
       false},
      {"about bevel frame",
       [](F& f) { return AboutPanel(f); },
       [](F& f) { return BevelAt(*AboutPanel(f), QPoint(27, 21)); },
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
    EXPECT_FALSE(dynamic_cast<TFloatingPanel*>(panel)->Dragging());
    panel->move(start);
    panel->hide();
  }
}

TEST_F(FloatingPanelsTest, GrabbingAPanelBringsItToTheTop) {
  AboutBt(*form)->click();
  PlantBt(*form)->click();
  ASSERT_TRUE(IsTopmost(TkPanel(*form)));
  // The About panel's background still shows at its lower left corner.
  Drag(AboutPanel(*form), {5, 240}, {0, 0}, Qt::LeftButton);
  EXPECT_TRUE(IsTopmost(AboutPanel(*form)));
}

TEST_F(FloatingPanelsTest, APanelStopsFollowingTheMouseAtTheRelease) {
  PlantBt(*form)->click();
  QWindow* window = form->windowHandle();
  const QPoint from =
      CaptionWithText(*TkPanel(*form), QString::fromUtf8("D E F I N I C I O N   D E   L A   P L A N T A"))
          ->mapTo(form.get(), QPoint(10, 10));
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(window, from + QPoint(40, 30));
  EXPECT_TRUE(TkPanel(*form)->Dragging());
  EXPECT_EQ(TkPanel(*form)->pos(), QPoint(395, 190));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 30));
  QTest::mouseMove(window, from + QPoint(80, 60));
  EXPECT_EQ(TkPanel(*form)->pos(), QPoint(395, 190));
}

TEST_F(FloatingPanelsTest, AHiddenPanelComesBackWhereItWasDropped) {
  PlantBt(*form)->click();
  Drag(CaptionWithText(*TkPanel(*form), QString::fromUtf8("D E F I N I C I O N   D E   L A   P L A N T A")), {10, 10},
       {-100, 50}, Qt::LeftButton);
  const QPoint dropped = TkPanel(*form)->pos();
  EXPECT_EQ(dropped, QPoint(255, 210));
  TkCloseBt(*form)->click();
  PlantBt(*form)->click();
  EXPECT_EQ(TkPanel(*form)->pos(), dropped);
}

TEST_F(FloatingPanelsTest, ADraggedPanelKeepsItsTopRowsInsideTheWindow) {
  PlantBt(*form)->click();
  Drag(CaptionWithText(*TkPanel(*form), QString::fromUtf8("D E F I N I C I O N   D E   L A   P L A N T A")), {10, 10},
       {0, 480}, Qt::LeftButton);
  EXPECT_EQ(TkPanel(*form)->pos(), QPoint(355, ClientHeight - DragKeepHeight));
  Drag(CaptionWithText(*TkPanel(*form), QString::fromUtf8("D E F I N I C I O N   D E   L A   P L A N T A")), {10, 10},
       {0, -(ClientHeight - DragKeepHeight) - 10}, Qt::LeftButton);
  EXPECT_EQ(TkPanel(*form)->pos(), QPoint(355, 0));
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
