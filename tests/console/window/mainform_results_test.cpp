#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "commandline/commandline.h"
#include "console/panels/evaluationpanel.h"
#include "console/widgets/application.h"
#include "console/widgets/settings.h"
#include "console/window/mainform.h"
#include "exercise/exercise.h"
#include "exercise/resultsfile.h"
#include "exercise/runevaluation.h"
#include "exercise/verify.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

// Who did an exercise, what the student did during it, the questions after it: the results file
// the window writes, the same as the command line's, verified by replaying it.

namespace vasorel::test {
namespace {

const QString Folder = QStringLiteral(VASOREL_EXERCISES_DIR);

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Lines(const QString& path) { return QString::fromUtf8(Bytes(path)).split(u'\n'); }

// The one file in `folder` whose name ends so.
QString Named(const QString& folder, const QString& ending) {
  for (const QString& name : QDir(folder).entryList(QDir::Files)) {
    if (name.endsWith(ending)) return QDir(folder).filePath(name);
  }
  return {};
}

TVerification Verify(const QString& results, const QString& exercise) {
  return VerifyResults(ParseResultsText(Bytes(results).toStdString()), Bytes(exercise).toStdString());
}

class ResultsTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    form.OpenExerciseDialog = [this](const QString&) { return DialogAnswer; };
  }

  void Open(const QString& file) {
    DialogAnswer = file;
    ExerciseOpenBt(form)->click();
  }

  // A file of the test's own in its folder.
  QString Write(const QString& name, const QByteArray& text) {
    const QString path = scratch.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return path;
  }

  // One tick of the timer as the threaded driver runs it, its messages delivered.
  void Tick() {
    gRunTick += 10;
    form.Loop().TimerTick();
    QCoreApplication::sendPostedEvents(&form, StepEventType);
  }
  bool PlayToTheEnd() {
    for (int i = 0; i < 20000 && form.Loop().Running(); ++i) Tick();
    return !form.Loop().Running();
  }

  QString DialogAnswer;
};

// Every exercise that ships, played in the window and by `vasorel --calificar` with the same
// tuning: the same results file line for line (its date aside), the same evaluation file (its
// clock aside) and the same log's values.
TEST_F(ResultsTest, TheCommandLinesGradeIsTheWindowsFileByFile) {
  for (const char* name : {"1-llenar-y-vaciar.ejercicio.toml", "2-salto-de-consigna.ejercicio.toml",
                           "3-perturbacion-de-carga.ejercicio.toml", "4-ziegler-nichols-con-retardo.ejercicio.toml",
                           "6-valvula-con-friccion.ejercicio.toml"}) {
    SCOPED_TRACE(name);
    const QString exercise = Folder + u'/' + QString::fromLatin1(name);
    const QString window = scratch.filePath(QString::fromLatin1(name) + QStringLiteral("-ventana"));
    const QString line = scratch.filePath(QString::fromLatin1(name) + QStringLiteral("-orden"));
    ASSERT_TRUE(QDir().mkpath(window));
    form.Log->LogDir = window + u'/';
    Open(exercise);
    ExerciseStartBt(form)->click();
    ASSERT_TRUE(PlayToTheEnd());

    std::ostringstream out, err;
    const std::optional<int> status =
        RunCommandLine({"--calificar", exercise.toStdString(), "--carpeta", line.toStdString()}, out, err, {});
    ASSERT_TRUE(status.has_value());
    EXPECT_LE(*status, 1) << err.str();

    const auto comparable = [](QStringList lines, int skippedColumn) {
      for (QString& text : lines) {
        if (text.startsWith(QStringLiteral("fecha;"))) text.clear();
        if (skippedColumn >= 0 && text.count(u';') > skippedColumn) {
          QStringList fields = text.split(u';');
          fields[skippedColumn].clear();
          text = fields.join(u';');
        }
      }
      return lines;
    };
    const QString windowResults = Named(window, QStringLiteral("-ejercicio.csv"));
    ASSERT_FALSE(windowResults.isEmpty());
    EXPECT_EQ(comparable(Lines(windowResults), -1),
              comparable(Lines(Named(line, QStringLiteral("-ejercicio.csv"))), -1));
    EXPECT_EQ(comparable(Lines(Named(window, QStringLiteral("-evaluacion.csv"))), 1),
              comparable(Lines(Named(line, QStringLiteral("-evaluacion.csv"))), 1));
    // The log's date and time are the run's own: its values are the same.
    QStringList windowLog = Lines(windowResults.left(windowResults.size() - 14) + QStringLiteral(".csv"));
    const QString lineResults = Named(line, QStringLiteral("-ejercicio.csv"));
    QStringList lineLog = Lines(lineResults.left(lineResults.size() - 14) + QStringLiteral(".csv"));
    for (QStringList* log : {&windowLog, &lineLog}) {
      for (QString& record : *log) record = record.section(u';', 2);
    }
    EXPECT_GT(windowLog.size(), 1000);
    EXPECT_EQ(windowLog, lineLog);
    EXPECT_EQ(Verify(windowResults, exercise).Status, TVerification::TStatus::Identical);
  }
}

// What the student did during the run at ×20, paused and stepped in between: each command
// recorded with the step it took effect in, so the results file verifies by replaying them.
TEST_F(ResultsTest, TheStudentsCommandsAtAnySpeedAreRecordedWithTheirStepsAndVerify) {
  const QString exercise = Folder + QStringLiteral("/2-salto-de-consigna.ejercicio.toml");
  Open(exercise);
  ExerciseStartBt(form)->click();
  QTest::keyClick(&form, Qt::Key_F8);
  QTest::keyClick(&form, Qt::Key_F8);
  QTest::keyClick(&form, Qt::Key_F8);
  QTest::keyClick(&form, Qt::Key_F8);  // ×20
  ASSERT_EQ(form.Loop().Speed(), 20);
  for (int i = 0; i < 7; ++i) Tick();
  form.ControllerAction->trigger();
  BumplessCheck(form)->click();  // the law's options: a bumpless «Aplicar»
  for (int i = 0; i < 5; ++i) Tick();
  QTest::keyClick(&form, Qt::Key_F9);
  TuningPanel(form)->ShowTuning({25, 3000, 100});
  TuningPanel(form)->SetTuningBtClick();  // while paused
  QTest::keyClick(&form, Qt::Key_F10);
  Tick();
  QTest::keyClick(&form, Qt::Key_F10);
  Tick();
  TuningPanel(form)->ShowTuning({31.5, 4500, 150});
  TuningPanel(form)->SetTuningBtClick();
  QTest::keyClick(&form, Qt::Key_F9);
  QTest::keyClick(&form, Qt::Key_F7);  // ×10
  for (int i = 0; i < 13; ++i) Tick();
  BumplessCheck(form)->click();
  ASSERT_TRUE(PlayToTheEnd());

  const QString results = TSampleLog::SideFileName(form.Log->RunFile(), QStringLiteral("ejercicio"));
  const TResultsText file = ParseResultsText(Bytes(results).toStdString());
  ASSERT_EQ(file.Actions.size(), 4u);
  EXPECT_EQ(file.Actions[0].Action.Kind, TActionKind::Options);
  EXPECT_EQ(file.Actions[0].Step, 141u);  // after seven ticks of twenty steps
  EXPECT_EQ(file.Actions[1].Action.Kind, TActionKind::TuningBumpless);
  EXPECT_EQ(file.Actions[1].Step, 241u);
  EXPECT_EQ(file.Actions[2].Step, 249u);  // two refreshes later, stepped with F10
  EXPECT_EQ(file.Actions[3].Action.Kind, TActionKind::Options);
  const TVerification verified = Verify(results, exercise);
  EXPECT_EQ(verified.Status, TVerification::TStatus::Identical)
      << verified.Reason << (verified.Differences.empty() ? "" : verified.Differences[0]);
}

// The name and the ID typed before «Comenzar» name the results file and go into it; an exercise
// that asks for them does not start without them.
TEST_F(ResultsTest, WhoDidTheExerciseNamesItsResultsAndAnExerciseMayRequireIt) {
  QByteArray text = Bytes(Folder + QStringLiteral("/2-salto-de-consigna.ejercicio.toml"));
  text.replace("duracion_s = 65", "duracion_s = 40\nidentificacion = true");
  const QString exercise = Write(QStringLiteral("quien.ejercicio.toml"), text);
  Open(exercise);
  EXPECT_EQ(ExerciseNameEdit(form)->placeholderText(), QStringLiteral("obligatorio en este ejercicio"));
  ExerciseNameEdit(form)->setText(QStringLiteral("  Íñigo Muñoz  "));
  {
    TErrorBoxRecorder box;
    RunHandler([&] { form.ExerciseStartClick(); });
    ASSERT_EQ(box.Messages.size(), 1);
    EXPECT_EQ(box.Messages[0],
              QStringLiteral("Escriba su nombre y su identificador en el panel «Ejercicio»: este ejercicio los pide."));
    EXPECT_FALSE(form.Loop().Running());
  }
  ExerciseIdEdit(form)->setText(QStringLiteral("X-12/34"));
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(form.Loop().Running());
  EXPECT_FALSE(ExerciseNameEdit(form)->isEnabled());
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_TRUE(ExerciseNameEdit(form)->isEnabled());
  const QString results =
      TSampleLog::SideFileName(form.Log->RunFile(), QStringLiteral("ejercicio-Inigo-Munoz-X-12-34"));
  ASSERT_TRUE(QFileInfo(results).isFile()) << results.toStdString();
  const QStringList lines = Lines(results);
  EXPECT_TRUE(lines.contains(QStringLiteral("nombre;Íñigo Muñoz")));
  EXPECT_TRUE(lines.contains(QStringLiteral("identificador;X-12/34")));
  EXPECT_EQ(ExerciseNoteLabel(form)->text(),
            QStringLiteral("Resultado guardado en «%1».").arg(QFileInfo(results).fileName()));
}

// Remembered between runs of the program, under settings of the test's own.
TEST_F(ResultsTest, TheNameAndTheIdAreRememberedForTheNextRunOfTheProgram) {
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  RememberWindowPlaces(QStringLiteral("VasorelPruebas"), QStringLiteral("Tanque"));
  {
    TMainForm first;
    first.show();
    first.Log->LogDir = scratch.path() + u'/';
    first.OpenExerciseDialog = [](const QString&) {
      return Folder + QStringLiteral("/2-salto-de-consigna.ejercicio.toml");
    };
    ExerciseOpenBt(first)->click();
    ExerciseNameEdit(first)->setText(QStringLiteral("Ana García"));
    ExerciseIdEdit(first)->setText(QStringLiteral("111"));
    ExerciseStartBt(first)->click();
    ExerciseStartBt(first)->click();  // «Detener ejercicio»: who it was stays remembered
    first.close();
  }
  TMainForm second;
  second.show();
  second.ExerciseAction->trigger();
  EXPECT_EQ(ExerciseNameEdit(second)->text(), QStringLiteral("Ana García"));
  EXPECT_EQ(ExerciseIdEdit(second)->text(), QStringLiteral("111"));
  second.close();
  ForgetWindowPlaces();
  EXPECT_TRUE(QFileInfo::exists(settings.filePath(QStringLiteral("VasorelPruebas/Tanque.conf"))));
}

// After the run the panel asks the exercise's questions; each answer, typed with either mark, is
// graded against the run's own figure, and the results file is written again with the answers.
TEST_F(ResultsTest, TheQuestionsAreAskedAfterTheRunAndTheirAnswersGraded) {
  QByteArray text = Bytes(Folder + QStringLiteral("/2-salto-de-consigna.ejercicio.toml"));
  text +=
      "\n[[pregunta]]\ntexto = \"¿Cuánto pasa el nivel la consigna en la subida, en %?\"\nevento = 1\n"
      "cifra = \"sobreoscilacion_pct\"\ntolerancia_pct = 10\n"
      "\n[[pregunta]]\ntexto = \"¿En cuántos segundos se establece la bajada?\"\nevento = 2\n"
      "cifra = \"establecimiento_s\"\ntolerancia = 0.1\n";
  const QString exercise = Write(QStringLiteral("preguntas.ejercicio.toml"), text);
  form.ExerciseAction->trigger();
  Open(exercise);
  EXPECT_FALSE(ExerciseQuestionsCaption(form)->isHidden());
  EXPECT_EQ(ExercisePanel(form)->height(), 636);
  const auto answer = [&](int n) {
    return ExercisePanel(form)->findChild<QLineEdit*>(QStringLiteral("ExerciseAnswerEdit%1").arg(n));
  };
  ASSERT_NE(answer(1), nullptr);
  EXPECT_FALSE(answer(1)->isEnabled());
  // «Comenzar» reads the file again and asks what it asks now.
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(PlayToTheEnd());
  QLineEdit* first = answer(1);
  QLineEdit* second = answer(2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->isEnabled());
  EXPECT_TRUE(ExerciseAnswerBt(form)->isEnabled());
  EXPECT_EQ(ExerciseVerdictLabel(form)->text(), QStringLiteral("Responda las preguntas para terminar"));
  const QString results = TSampleLog::SideFileName(form.Log->RunFile(), QStringLiteral("ejercicio"));
  EXPECT_TRUE(Lines(results).contains(QStringLiteral("calificacion;no superado")));

  // A word is no number: refused, naming the question, and nothing graded.
  second->setText(QStringLiteral("cinco"));
  {
    TErrorBoxRecorder box;
    ExerciseAnswerBt(form)->click();
    ASSERT_EQ(box.Messages.size(), 1);
    EXPECT_TRUE(box.Messages[0].startsWith(QStringLiteral("La respuesta a la pregunta 2, «cinco», no es un número")))
        << box.Messages[0].toStdString();
  }
  EXPECT_TRUE(ExerciseAnswerBt(form)->isEnabled());
  // 0.843 % and 5.44 s: the first inside its 10 %, the second outside its 0.1 s.
  first->setText(QStringLiteral("0,9"));
  second->setText(QStringLiteral("5.2"));
  ExerciseAnswerBt(form)->click();
  EXPECT_FALSE(ExerciseAnswerBt(form)->isEnabled());
  EXPECT_FALSE(first->isEnabled());
  const auto verdict = [&](int n) {
    return ExercisePanel(form)->findChild<QLabel*>(QStringLiteral("ExerciseAnswerVerdict%1").arg(n))->text();
  };
  EXPECT_EQ(verdict(1), QStringLiteral("superado (marcha: 0.843)"));
  EXPECT_EQ(verdict(2), QStringLiteral("no superado (marcha: 5.44)"));
  EXPECT_EQ(ExerciseVerdictLabel(form)->text(), QStringLiteral("Ejercicio no superado"));
  const QStringList lines = Lines(results);
  EXPECT_TRUE(lines.contains(QStringLiteral("calificacion;no superado")));
  EXPECT_EQ(lines.count(QStringLiteral("criterio;evento;cifra;valor;condicion;limite;resultado;lazo")), 1);
  EXPECT_TRUE(lines.contains(QStringLiteral(
      "1;¿Cuánto pasa el nivel la consigna en la subida, en %?;1;sobreoscilacion_pct;0.843;0.9;10;;superado")))
      << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines.contains(
      QStringLiteral("2;¿En cuántos segundos se establece la bajada?;2;establecimiento_s;5.44;5.2;;0.1;no superado")));
  EXPECT_EQ(Verify(results, exercise).Status, TVerification::TStatus::Identical);
  EXPECT_EQ(ExerciseNoteLabel(form)->text(),
            QStringLiteral("Resultado guardado en «%1».").arg(QFileInfo(results).fileName()));
}

// The scorecard's columns and the windowless run's are one list.
TEST(EvaluationColumnsTest, TheConsolesHeaderIsTheWindowlessRunsColumns) {
  QStringList columns;
  for (std::string_view column : EvaluationColumns) columns.append(QString::fromUtf8(column.data(), column.size()));
  EXPECT_EQ(EvaluationHeader(), columns);
}

TEST_F(ResultsTest, AnExerciseWithoutQuestionsKeepsThePanelShort) {
  form.ExerciseAction->trigger();
  Open(Folder + QStringLiteral("/2-salto-de-consigna.ejercicio.toml"));
  EXPECT_TRUE(ExerciseQuestionsCaption(form)->isHidden());
  EXPECT_EQ(ExercisePanel(form)->size(), TExercisePanel::FirstSize());
}

}  // namespace
}  // namespace vasorel::test
