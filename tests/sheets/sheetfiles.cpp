// Writes the three files of one graded run as the console writes them, in a given locale: the log,
// its evaluation and its results (its criteria, faults, run's record, a question and the student's
// actions), and the class's summary of the folder, for a spreadsheet to read back. The run is the
// shipped "Salto de consigna" played without a window, with one more criterion that has both a min
// and a max.
//   vasorel_sheetfiles LOCALE EXERCISE FOLDER

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "classroom/summary.h"
#include "console/panels/evaluationpanel.h"
#include "console/support.h"
#include "control/tuningrules.h"
#include "datalog/samplelog.h"
#include "exercise/exercise.h"
#include "exercise/grading.h"
#include "exercise/resultsfile.h"
#include "exercise/simulate.h"

namespace {

bool WriteLines(const QString& file, const QStringList& lines) {
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
  return out.write(bytes) == bytes.size() && out.flush();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) {
    std::fputs("usage: vasorel_sheetfiles LOCALE EXERCISE FOLDER\n", stderr);
    return 2;
  }
  using namespace vasorel;
  QLocale::setDefault(QLocale(QString::fromLocal8Bit(argv[1])));
  try {
    TExercise exercise = ReadExerciseFile(std::filesystem::path(argv[2]));
    exercise.Criteria.push_back(TCriterion{1, "sobreoscilacion_pct", 5.0, 0.5, 0, 0, {}});
    TExerciseOutcome outcome = SimulateExercise(exercise, DefaultTuning);
    // The results name the run's faults once it ends: a hidden one to the end and one that ends.
    outcome.Grade.Faults = {TExerciseFault{12.5, TFaultKind::Bias, -2.25, UntilTheEnd, true, 0},
                            TExerciseFault{20, TFaultKind::Leak, 7.5, 10.25, false, 0},
                            TExerciseFault{30, TFaultKind::Frozen, 0, 5, false, 0}};
    const QDateTime start(QDate(2024, 3, 15), QTime(14, 5, 9));
    const QDir folder(QString::fromLocal8Bit(argv[3]));
    const QString base = folder.filePath(QStringLiteral("240315140509"));

    QStringList log;
    for (std::size_t i = 0; i < outcome.Records.size(); ++i) {
      const auto& r = outcome.Records[i];
      log.append(TSampleLog::FormatRecord(start.addMSecs(static_cast<qint64>(i + 1) * 40), FmtFloat1(r[0]),
                                          FmtFloat1(r[1]), FmtFloat1(r[2])));
    }
    QStringList evaluation{EvaluationHeader().join(u';')};
    for (const TEvent& event : outcome.Events) {
      const double seconds = event.Start + 0.04;
      evaluation.append(
          EvaluationFields(event, {start.addMSecs(static_cast<qint64>(seconds * 1000 + 0.5)), seconds}).join(u';'));
    }
    QStringList results;
    const char mark = QLocale().decimalPoint().at(0).toLatin1();
    TResults whole;
    whole.Grade = outcome.Grade;
    whole.Run.ExerciseFile = "2-salto-de-consigna.ejercicio.toml";
    whole.Run.Title = exercise.Title;
    whole.Run.ExerciseDigest = std::string(64, 'a');
    whole.Run.Student = {"Ana García; de la Peña", "12345678"};
    whole.Run.Date = "2024-03-15 14:05:09";
    whole.Run.Tuning = AutoTuning(DefaultTuning);
    whole.Run.Plant = DefaultPlant;
    whole.EndStep = 6500;
    whole.RunDigest = std::string(64, 'b');
    TQuestionGrade question;
    question.Number = 1;
    question.Text = "¿Cuánto pasa el nivel la consigna, en %?";
    question.Event = 1;
    question.Figure = "sobreoscilacion_pct";
    question.Value = 0.843;
    question.Answer = 0.9;
    question.TolerancePct = 12.5;
    question.Passed = true;
    whole.Questions.push_back(question);
    whole.Actions = {{1203, TStudentAction::Apply(AutoTuning({12.5, 4000, 300}), true)},
                     {2001, TStudentAction::Of(TActionKind::Setpoint, 62.5)}};
    whole.Passed = outcome.Grade.Passed;
    for (const std::string& line : ResultsFileLines(whole, mark)) results.append(QString::fromStdString(line));

    if (!WriteLines(base + QStringLiteral(".csv"), log) ||
        !WriteLines(base + QStringLiteral("-evaluacion.csv"), evaluation) ||
        !WriteLines(base + QStringLiteral("-ejercicio.csv"), results)) {
      std::fputs("vasorel_sheetfiles: a file could not be written\n", stderr);
      return 1;
    }
    // The class's summary of the folder, in the same locale.
    QStringList summary;
    const TSummary read = SummarizeFolder(std::filesystem::path(argv[3]), TExerciseLibrary());
    for (const std::string& line : SummaryCsvLines(read, mark)) summary.append(QString::fromStdString(line));
    if (read.Rows.size() != 1 || !WriteLines(folder.filePath(QStringLiteral("resumen.csv")), summary)) {
      std::fputs("vasorel_sheetfiles: the summary could not be made\n", stderr);
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vasorel_sheetfiles: %s\n", error.what());
    return 1;
  }
  return 0;
}
