#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fiu-control.h>
#include <fiu.h>

#include "exercise/exercise.h"
#include "exercise/grading.h"
#include "exercise/simulate.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

namespace vasorel::test {
namespace {

class FullDiskExerciseTest : public RunFixture {
 protected:
  void SetUp() override {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, "fiu_posix_preload") == nullptr) GTEST_SKIP() << "needs fiu-run -x";
    ASSERT_EQ(fiu_init(0), 0);
    RunFixture::SetUp();
    form.OpenExerciseDialog = [this](const QString&) { return Exercise; };
  }

  // The timer's ticks as the threaded driver runs them, each message delivered, to the run's end.
  bool PlayToTheEnd() {
    for (int i = 0; i < 20000 && form.Loop().Running(); ++i) {
      gRunTick += 10;
      form.Loop().TimerTick();
      QCoreApplication::sendPostedEvents(&form, StepEventType);
    }
    return !form.Loop().Running();
  }

  const QString Exercise = QStringLiteral(VASOREL_EXERCISES_DIR "/1-llenar-y-vaciar.ejercicio.toml");
};

// From the exercise's start to well after its end every write to the disk fails for want of
// space: the results file is never there in part (nor empty), the student is told once, the
// panel never says it was saved, and «Guardar resultados» writes it whole once there is room.
TEST_F(FullDiskExerciseTest, TheResultsFileIsAbsentUntilThereIsRoomThenWhole) {
  TErrorBoxRecorder box;
  ExerciseOpenBt(form)->click();
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(form.Loop().Running());
  const QString log = form.Log->RunFile();
  const QString results = TSampleLog::SideFileName(log, Text(ResultsTag));

  fiu_enable("posix/io/rw/write", 1, reinterpret_cast<void*>(static_cast<long>(ENOSPC)), 0);
  const bool ended = PlayToTheEnd();
  const bool existedAtTheEnd = QFileInfo::exists(results);
  const QString noteAtTheEnd = ExerciseNoteLabel(form)->text();
  ExerciseSaveResultsBt(form)->click();
  const bool existedAfterThePress = QFileInfo::exists(results);
  const QString noteAfterThePress = ExerciseNoteLabel(form)->text();
  fiu_disable("posix/io/rw/write");

  ASSERT_TRUE(ended);
  const QString name = QFileInfo(results).fileName();
  EXPECT_FALSE(existedAtTheEnd);
  EXPECT_FALSE(existedAfterThePress);
  ASSERT_EQ(box.Messages.size(), 1) << box.Messages.join(u'\n').toStdString();
  EXPECT_TRUE(box.Messages[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << box.Messages[0].toStdString();
  EXPECT_TRUE(noteAtTheEnd.startsWith(
      QStringLiteral("No se pudo escribir «%1» (%2)").arg(name, QString::fromLocal8Bit(std::strerror(ENOSPC)))))
      << noteAtTheEnd.toStdString();
  EXPECT_TRUE(noteAfterThePress.startsWith(QStringLiteral("Sigue sin poder escribirse «%1»").arg(name)))
      << noteAfterThePress.toStdString();
  // Nothing of the failed attempts is left in the folder.
  for (const QString& file : QDir(form.Log->LogDir).entryList(QDir::Files | QDir::Hidden)) {
    EXPECT_FALSE(file.endsWith(QStringLiteral(".tmp"))) << file.toStdString();
  }
  EXPECT_TRUE(ExerciseSaveResultsBt(form)->isEnabled());

  ExerciseSaveResultsBt(form)->click();
  const TExercise exercise = ReadExerciseFile(std::filesystem::path(Exercise.toStdString()));
  QStringList wanted;
  for (const std::string& line : ResultLines(SimulateExercise(exercise, DefaultTuning).Grade, '.')) {
    wanted.append(Text(line));
  }
  // The criteria table leads the file, the run's record after it.
  const QStringList lines = FileLines(results);
  EXPECT_EQ(lines.mid(0, lines.indexOf(QStringLiteral("clave;valor"))), wanted);
  EXPECT_EQ(lines.last(), QStringLiteral("paso;accion;valor"));
  EXPECT_EQ(ExerciseNoteLabel(form)->text(), QStringLiteral("Resultado guardado en «%1».").arg(name));
  EXPECT_FALSE(ExerciseSaveResultsBt(form)->isEnabled());
  // The log's records waited too and went with it, every one of them.
  EXPECT_EQ(form.Log->QueuedRecords(), 0);
  EXPECT_EQ(FileLines(log).size(), form.Log->RunRecords());
  EXPECT_EQ(box.Messages.size(), 1);
}

}  // namespace
}  // namespace vasorel::test
