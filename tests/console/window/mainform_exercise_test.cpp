#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/panels/labpanel.h"
#include "console/widgets/application.h"
#include "console/window/mainform.h"
#include "exercise/exercise.h"
#include "exercise/grading.h"
#include "exercise/player.h"
#include "exercise/simulate.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

namespace vasorel::test {
namespace {

const QString Folder = QStringLiteral(VASOREL_EXERCISES_DIR);

// A results file's criteria table: its lines before the run's record.
QStringList CriteriaTable(const QStringList& lines) {
  const qsizetype record = lines.indexOf(QStringLiteral("clave;valor"));
  return lines.mid(0, record < 0 ? lines.size() : record);
}

// A results file's lines without the run's date, which two runs of the same never share.
QStringList WithoutDate(QStringList lines) {
  lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("fecha;")); });
  return lines;
}

// The digest of the values a run went through, from its results file.
QString RunDigest(const QStringList& lines) {
  for (const QString& line : lines) {
    if (line.startsWith(QStringLiteral("huella_marcha;"))) return line;
  }
  return {};
}

class ExerciseTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    form.OpenExerciseDialog = [this](const QString& folder) {
      DialogFolder = folder;
      return DialogAnswer;
    };
  }

  void Open(const QString& file) {
    DialogAnswer = file;
    ExerciseOpenBt(form)->click();
  }

  QString ResultsFile() const { return TSampleLog::SideFileName(form.Log->RunFile(), Text(ResultsTag)); }

  // A copy of a shipped exercise in the scratch folder, with `extra` lines after its first line.
  QString Copy(const QString& name, const QString& extra = {}) {
    QStringList lines = FileLines(Folder + u'/' + name);
    lines.insert(1, extra);
    const QString path = scratch.filePath(QStringLiteral("copia-") + name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join(u'\n').toUtf8() + '\n');
    return path;
  }

  // The log's values of every record of the last run, without their times.
  QStringList LoggedValues() const {
    QStringList values;
    for (const QString& line : FileLines(form.Log->RunFile())) {
      if (line.count(u';') >= 4) values.append(line.section(u';', 2));
    }
    return values;
  }

  QString DialogAnswer;
  QString DialogFolder;
};

TEST_F(ExerciseTest, F5ShowsThePanelAndOpenShowsTheExerciseReadyToStart) {
  QTest::keyClick(&form, Qt::Key_F5);
  EXPECT_FALSE(ExercisePanel(form)->isHidden());
  EXPECT_FALSE(ExerciseStartBt(form)->isEnabled());
  Open(Folder + QStringLiteral("/2-salto-de-consigna.ejercicio.toml"));
  EXPECT_EQ(ExerciseTitleLabel(form)->text(), QStringLiteral("Salto de consigna"));
  EXPECT_EQ(ExerciseFileLabel(form)->text(), QStringLiteral("2-salto-de-consigna.ejercicio.toml"));
  ASSERT_EQ(ExerciseEventTable(form)->rowCount(), 2);
  EXPECT_EQ(ExerciseEventTable(form)->item(0, 1)->text(), QStringLiteral("5.0"));
  EXPECT_EQ(ExerciseEventTable(form)->item(0, 2)->text(), QStringLiteral("consigna 60.0 %"));
  ASSERT_EQ(ExerciseCriterionTable(form)->rowCount(), 3);
  EXPECT_EQ(ExerciseCriterionTable(form)->item(0, 2)->text(), QStringLiteral("sobreoscilacion_pct"));
  EXPECT_EQ(ExerciseCriterionTable(form)->item(0, 3)->text(), QStringLiteral("<= 5.0"));
  EXPECT_TRUE(ExerciseStartBt(form)->isEnabled());
  QTest::keyClick(&form, Qt::Key_F5);
  EXPECT_TRUE(ExercisePanel(form)->isHidden());
}

TEST_F(ExerciseTest, AShippedExercisePlaysToTheEndAndGradesAsTheProgramAlwaysDoes) {
  const QString file = Folder + QStringLiteral("/2-salto-de-consigna.ejercicio.toml");
  Open(file);
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(form.Loop().Running());
  // The console took the exercise: "Guardar" held, the sliders it sets locked with their reason.
  EXPECT_TRUE(SaveBt(form)->Down());
  EXPECT_FALSE(SaveBt(form)->isEnabled());
  EXPECT_FALSE(SPTrack(form)->isEnabled());
  EXPECT_FALSE(DisturbChargeTrack(form)->isEnabled());
  EXPECT_FALSE(TkApplyBt(form)->isEnabled());
  EXPECT_EQ(SPTrack(form)->toolTip(), QStringLiteral("Lo fija el ejercicio en curso"));
  EXPECT_EQ(ExerciseStartBt(form)->text(), QStringLiteral("Detener e&jercicio"));
  PlayToTheEnd(1000);                             // 10 s: past the first event
  EXPECT_DOUBLE_EQ(SPTrack(form)->Amount(), 60);  // the locked slider follows the exercise's move

  ASSERT_TRUE(PlayToTheEnd());
  const TExercise exercise = ReadExerciseFile(std::filesystem::path(file.toStdString()));
  // The run ended on its last step, which its last refresh showed.
  EXPECT_EQ(form.Loop().LastSnapshot().Step, TExercisePlayer(exercise, form.Loop().Cycle().Rate).EndStep());
  // The same grade, figure by figure, as the run without a window from the same state.
  const TExerciseGrade expected = SimulateExercise(exercise, DefaultTuning).Grade;
  const std::vector<std::string> expectedLines = ResultLines(expected, '.');
  QStringList wanted;
  // As the log writes every line: one holding a blank (the limit's "<= 5.0") goes in quotes.
  // Plain lines, one field per column, whatever blanks a limit holds.
  for (const std::string& line : expectedLines) wanted.append(Text(line));
  EXPECT_EQ(CriteriaTable(FileLines(ResultsFile())), wanted);
  EXPECT_EQ(FileLines(ResultsFile()).value(0),
            QStringLiteral("criterio;evento;cifra;valor;condicion;limite;resultado;lazo"));

  QTableWidget* table = ExerciseCriterionTable(form);
  for (const TCriterionGrade& criterion : expected.Criteria) {
    const int row = criterion.Number - 1;
    EXPECT_EQ(table->item(row, 4)->text(), Text(FormatReal3(*criterion.Value, '.')));
    EXPECT_EQ(table->item(row, 5)->text(), Text(VerdictText(criterion.Passed)));
  }
  EXPECT_TRUE(expected.Passed);
  EXPECT_EQ(ExerciseVerdictLabel(form)->text(), QStringLiteral("Ejercicio superado"));
  EXPECT_EQ(ExerciseNoteLabel(form)->text(),
            QStringLiteral("Resultado guardado en «%1».").arg(QFileInfo(ResultsFile()).fileName()));
  // Everything back in the student's hands.
  EXPECT_TRUE(SPTrack(form)->isEnabled());
  EXPECT_TRUE(TkApplyBt(form)->isEnabled());
  EXPECT_TRUE(SPTrack(form)->toolTip().isEmpty());
  EXPECT_TRUE(SaveBt(form)->isEnabled());
  EXPECT_EQ(ExerciseStartBt(form)->text(), QStringLiteral("Comen&zar"));
}

TEST_F(ExerciseTest, TheResultsFileTakesTheLocalesDecimalMark) {
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  Open(Folder + QStringLiteral("/1-llenar-y-vaciar.ejercicio.toml"));
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(PlayToTheEnd());
  const QStringList lines = CriteriaTable(FileLines(ResultsFile()));
  ASSERT_GE(lines.size(), 2);
  for (int i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].section(u';', 3, 3).contains(u',')) << lines[i].toStdString();
    EXPECT_FALSE(lines[i].section(u';', 3, 4).contains(u'.')) << lines[i].toStdString();
  }
}

TEST_F(ExerciseTest, ABadFileIsRefusedWithItsLineAndChangesNothing) {
  TErrorBoxRecorder box;
  const QString good = Copy(QStringLiteral("2-salto-de-consigna.ejercicio.toml"));
  Open(good);
  const QString bad = scratch.filePath(QStringLiteral("malo.toml"));
  {
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("titulo = \"x\"\nduracion_s = 9\ndificultad = 3\n");
  }
  Open(bad);
  ASSERT_EQ(box.Messages.size(), 1);
  EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("Línea 3: la clave «dificultad» no existe en el archivo")))
      << box.Messages[0].toStdString();
  // The exercise shown is still the good one.
  EXPECT_EQ(ExercisePanel(form)->File(), good);
  EXPECT_EQ(ExerciseTitleLabel(form)->text(), QStringLiteral("Salto de consigna"));

  // A file spoilt after its opening is read again at the start: nothing starts, nothing is set.
  {
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("titulo = \"x\"\nduracion_s = 9\n[inicio]\nnivel = 150\n");
  }
  const bool saving = SaveBt(form)->Down();
  ExerciseStartBt(form)->click();
  ASSERT_EQ(box.Messages.size(), 2);
  EXPECT_TRUE(box.Messages[1].contains(
      QStringLiteral("Línea 4: «nivel» en [inicio] vale 150, fuera de su rango (de 0 a 100).")))
      << box.Messages[1].toStdString();
  EXPECT_FALSE(form.Loop().Running());
  EXPECT_EQ(SaveBt(form)->Down(), saving);
  EXPECT_TRUE(SPTrack(form)->isEnabled());
  EXPECT_EQ(form.Loop().Process().Tank.PercLoad, 0);
}

// The file's speed starts the run; the student's changes of speed during it change nothing of it.
TEST_F(ExerciseTest, AtTheFilesSpeedAndWithTheStudentsChangesTheRunIsTheSameAsAtOne) {
  const QString plain = Copy(QStringLiteral("3-perturbacion-de-carga.ejercicio.toml"));
  Open(plain);
  ExerciseStartBt(form)->click();
  ASSERT_EQ(form.Loop().Speed(), 1);
  ASSERT_TRUE(PlayToTheEnd());
  const QStringList valuesAtOne = LoggedValues();
  const QStringList resultsAtOne = FileLines(ResultsFile());
  ASSERT_GT(valuesAtOne.size(), 1000);

  QDir(scratch.path()).mkdir(QStringLiteral("rapido"));
  form.Log->LogDir = scratch.filePath(QStringLiteral("rapido")) + u'/';
  Open(Copy(QStringLiteral("3-perturbacion-de-carga.ejercicio.toml"), QStringLiteral("velocidad = 10")));
  EXPECT_TRUE(ExerciseDescriptionLabel(form)->text().contains(QStringLiteral("a velocidad ×10")));
  ExerciseStartBt(form)->click();
  EXPECT_EQ(form.Loop().Speed(), 10);
  EXPECT_TRUE(form.SpeedActions[3]->isChecked());
  Ticks(50);
  QTest::keyClick(&form, Qt::Key_F8);  // ×20
  Ticks(80);
  QTest::keyClick(&form, Qt::Key_F7);
  QTest::keyClick(&form, Qt::Key_F7);  // ×5
  ASSERT_EQ(form.Loop().Speed(), 5);
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_EQ(LoggedValues(), valuesAtOne);
  EXPECT_EQ(CriteriaTable(FileLines(ResultsFile())), CriteriaTable(resultsAtOne));
  EXPECT_EQ(RunDigest(FileLines(ResultsFile())), RunDigest(resultsAtOne));
  EXPECT_FALSE(RunDigest(resultsAtOne).isEmpty());
  EXPECT_EQ(ExerciseVerdictLabel(form)->text(), QStringLiteral("Ejercicio superado"));
}

// An exercise without a tuning of its own plays the one the student sees typed, applied or not; a
// field that does not parse refuses the start with the usual message and starts nothing.
TEST_F(ExerciseTest, ComenzarPlaysTheTuningTypedInThePanel) {
  Open(Folder + QStringLiteral("/2-salto-de-consigna.ejercicio.toml"));
  KpValEdit(form)->setText(QStringLiteral("abc"));
  {
    TErrorBoxRecorder box;
    ExerciseStartBt(form)->click();
    ASSERT_EQ(box.Messages.size(), 1);
    EXPECT_EQ(box.Messages[0], QStringLiteral("'abc' is not a valid floating point value."));
  }
  EXPECT_FALSE(form.Loop().Running());
  EXPECT_TRUE(SPTrack(form)->isEnabled());

  KpValEdit(form)->setText(QStringLiteral("12.5"));
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(form.Loop().Running());
  EXPECT_EQ(form.Loop().Tuning().Kp, 12.5);
  EXPECT_EQ(form.Loop().LastSnapshot().Tuning.Kp, 0);  // no step yet
  Step(4);
  EXPECT_EQ(form.Loop().LastSnapshot().Tuning.Kp, 12.5);
  ASSERT_TRUE(PlayToTheEnd());
  ASSERT_FALSE(form.EvaluationEvents().empty());
  EXPECT_EQ(form.EvaluationEvents().front().Tuning.Kp, 12.5);
}

// The exercise's plant reaches the loop once, exact; the plant panel shows every digit of it, so its
// "Aplicar" after the exercise applies the same plant, not a rounded one.
TEST_F(ExerciseTest, TheExercisesPlantIsShownWithItsDigitsAndAppliedAgainExactly) {
  const QString file = Copy(QStringLiteral("2-salto-de-consigna.ejercicio.toml"));
  QStringList lines = FileLines(file);
  lines.insert(lines.indexOf(QStringLiteral("[planta]")) + 1, QStringLiteral("caudal_max_m3s = 0.14"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(lines.join(u'\n').toUtf8() + '\n');
  }
  Open(file);
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(form.Loop().Running());
  EXPECT_EQ(form.Loop().Plant().MaxFlow, 0.14);
  EXPECT_EQ(TkFlowEdit(form)->text(), QStringLiteral("0.14"));
  ExerciseStartBt(form)->click();  // Detener
  ASSERT_FALSE(form.Loop().Running());
  test::ChangePlant(form.Loop(), [](TPlant& plant) { plant.MaxFlow = 0.1; });
  TkApplyBt(form)->click();
  EXPECT_EQ(form.Loop().Plant().MaxFlow, 0.14);
}

// While an exercise runs the lab cannot bend its grade: no relay, no step test, no "Utilizar", each
// saying why; the grade is the one of the same run left alone.
TEST_F(ExerciseTest, TheLabsTestsAndUtilizarAreLockedWhileAnExerciseRuns) {
  const QString file = Folder + QStringLiteral("/2-salto-de-consigna.ejercicio.toml");
  Open(file);
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(PlayToTheEnd());
  const QStringList alone = FileLines(ResultsFile());
  ASSERT_FALSE(alone.isEmpty());

  QDir(scratch.path()).mkdir(QStringLiteral("lab"));
  form.Log->LogDir = scratch.filePath(QStringLiteral("lab")) + u'/';
  form.LabAction->trigger();
  ExerciseStartBt(form)->click();
  Step(800);  // past the setpoint step, in automatic
  TLabPanel& lab = *LabPanel(form);
  EXPECT_FALSE(LabRelayBt(lab)->isEnabled());
  EXPECT_FALSE(LabStepBt(lab)->isEnabled());
  EXPECT_FALSE(LabUseBt(lab, 0)->isEnabled());
  EXPECT_TRUE(LabRelayBt(lab)->toolTip().contains(QStringLiteral("ejercicio")));
  {
    TErrorBoxRecorder box;
    RunHandler([&] { lab.LabRelayBtClick(); });
    RunHandler([&] { lab.LabStepBtClick(); });
    ASSERT_EQ(box.Messages.size(), 2);
    EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("la nota debe ser la de su sintonía")));
  }
  QTest::keyClick(&lab, Qt::Key_R, Qt::AltModifier);
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_EQ(WithoutDate(FileLines(ResultsFile())), WithoutDate(alone));
  // Afterwards the lab is the student's again.
  EXPECT_TRUE(LabRelayBt(lab)->isEnabled());
  EXPECT_TRUE(LabStepBt(lab)->isEnabled());
}

TEST_F(ExerciseTest, DetenerBeforeTheEndLeavesTheRunUngraded) {
  Open(Folder + QStringLiteral("/1-llenar-y-vaciar.ejercicio.toml"));
  ExerciseStartBt(form)->click();
  Step(1000);
  ASSERT_TRUE(form.Loop().Running());
  ExerciseStartBt(form)->click();
  EXPECT_FALSE(form.Loop().Running());
  EXPECT_EQ(ExerciseVerdictLabel(form)->text(), QStringLiteral("Ejercicio detenido antes del final: sin calificar"));
  EXPECT_FALSE(QFileInfo::exists(ResultsFile()));
  EXPECT_TRUE(ExerciseCriterionTable(form)->item(0, 5)->text().isEmpty());
  EXPECT_TRUE(SPTrack(form)->isEnabled());
  EXPECT_EQ(ExerciseStartBt(form)->text(), QStringLiteral("Comen&zar"));
  // The hook is gone: a run of the student's own goes on past the exercise's end.
  Start();
  Step(5000);
  EXPECT_TRUE(form.Loop().Running());
  EXPECT_EQ(form.Loop().LastSnapshot().Step, 5000u);
  Stop();
}

// A results file that cannot be written (here something that is no file stands at its name): told
// once, in the box and in the panel, never shown as saved, kept in memory, and written whole by
// «Guardar resultados» (Alt+G) once it can be.
TEST_F(ExerciseTest, UnwrittenResultsAreToldOnceKeptAndWrittenWholeByGuardarResultados) {
  TErrorBoxRecorder box;
  const QString file = Folder + QStringLiteral("/1-llenar-y-vaciar.ejercicio.toml");
  Open(file);
  EXPECT_FALSE(ExerciseSaveResultsBt(form)->isEnabled());
  ExerciseStartBt(form)->click();
  const QString results = ResultsFile();
  const QString name = QFileInfo(results).fileName();
  ASSERT_TRUE(QDir().mkpath(results));
  ASSERT_TRUE(PlayToTheEnd());

  ASSERT_EQ(box.Messages.size(), 1);
  EXPECT_TRUE(box.Messages[0].contains(name)) << box.Messages[0].toStdString();
  const QString note = ExerciseNoteLabel(form)->text();
  EXPECT_TRUE(
      note.startsWith(QStringLiteral("No se pudo escribir «%1» (no es un archivo normal): el resultado queda en "
                                     "memoria. Pulse «Guardar resultados» (Alt+G)")
                          .arg(name)))
      << note.toStdString();
  EXPECT_TRUE(ExerciseSaveResultsBt(form)->isEnabled());
  EXPECT_TRUE(QFileInfo(results).isDir());
  EXPECT_EQ(ExerciseVerdictLabel(form)->text(), QStringLiteral("Ejercicio superado"));

  // Pressed while it still cannot be written: the panel says so, no second box.
  ExerciseSaveResultsBt(form)->click();
  EXPECT_TRUE(ExerciseNoteLabel(form)->text().startsWith(QStringLiteral("Sigue sin poder escribirse «%1»").arg(name)));
  EXPECT_TRUE(ExerciseSaveResultsBt(form)->isEnabled());
  // A run of the student's own retries it at its stop, and is not told it again.
  Start();
  Seconds(1);
  Stop();
  EXPECT_EQ(box.Messages.size(), 1) << box.Messages.join(u'\n').toStdString();
  EXPECT_TRUE(ExerciseSaveResultsBt(form)->isEnabled());
  EXPECT_FALSE(ExerciseNoteLabel(form)->text().contains(QStringLiteral("guardado")));
  // The next exercise opened keeps the word about the results still waiting.
  Open(file);
  EXPECT_TRUE(ExerciseNoteLabel(form)->text().contains(name));

  ASSERT_TRUE(QDir().rmdir(results));
  QApplication::setActiveWindow(ExercisePanel(form));
  QTest::keyClick(ExercisePanel(form), Qt::Key_G, Qt::AltModifier);
  // A mnemonic clicks its button after a short animation.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(results).isFile(); }));
  const TExercise exercise = ReadExerciseFile(std::filesystem::path(file.toStdString()));
  QStringList wanted;
  for (const std::string& line : ResultLines(SimulateExercise(exercise, DefaultTuning).Grade, '.')) {
    wanted.append(Text(line));
  }
  EXPECT_EQ(CriteriaTable(FileLines(results)), wanted);
  EXPECT_EQ(ExerciseNoteLabel(form)->text(), QStringLiteral("Resultado guardado en «%1».").arg(name));
  EXPECT_FALSE(ExerciseSaveResultsBt(form)->isEnabled());
  EXPECT_EQ(box.Messages.size(), 1);
}

// Alt+letter clicks one control in each window: none is shared by two controls of one window.
TEST_F(ExerciseTest, EachWindowsAcceleratorsAreItsOwnAndAltGIsGuardarResultados) {
  form.BuildToolWindows();
  std::vector<QWidget*> windows{&form};
  for (QWidget* child : form.findChildren<QWidget*>()) {
    if (child->isWindow()) windows.push_back(child);
  }
  const QKeySequence altG(Qt::ALT | Qt::Key_G);
  int altGs = 0;
  for (QWidget* window : windows) {
    std::map<QString, QStringList> owners;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      const QKeySequence key = QKeySequence::mnemonic(button->text());
      if (button->window() != window || key.isEmpty()) continue;
      owners[key.toString()].append(button->objectName());
      if (key == altG) {
        ++altGs;
        EXPECT_EQ(window, ExercisePanel(form));
        EXPECT_EQ(button, ExerciseSaveResultsBt(form));
      }
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
      const QKeySequence key = QKeySequence::mnemonic(label->text());
      if (label->window() == window && label->buddy() != nullptr && !key.isEmpty()) {
        owners[key.toString()].append(label->objectName());
      }
    }
    for (QAction* action : window->actions()) EXPECT_NE(action->shortcut(), altG) << action->text().toStdString();
    for (const auto& [key, names] : owners) {
      EXPECT_EQ(names.size(), 1) << window->objectName().toStdString() << " " << key.toStdString() << ": "
                                 << names.join(QStringLiteral(", ")).toStdString();
    }
  }
  EXPECT_GE(windows.size(), 5u);
}

TEST_F(ExerciseTest, OpenStartsInTheShippedExercisesFolderWhenThereIsOne) {
  Open(QString());
  const std::vector<std::filesystem::path> folders =
      ExerciseFolders(std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
  bool any = false;
  for (const auto& folder : folders) {
    if (std::filesystem::is_directory(folder)) {
      EXPECT_EQ(DialogFolder, QString::fromStdString(folder.string()));
      any = true;
      break;
    }
  }
  if (!any) {
    EXPECT_EQ(DialogFolder, QDir::homePath());
  }
}

}  // namespace
}  // namespace vasorel::test
