#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/support.h"
#include "console/widgets/application.h"
#include "console/widgets/theme.h"
#include "console/window/mainform.h"
#include "datalog/samplelog.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"

namespace vasorel {
namespace {

using test::TErrorBoxRecorder;

// A handler of a test's own, bound to a real control of the window like the window's own ones.
class TThrowingHandler : public QObject {
 public:
  void ParseTypedText() {
    ++Started;
    StrToFloat(QStringLiteral("abc"));
    ++Finished;
  }
  int Started = 0;
  int Finished = 0;
};

TEST(ErrorBoxTest, AnErrorInABoundHandlerEndsItShowsTheBoxAndTheWindowGoesOn) {
  TErrorBoxRecorder box;
  TMainForm form;
  form.show();
  TThrowingHandler handler;
  BindHandler(PeriodBt(form), &QPushButton::clicked, &handler, &TThrowingHandler::ParseTypedText);

  PeriodBt(form)->click();
  EXPECT_EQ(handler.Started, 1);
  EXPECT_EQ(handler.Finished, 0);
  ASSERT_EQ(box.Messages.size(), 1);
  EXPECT_EQ(box.Messages[0], QStringLiteral("'abc' is not a valid floating point value."));
  EXPECT_TRUE(PeriodPanel(form)->isVisible());

  // The window still answers: the same button toggles again, another one works too.
  PeriodBt(form)->click();
  EXPECT_TRUE(PeriodPanel(form)->isHidden());
  EXPECT_EQ(box.Messages.size(), 2);
  PlantBt(form)->click();
  EXPECT_TRUE(TkPanel(form)->isVisible());
}

TEST(ErrorBoxTest, RunHandlerShowsEveryKindOfError) {
  TErrorBoxRecorder box;
  RunHandler([] { throw EConvertError(QStringLiteral("'x' is not a valid integer value.")); });
  RunHandler([] { throw std::runtime_error("disk full"); });
  RunHandler([] { throw 42; });
  RunHandler([] {});
  EXPECT_EQ(box.Messages, (QStringList{QStringLiteral("'x' is not a valid integer value."), QStringLiteral("disk full"),
                                       QStringLiteral("An unexpected error occurred.")}));
}

class TThrowingObject : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("escaped an event handler");
    return QObject::event(event);
  }
};

TEST(ErrorBoxTest, TheApplicationCatchesWhatEscapesAnEventHandler) {
  ASSERT_NE(dynamic_cast<TApplication*>(qApp), nullptr);
  TErrorBoxRecorder box;
  TThrowingObject object;
  QEvent sent(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&object, &sent));
  QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  EXPECT_EQ(box.Messages,
            (QStringList{QStringLiteral("escaped an event handler"), QStringLiteral("escaped an event handler")}));
}

TEST(ErrorBoxTest, TheStandardBoxIsACriticalMessageTitledWithTheApplication) {
  SetErrorBox({});
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  // The box is modal; read it and press OK from inside its own event loop.
  QTimer::singleShot(0, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    title = shown->windowTitle();
    text = shown->text();
    icon = shown->icon();
    buttons = shown->standardButtons();
    shown->button(QMessageBox::Ok)->click();
  });
  ShowErrorBox(QStringLiteral("'abc' is not a valid floating point value."));
  test::InstallUnexpectedErrorBox();
  EXPECT_EQ(title, QStringLiteral("Vasorel - Tanque"));
  EXPECT_EQ(text, QStringLiteral("'abc' is not a valid floating point value."));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(ThemeTest, TheLavenderThemeIsFusionWithOurPaletteAndStyleSheet) {
  ApplyTheme(*qApp);
  EXPECT_EQ(QApplication::palette().color(QPalette::Button), LavenderPalette().color(QPalette::Button));
  EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QPushButton")));
  // A style sheet wraps the style it refines; without it the style shows its own name.
  qApp->setStyleSheet(QString());
  EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
  ApplyTheme(*qApp);
}

TEST(ThemeTest, AThemeThatCannotBeLoadedLeavesTheLookAsItWas) {
  ApplyTheme(*qApp);
  const QString sheet = qApp->styleSheet();
  const QColor button = QApplication::palette().color(QPalette::Button);
  EXPECT_THROW(ApplyTheme(*qApp, QStringLiteral(":/theme/missing.qss")), std::runtime_error);
  EXPECT_EQ(qApp->styleSheet(), sheet);
  EXPECT_EQ(QApplication::palette().color(QPalette::Button), button);
}

TEST(ApplicationTest, TheTitleIsTheProgramsName) { EXPECT_EQ(ApplicationTitle(), QStringLiteral("Vasorel - Tanque")); }

// The test binary starts through the program's own application object, as the program does.
TEST(ApplicationStartTest, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString file = scratch.filePath(QStringLiteral("limited.csv"));
  QStringList records;
  for (int i = 0; i < 126; ++i) records << QStringLiteral("2024-03-15;14:05:10.123;50.0;48.7;62.5");
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const TLogWriteResult result = TSampleLog::AppendToFile(file, records);
    // Exit codes: 0 failed as it should, 1 the write claimed success.
    _exit(result.Ok ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The failed batch was cut back: no torn line is left.
  QFile written(file);
  EXPECT_EQ(written.exists() ? written.size() : 0, 0);
}

TEST(ErrorBoxTest, TheBoxAndTheHintsSpeakInTheConsolesFace) {
  const std::unique_ptr<QMessageBox> box =
      MakeErrorBox(QStringLiteral("El volumen del tanque debe ser mayor que cero."));
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Vasorel - Tanque"));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  for (const QFont& font : {box->font(), QToolTip::font()}) {
    EXPECT_EQ(font.family(), ConsoleFontFamily());
    EXPECT_EQ(font.pixelSize(), FontPxRegular);
  }
  // The message itself, as it shows.
  const auto labels = box->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  for (const QLabel* label : labels) EXPECT_EQ(label->font().family(), ConsoleFontFamily());
}

TEST(ApplicationTest, QtsOwnButtonsSpeakSpanish) {
  ASSERT_TRUE(UseSpanishQtTexts(*QCoreApplication::instance()));
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Cancel | QMessageBox::Save);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancelar"));
  EXPECT_EQ(box.button(QMessageBox::Save)->text(), QStringLiteral("Guardar"));
  // Other tests read Qt's own texts in English.
  for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

}  // namespace
}  // namespace vasorel
