/*
 * Checks that window places survive from one run to the next and are dropped when they no longer
 * suit the screen. The fixture sends QSettings to a temporary folder and switches remembering on
 * for each test, then off again. The first test calls the save and read functions directly. The
 * second plays several runs by building and destroying one main form after another, with the
 * stored settings as the link between them.
 */
#include "console/widgets/settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "console/panels/historywindow.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"

// Where the windows were left, kept between runs: in a settings folder and under an organisation
// of the test's own, so a developer's settings are never read nor touched.

namespace vasorel {
namespace {

class RememberedPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    // The paths come before RememberWindowPlaces because QSettings::setPath does not affect
    // settings objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Folder.path());
    RememberWindowPlaces(QStringLiteral("VasorelPruebas"), QStringLiteral("Tanque"));
  }
  // Remembering is switched off while the folder still exists, since Folder is destroyed with the
  // fixture, after TearDown.
  void TearDown() override { ForgetWindowPlaces(); }

  // On Unix the native format stores user settings as organisation/application.conf below the path
  // that was set.
  QString File() const { return Folder.filePath(QStringLiteral("VasorelPruebas/Tanque.conf")); }

  QTemporaryDir Folder;
};

TEST_F(RememberedPlacesTest, APlaceSavedIsReadBackAndNothingIsKeptWhenTheProgramDoesNotAsk) {
  EXPECT_FALSE(SavedWindowPlace(QStringLiteral("EvaluationPanel")));
  SaveWindowPlace(QStringLiteral("EvaluationPanel"), QRect(12, 34, 700, 272));
  EXPECT_EQ(SavedWindowPlace(QStringLiteral("EvaluationPanel")), QRect(12, 34, 700, 272));
  EXPECT_TRUE(QFileInfo::exists(File())) << File().toStdString();

  // Forgetting stops reading and saving but erases nothing: the first place is found again once
  // remembering is back on. The LabPanel place, saved in between, was never kept.
  ForgetWindowPlaces();
  EXPECT_FALSE(SavedWindowPlace(QStringLiteral("EvaluationPanel")));
  SaveWindowPlace(QStringLiteral("LabPanel"), QRect(1, 2, 600, 614));
  RememberWindowPlaces(QStringLiteral("VasorelPruebas"), QStringLiteral("Tanque"));
  EXPECT_FALSE(SavedWindowPlace(QStringLiteral("LabPanel")));
  EXPECT_EQ(SavedWindowPlace(QStringLiteral("EvaluationPanel")), QRect(12, 34, 700, 272));
}

// A second run opens each window where the first one left it; a place the screens no longer hold
// (off every screen, or larger than the screen) gives way to the placement rule.
TEST_F(RememberedPlacesTest, ASecondRunOpensTheWindowsWhereTheFirstLeftThemWhileTheScreenHoldsThem) {
  // The area without taskbars and the like, so the offsets below are counted from a corner where
  // windows may stand.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  {
    // The block ends the life of the form, so the next one starts afresh, as a new run would.
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.EvaluationAction->trigger();
    QWidget* evaluation = test::EvaluationPanel(form);
    ASSERT_TRUE(evaluation->isVisible());
    evaluation->move(screen.topLeft() + QPoint(40, 30));
    form.HistoryWindow()->show();
    form.HistoryWindow()->resize(500, 300);
    form.HistoryWindow()->move(screen.topLeft() + QPoint(60, 50));
    form.close();
  }
  // Only the corner is compared, since this run moved the panel without giving it a size.
  EXPECT_EQ(SavedWindowPlace(QStringLiteral("EvaluationPanel"))->topLeft(), screen.topLeft() + QPoint(40, 30));
  {
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.EvaluationAction->trigger();
    EXPECT_EQ(test::EvaluationPanel(form)->pos(), screen.topLeft() + QPoint(40, 30));
    form.HistoryWindow()->show();
    EXPECT_EQ(form.HistoryWindow()->pos(), screen.topLeft() + QPoint(60, 50));
    EXPECT_EQ(form.HistoryWindow()->size(), QSize(500, 300));
    form.HistoryWindow()->hide();
    form.close();
  }
  // Starts 5000 pixels beyond the right edge of the primary screen.
  SaveWindowPlace(QStringLiteral("EvaluationPanel"), QRect(screen.right() + 5000, 0, 700, 272));
  SaveWindowPlace(QStringLiteral("HistoryWindow"),
                  QRect(screen.topLeft(), screen.size() + QSize(300, 300)));  // larger than the screen
  {
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.EvaluationAction->trigger();
    // frameGeometry includes the window frame, so the title bar and borders must fit on the screen
    // too.
    EXPECT_TRUE(screen.contains(test::EvaluationPanel(form)->frameGeometry()));
    form.HistoryWindow()->show();
    EXPECT_TRUE(screen.contains(form.HistoryWindow()->frameGeometry()))
        << form.HistoryWindow()->frameGeometry().width() << "x" << form.HistoryWindow()->frameGeometry().height();
  }
}

}  // namespace
}  // namespace vasorel
