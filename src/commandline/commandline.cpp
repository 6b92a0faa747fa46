/*
 * Carries out the commands --calificar, --verificar and --resumen, and turns their outcome into
 * text and an exit code. RunCommandLine picks the command by the first argument; ReadWords then
 * splits the rest into options and positional words, and the command's function does the work,
 * printing to the stream it is given. Grading plays an exercise and leaves its log, evaluation and
 * results files, which the other two commands later read back and check by replay. A refusal at
 * any depth is thrown as ECommandError and caught in one place, so helpers need no error returns.
 */
#include "commandline/commandline.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "analysis/textfile.h"
#include "classroom/summary.h"
#include "console/support.h"
#include "datalog/samplelog.h"
#include "exercise/actions.h"
#include "exercise/fields.h"
#include "exercise/play.h"
#include "exercise/runevaluation.h"
#include "exercise/session.h"
#include "exercise/sha256.h"
#include "exercise/verify.h"
#include "model/fixedtext.h"

namespace vasorel {

namespace fs = std::filesystem;

namespace {

// The exit codes. Grade returns the first two for its verdict and RunCommandLine returns Error for
// whatever was thrown; Verify and Summarize return plain 0 and 1 with matching meanings.
constexpr int Superado = 0;
constexpr int NoSuperado = 1;
constexpr int Error = 2;

constexpr const char* Usage =
    "Uso:\n"
    "  vasorel --calificar EJERCICIO [--kp N] [--ti-ms N] [--td-ms N] [--opciones CLAVE=VALOR,...]\n"
    "          [--carpeta DIR] [--nombre TEXTO] [--identificador TEXTO] [--respuesta N]...\n"
    "  vasorel --verificar RESULTADOS [EJERCICIO]\n"
    "  vasorel --resumen CARPETA [--moodle]\n"
    "Opciones del PID (--opciones): aw=limite|cond|retro, N=número (0 sin filtro), dm, b=número, ss, ff;\n"
    "por ejemplo --opciones aw=cond,N=10,dm,b=0.5\n";

// A refusal of the command: said once, nothing written.
class ECommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// Raises only an ASCII a to z in first place. A message that opens with «, a dash or an accented
// letter passes unchanged, so UTF-8 sequences are never cut.
std::string Capitalized(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Goes through Qt's own decoding of file names rather than assuming UTF-8, so that a path handled
// by std::filesystem and one handled by Qt name the same file.
QString Local(const fs::path& path) { return QFile::decodeName(path.native().c_str()); }
fs::path PathOf(const std::string& text) { return fs::path(text); }
std::string Utf8(const QString& text) { return text.toStdString(); }
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Follows the default QLocale: a comma where that locale uses one, a point for every other locale.
// Grade and Summarize pass it on to the files they write.
char DecimalMark() { return QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.'; }

// A number of a range as a message writes it.
std::string RangeText(double value) {
  // Fixed notation keeps a limit such as 1e6 readable as "1000000" instead of in exponent form.
  // The buffer is ample for the limits used here, but a double near the top of its range would not
  // fit in 64 characters.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, written.ptr);
}

// The command's words: its options with their values, and the rest.
struct TWords {
  // In the order typed, without the command word itself.
  std::vector<std::string> Positional;
  // Also in the order typed, with repeats kept; a flag is stored with an empty value, so its
  // presence is tested through Last and not by its text.
  std::vector<std::pair<std::string, std::string>> Options;

  // The last one given wins: after "--kp 2 --kp 3" it yields "3". Null means the option was not
  // given. The pointer leads into Options, so it must not outlive these words or a change to them.
  const std::string* Last(std::string_view name) const {
    const std::string* value = nullptr;
    for (const auto& [key, text] : Options) {
      if (key == name) value = &text;
    }
    return value;
  }
  // For an option that may be repeated, where each occurrence counts and their order matters, as
  // the answers do.
  std::vector<std::string> All(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, text] : Options) {
      if (key == name) values.push_back(text);
    }
    return values;
  }
};

// Accepts "--name value" and "--name=value" for the options in withValue, and the bare name for
// those in flags. Anything else that starts with two dashes is refused, so a mistyped option stops
// the command instead of being ignored.
TWords ReadWords(const std::vector<std::string>& arguments, const std::vector<std::string>& withValue,
                 const std::vector<std::string>& flags) {
  TWords words;
  // Starts at 1 because arguments[0] is the command, which must therefore be present.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (!word.starts_with("--")) {
      words.Positional.push_back(word);
      continue;
    }
    // Without an equals sign this is npos, and substr(0, npos) then takes the whole word as the
    // name.
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const bool takesValue = std::find(withValue.begin(), withValue.end(), name) != withValue.end();
    // A flag written with "=" fails this test and falls to the next branch, where it is refused as
    // unknown.
    if (std::find(flags.begin(), flags.end(), name) != flags.end() && equals == std::string::npos) {
      words.Options.emplace_back(name, std::string());
    } else if (!takesValue) {
      throw ECommandError("la opción " + Quoted(name) + " no existe con " + Quoted(arguments[0]) + ".");
    } else if (equals != std::string::npos) {
      // Whatever follows the first "=" is the value, even if it is empty or holds more equals
      // signs: "--opciones=aw=cond,N=10" gives "aw=cond,N=10".
      words.Options.emplace_back(name, word.substr(equals + 1));
    } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
      // The next word is consumed here, so the loop does not see it again. One dash is allowed,
      // which lets "--respuesta -2.5" through; a value that starts with two dashes has to be given
      // with "=".
      words.Options.emplace_back(name, arguments[++i]);
    } else {
      throw ECommandError("a la opción " + Quoted(name) + " le falta su valor.");
    }
  }
  return words;
}

// Both limits are allowed values. The fallback is returned as it is, without the range check.
double RealOption(const TWords& words, const char* name, double min, double max, double fallback) {
  const std::string* text = words.Last(name);
  if (text == nullptr) return fallback;
  const std::optional<double> value = ParseAnyReal(*text);
  if (!value || *value < min || *value > max) {
    throw ECommandError(Quoted(name) + " vale " + Quoted(*text) + "; debe ser un número de " + RangeText(min) + " a " +
                        RangeText(max) + ".");
  }
  return *value;
}

// Reads a real first and then demands that it be whole: "250" gives 250, while "12.5" is refused
// rather than rounded. The range test comes before the cast, which keeps a negative or huge value
// from reaching it.
std::uint32_t MsOption(const TWords& words, const char* name, std::uint32_t fallback) {
  const std::string* text = words.Last(name);
  if (text == nullptr) return fallback;
  const std::optional<double> value = ParseAnyReal(*text);
  if (!value || *value < 0 || *value > MaxTuningTime || *value != std::trunc(*value)) {
    throw ECommandError(Quoted(name) + " vale " + Quoted(*text) +
                        "; debe ser un número entero de milisegundos, de 0 a " + std::to_string(MaxTuningTime) + ".");
  }
  return static_cast<std::uint32_t>(*value);
}

// What the student typed as a name or an ID: one line of text.
std::string Identity(const TWords& words, const char* name) {
  // An option not given and one made of blanks both end as an empty string, so callers have one
  // test for a missing identity.
  const std::string* text = words.Last(name);
  if (text == nullptr) return {};
  std::string plain;
  // Control characters, line breaks and tabs among them, become spaces one for one. The cast to
  // unsigned matters: where char is signed, the bytes of an accented letter would otherwise
  // compare below 0x20 and be blanked too.
  for (const char c : *text) plain += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  const std::size_t first = plain.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Trims spaces at both ends and keeps the inner ones: " Ana Ruiz " becomes "Ana Ruiz".
  return plain.substr(first, plain.find_last_not_of(' ') - first + 1);
}

// Returns the parsed exercise and leaves the exact text read in `text`, since the digest and the
// replay work from that text and not from the parsed form.
TExercise ReadExercise(const fs::path& file, std::string& text) {
  try {
    text = ReadExerciseText(file);
    return ParseExercise(text);
  } catch (const EExerciseFileError& error) {
    throw ECommandError(error.what());
  } catch (const EExerciseError& error) {
    // A parse error does not come with the file's name, so it is added here; a reading error is
    // passed on with its own message.
    throw ECommandError("el archivo " + Quoted(file.string()) + " no es un ejercicio válido: " + error.what());
  }
}

std::string LimitWords(const TCriterionGrade& c, char mark) { return LimitText(c, mark); }

// One side file written now, whole, or the reason it was not.
void WriteSide(TSampleLog& log, TSideFile side) {
  // Copied first, because `side` is moved into the queue on the next line and its name is still
  // needed to ask whether it was written.
  const QString file = side.File;
  log.QueueSideFile(std::move(side));
  const TLogWriteResult result = log.SaveStrLog();
  // A successful save is not enough: the file must also have left the queue, or the command would
  // report a file that is still waiting to be written.
  if (!result.Ok || log.IsSideFilePending(file)) {
    throw ECommandError("no se pudo escribir " + Quoted(Utf8(QDir::toNativeSeparators(result.File))) + ": " +
                        Utf8(result.Error) + ".");
  }
}

// Checks every option and the target folder first, then plays the run, logging each refresh, and
// finally writes the evaluation and results files and prints the verdict. A refused option thus
// costs no run and leaves no files.
int Grade(const std::vector<std::string>& arguments, std::ostream& out) {
  const TWords words = ReadWords(
      arguments,
      {"--kp", "--ti-ms", "--td-ms", "--opciones", "--carpeta", "--nombre", "--identificador", "--respuesta"}, {});
  if (words.Positional.size() != 1) {
    throw ECommandError(words.Positional.empty() ? "falta el archivo del ejercicio que calificar."
                                                 : "se da más de un ejercicio: " + Quoted(words.Positional[1]) + ".");
  }
  const fs::path exerciseFile = PathOf(words.Positional[0]);
  std::string text;
  const TExercise exercise = ReadExercise(exerciseFile, text);
  // True if any one of the three was typed, even with its default value, because an exercise with
  // its own tuning accepts none of them.
  const bool tuned = words.Last("--kp") || words.Last("--ti-ms") || words.Last("--td-ms");
  if (exercise.Tuning && tuned) {
    throw ECommandError("el ejercicio fija su propia sintonía ([sintonia]); quite --kp, --ti-ms y --td-ms.");
  }
  const TTuning tuning{RealOption(words, "--kp", 0, 1e6, DefaultTuning.Kp),
                       MsOption(words, "--ti-ms", DefaultTuning.TI), MsOption(words, "--td-ms", DefaultTuning.TD)};
  TPidOptions options;
  if (const std::string* text = words.Last("--opciones")) {
    try {
      options = ParsePidOptions(*text);
    } catch (const EActionError& error) {
      throw ECommandError(std::string("--opciones: ") + error.what());
    }
  }
  const TStudent student{Identity(words, "--nombre"), Identity(words, "--identificador")};
  // Both are required. Identity has already reduced blanks to empty, so "--nombre ' '" does not
  // satisfy this.
  if (exercise.Identification && (student.Name.empty() || student.Id.empty())) {
    throw ECommandError(
        "el ejercicio pide el nombre y el identificador de quien lo hace: dé --nombre y --identificador.");
  }
  // Answers are matched by position, in the order typed. Fewer than the questions are accepted;
  // more are refused below.
  std::vector<std::optional<double>> answers;
  for (const std::string& answer : words.All("--respuesta")) {
    const std::optional<double> value = ParseAnyReal(answer);
    if (!value) throw ECommandError("--respuesta vale " + Quoted(answer) + ", que no es un número.");
    answers.push_back(value);
  }
  if (answers.size() > exercise.Questions.size()) {
    throw ECommandError("se dan " + std::to_string(answers.size()) + " respuestas y el ejercicio tiene " +
                        std::to_string(exercise.Questions.size()) + " preguntas.");
  }
  const QString folder = Local(words.Last("--carpeta") ? PathOf(*words.Last("--carpeta")) : fs::path("."));
  // A folder that does not exist yet passes both tests here; it is created further down, just
  // before the log is opened.
  const QFileInfo folderInfo(folder);
  if (folderInfo.exists() && !folderInfo.isDir()) {
    throw ECommandError("--carpeta: " + Quoted(Utf8(folder)) + " no es una carpeta.");
  }
  if (folderInfo.exists() && !TSampleLog::IsWritableFolder(folder)) {
    throw ECommandError("--carpeta: no se puede escribir en " + Quoted(Utf8(folder)) + ".");
  }

  // The run, as the window plays it from «Comenzar».
  TPlayStart start;
  start.Tuning = AutoTuning(tuning);
  start.Options = options;
  // The cycle is not an option of the command; the one the play ends up with is stored in the
  // record as CycleMs.
  start.Cycle = CycleForTimer(MinTimerPeriod());
  TExercisePlay play(exercise, start);
  // A moment no earlier run in the folder has named its files after.
  QDateTime moment = QDateTime::currentDateTime();
  // The closing slash is part of the value, since the log takes this string as its folder and the
  // file names are formed from it.
  const QString dir = QDir(folder).absolutePath() + u'/';
  const QString tag = FromUtf8(ResultsFileTag(student));
  // A moment is free only if none of the three names derived from it exists: log, results and
  // evaluation. Otherwise it moves on by one second, so if 10:00:00 is in use and 10:00:01 is not,
  // the run is dated 10:00:01.
  const auto taken = [&](const QDateTime& at) {
    const QString log = TSampleLog::LogFileName(dir, at);
    return QFileInfo::exists(log) || QFileInfo::exists(TSampleLog::SideFileName(log, tag)) ||
           QFileInfo::exists(TSampleLog::SideFileName(log, QStringLiteral("evaluacion")));
  };
  while (taken(moment)) moment = moment.addSecs(1);

  TRunRecord record;
  // Only the name, without its folder; the digest is what identifies the exercise when the results
  // are verified, wherever its file is then kept.
  record.ExerciseFile = exerciseFile.filename().string();
  record.ExerciseDigest = Sha256Hex(text);
  record.Title = exercise.Title;
  record.Student = student;
  record.Date = Utf8(moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
  record.Seed = exercise.Seed;
  // From here on the values are taken from the play and not from the typed options, so that the
  // record states what was actually run.
  record.CycleMs = play.Cycle().Interval;
  record.Tuning = play.Tuning();
  record.FlowTuning = play.FlowTuning();
  record.Options = play.Options();
  record.Plant = play.Plant();
  record.DeadTime = play.DeadTime();
  // Built once the record is complete, and before the run, because it has to receive each refresh
  // from the first.
  TExerciseSession session(exercise, record);

  if (!folderInfo.exists() && !QDir().mkpath(folder)) {
    throw ECommandError("--carpeta: no se pudo crear " + Quoted(Utf8(folder)) + ".");
  }
  TSampleLog log(TLogFolder{dir, false});
  // The same moment that was tested as free, so the log takes a name no earlier run has used. It
  // is also the zero from which the record and event times below are counted.
  log.StartRun(moment);
  TLogWriteResult logWrite;
  // Each refresh goes to the session and to the log. The snapshot figures are in tenths, so a
  // level of 505 is logged as 50.5.
  play.Run([&](const TStepSnapshot& snapshot) {
    session.AddRefresh(snapshot);
    const TLogRecord r = LogRecordOf(snapshot);
    const TLogWriteResult write = log.AppendLogRecord(moment.addMSecs(r.Ms), FmtFloat1(r.Setpoint / 10.0),
                                                      FmtFloat1(r.Level / 10.0), FmtFloat1(r.Output / 10.0));
    // Keeps the first failure and lets the run go on; it is reported after EndRun, ahead of any
    // failure of the closing itself.
    if (!write.Ok && logWrite.Ok) logWrite = write;
  });
  const TLogWriteResult end = log.EndRun();
  if (!logWrite.Ok || !end.Ok) {
    const TLogWriteResult& failure = logWrite.Ok ? end : logWrite;
    throw ECommandError("no se pudo escribir el registro " + Quoted(Utf8(failure.File)) + ": " + Utf8(failure.Error) +
                        ".");
  }
  const char mark = DecimalMark();
  const TRunEvaluation& evaluation = play.Evaluation();
  const std::vector<TEvent>& events = evaluation.Events();
  // Without events, or without a single logged record, no evaluation file is written.
  if (!events.empty() && log.RunRecords() > 0) {
    TSideFile side{TSampleLog::SideFileName(log.RunFile(), QStringLiteral("evaluacion")), {}, {}, false};
    std::vector<std::string> header(EvaluationColumns.begin(), EvaluationColumns.end());
    side.Header = FromUtf8(CsvLine(header));
    for (std::size_t i = 0; i < events.size(); ++i) {
      // An event with no start step recorded counts from step 0, which avoids reading past the end
      // of StartSteps.
      const std::uint64_t step = i < evaluation.StartSteps().size() ? evaluation.StartSteps()[i] : 0;
      const std::string clock = Utf8(TSampleLog::FormatClock(moment.addMSecs(StepMilliseconds(step, play.Cycle()))));
      // The start is given twice: as an offset, step over Rate (step 250 at a Rate of 10 gives
      // 25), and as the clock time computed above.
      side.Lines.append(FromUtf8(
          CsvLine(EvaluationFileFields(events[i], static_cast<double>(step) / play.Cycle().Rate, clock, mark))));
    }
    WriteSide(log, std::move(side));
  }
  // The order matters: Finish works out the results from the events and samples, the answers are
  // then added to them, and only after that can the file's lines be asked for.
  session.Finish(events, play.Samples());
  if (session.HasQuestions()) session.Answer(answers);
  const std::vector<std::string> lines = session.FileLines(mark);
  const QString resultsFile = TSampleLog::SideFileName(log.RunFile(), tag);
  // The first line goes in as the header and the rest as lines, so the loop below starts at 1.
  TSideFile results{resultsFile, FromUtf8(lines.front()), {}, false};
  for (std::size_t i = 1; i < lines.size(); ++i) results.Lines.append(FromUtf8(lines[i]));
  WriteSide(log, std::move(results));

  // The summary a teacher reads at the terminal.
  const TResults& r = session.Results();
  out << "Ejercicio " << Quoted(exercise.Title) << " (" << record.ExerciseFile << ")\n";
  if (!student.Name.empty() || !student.Id.empty()) {
    out << "Estudiante: " << student.Name << (student.Id.empty() ? "" : " (" + student.Id + ")") << "\n";
  }
  const std::string optionsText = PidOptionsText(record.Options);
  out << "Sintonía: Kp " << FixedText(record.Tuning.Kp, 5, mark) << ", TI " << record.Tuning.TI << " ms, TD "
      << record.Tuning.TD << " ms; opciones del PID: " << (optionsText.empty() ? "ninguna" : optionsText) << "\n";
  for (const TCriterionGrade& c : r.Grade.Criteria) {
    // Event 0 stands for the whole run; the flow loop is mentioned only for a criterion tied to an
    // event.
    out << "  Criterio " << c.Number << ", " << c.Figure
        << (c.Event == 0 ? std::string(" de la marcha") : " del evento " + std::to_string(c.Event))
        << (c.Event != 0 && c.Loop == TLoopId::Flow ? " (lazo de caudal)" : "") << ": "
        << (c.Value ? FormatReal3(*c.Value, mark) : "sin definir") << " (" << LimitWords(c, mark)
        << "): " << VerdictText(c.Passed) << "\n";
  }
  for (const TQuestionGrade& q : r.Questions) {
    // A question left blank is shown as "sin responder" whatever its verdict holds, to tell it
    // from a wrong answer.
    out << "  Pregunta " << q.Number << ", " << q.Figure << " del evento " << q.Event << ": "
        << (q.Value ? FormatReal3(*q.Value, mark) : "sin definir") << "; respuesta "
        << (q.Answer ? FixedText(*q.Answer, 3, mark) : "ninguna") << ": "
        << (q.Answer ? std::string(VerdictText(q.Passed)) : "sin responder") << "\n";
  }
  out << ExerciseVerdictText(r.Passed) << "\n";
  out << "Escritos en " << Utf8(QDir::toNativeSeparators(dir)) << ": " << Utf8(QFileInfo(log.RunFile()).fileName());
  if (!events.empty()) {
    out << ", " << Utf8(QFileInfo(TSampleLog::SideFileName(log.RunFile(), QStringLiteral("evaluacion"))).fileName());
  }
  out << ", " << Utf8(QFileInfo(resultsFile).fileName()) << "\n";
  return r.Passed ? Superado : NoSuperado;
}

// Turns every way of failing, too big, unreadable or not a results file, into a refusal that names
// the file.
TResultsText ReadResults(const fs::path& file) {
  const TTextFile read = ReadTextFile(file, MaxResultsFileBytes);
  if (!read.Text) {
    throw ECommandError("no se puede leer " + Quoted(file.string()) + ": " +
                        (read.TooBig ? "tiene más de " + SizeText(MaxResultsFileBytes) : read.Problem) + ".");
  }
  try {
    return ParseResultsText(*read.Text);
  } catch (const EResultsError& error) {
    throw ECommandError(Quoted(file.string()) + ": " + error.what());
  }
}

// Replays the run of a results file and compares. Identical gives 0 and differing gives 1; a file
// that cannot be checked is thrown as an error and so ends as 2, distinct from a mismatch.
int Verify(const std::vector<std::string>& arguments, std::ostream& out, const std::vector<fs::path>& shipped) {
  const TWords words = ReadWords(arguments, {}, {});
  if (words.Positional.empty() || words.Positional.size() > 2) {
    throw ECommandError(words.Positional.empty() ? "falta el archivo de resultados que verificar."
                                                 : "sobra " + Quoted(words.Positional[2]) + ".");
  }
  const fs::path resultsFile = PathOf(words.Positional[0]);
  const TResultsText results = ReadResults(resultsFile);
  TVerification verification;
  if (words.Positional.size() == 2) {
    std::string text;
    // The parsed exercise is dropped on purpose: the call supplies the text and refuses a broken
    // exercise before any replay.
    ReadExercise(PathOf(words.Positional[1]), text);
    verification = VerifyResults(results, text);
  } else {
    TExerciseLibrary library;
    std::error_code error;
    // Made absolute first because a bare "r.csv" has an empty parent path, which could not be
    // listed.
    const fs::path beside = fs::absolute(resultsFile, error).parent_path();
    // Looks only in the folder itself, unlike AddFolder, which also descends into subfolders. A
    // folder that cannot be opened gives an empty loop, leaving the shipped exercises to search.
    for (const auto& entry : fs::directory_iterator(beside, error)) {
      std::error_code kind;
      if (entry.is_regular_file(kind) && entry.path().extension() == ".toml") library.AddFile(entry.path());
    }
    // Added after the neighbouring files, so that when two share a name, Named finds the one
    // beside the results.
    for (const fs::path& folder : shipped) library.AddFolder(folder);
    verification = VerifyWithLibrary(results, library);
  }
  const TRunRecord& run = results.Run;
  out << "Resultados de " << (run.Student.Name.empty() ? "(sin nombre)" : run.Student.Name)
      << (run.Student.Id.empty() ? "" : " (" + run.Student.Id + ")") << ", " << Quoted(run.Title) << ", " << run.Date
      << "\n";
  switch (verification.Status) {
    case TVerification::TStatus::Identical:
      out << "Verificado: la repetición de la marcha (" << results.Actions.size()
          << (results.Actions.size() == 1 ? " acción" : " acciones")
          << " del estudiante) da cada cifra, cada resultado y la calificación («" << results.Grade
          << "») tal como los dice el archivo.\n";
      return 0;
    case TVerification::TStatus::Differs:
      out << "No coincide: el archivo no es el de esta marcha o se cambió a mano.\n";
      for (const std::string& difference : verification.Differences) out << "  " << Capitalized(difference) << "\n";
      return 1;
    default:
      throw ECommandError("no se puede verificar: " + verification.Reason);
  }
}

void WriteWhole(const QString& file, const QByteArray& bytes) {
  const TLogWriteResult result = TSampleLog::ReplaceFileWhole(file, bytes);
  if (!result.Ok) {
    throw ECommandError("no se pudo escribir " + Quoted(Utf8(QDir::toNativeSeparators(file))) + ": " +
                        Utf8(result.Error) + ".");
  }
}

// Each line gets its own line feed, the last one included; an empty list gives an empty file.
QByteArray Lines(const std::vector<std::string>& lines) {
  QByteArray bytes;
  for (const std::string& line : lines) bytes += QByteArray::fromStdString(line) + '\n';
  return bytes;
}

// Replays every results file under the folder and writes the tables into that same folder. Once
// they are written it returns 0 even if some runs differ or could not be read; those are told in
// the text.
int Summarize(const std::vector<std::string>& arguments, std::ostream& out, const std::vector<fs::path>& shipped) {
  const TWords words = ReadWords(arguments, {}, {"--moodle"});
  if (words.Positional.size() != 1) {
    throw ECommandError(words.Positional.empty() ? "falta la carpeta de los resultados."
                                                 : "se da más de una carpeta: " + Quoted(words.Positional[1]) + ".");
  }
  const fs::path folder = PathOf(words.Positional[0]);
  std::error_code error;
  // With an error code, a missing or unreachable path is simply not a folder, and no exception is
  // thrown.
  if (!fs::is_directory(folder, error)) throw ECommandError(Quoted(folder.string()) + " no es una carpeta.");
  const QString dir = QDir(Local(folder)).absolutePath() + u'/';
  // Tested before the replays, which may take long, rather than after them.
  if (!TSampleLog::IsWritableFolder(dir)) {
    throw ECommandError("no se puede escribir el resumen en " + Quoted(folder.string()) + ".");
  }
  TExerciseLibrary library;
  // The teacher's own exercises go in before the shipped ones and so come first when looked up by
  // name.
  library.AddFolder(folder);
  for (const fs::path& folder : shipped) library.AddFolder(folder);
  const TSummary summary = SummarizeFolder(folder, library);
  const char mark = DecimalMark();
  const std::string name = fs::absolute(folder, error).lexically_normal().filename().string();
  WriteWhole(dir + QString::fromLatin1(SummaryCsvName), Lines(SummaryCsvLines(summary, mark)));
  WriteWhole(dir + QString::fromLatin1(SummaryHtmlName), QByteArray::fromStdString(SummaryHtml(summary, mark, name)));
  const bool moodle = words.Last("--moodle") != nullptr;
  if (moodle) WriteWhole(dir + QString::fromLatin1(MoodleCsvName), Lines(MoodleCsvLines(summary)));

  int verified = 0, differ = 0;
  for (const TSummaryRow& row : summary.Rows) {
    verified += row.Status == TVerification::TStatus::Identical ? 1 : 0;
    differ += row.Status == TVerification::TStatus::Differs ? 1 : 0;
  }
  // Unverified is what remains: with 12 rows, 9 verified and 1 differing, it is 2.
  const std::size_t unverified = summary.Rows.size() - static_cast<std::size_t>(verified + differ);
  out << summary.Rows.size() << (summary.Rows.size() == 1 ? " archivo de resultados" : " archivos de resultados")
      << ": " << verified << (verified == 1 ? " verificado, " : " verificados, ") << differ
      << (differ == 1 ? " no coincide con su marcha, " : " no coinciden con su marcha, ") << unverified
      << " sin verificar.\n";
  // Lists only the rows that need attention, each with its note; verified ones appear just in the
  // count.
  for (const TSummaryRow& row : summary.Rows) {
    if (row.Status == TVerification::TStatus::Identical) continue;
    out << "  " << row.File << ": "
        << (row.Status == TVerification::TStatus::Differs ? "no coincide: " : "sin verificar: ") << row.Note << "\n";
  }
  if (!summary.Problems.empty()) {
    out << summary.Problems.size()
        << (summary.Problems.size() == 1 ? " archivo no se pudo leer:\n" : " archivos no se pudieron leer:\n");
    for (const TSummaryProblem& problem : summary.Problems)
      out << "  " << problem.File << ": " << problem.Reason << "\n";
  }
  if (summary.Skipped > 0)
    out << "Se pasaron por alto " << summary.Skipped << " registros y evaluaciones de marchas.\n";
  out << "Escritos en " << Utf8(QDir::toNativeSeparators(dir)) << ": " << SummaryCsvName << ", " << SummaryHtmlName
      << (moodle ? std::string(", ") + MoodleCsvName : std::string()) << "\n";
  return 0;
}

}  // namespace

// Finds the program through Linux's /proc link, so the result does not depend on the current
// folder or on how it was started. If the link cannot be read the list is empty, and lookups rely
// on the user's own files.
std::vector<fs::path> ShippedExerciseFolders() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return ExerciseFolders(executable.parent_path());
}

// The arguments come without the program's name. An empty result means that no command here was
// asked for and nothing was printed, which leaves the caller to go on; otherwise the value is the
// exit code.
std::optional<int> RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                                  const std::vector<fs::path>& shipped) {
  if (arguments.empty()) return std::nullopt;
  const std::string& command = arguments[0];
  try {
    if (command == "--calificar") return Grade(arguments, out);
    if (command == "--verificar") return Verify(arguments, out, shipped);
    if (command == "--resumen") return Summarize(arguments, out, shipped);
    if (command == "--ayuda" || command == "--help") {
      out << Usage;
      return 0;
    }
  } catch (const ECommandError& error) {
    err << "vasorel: " << Capitalized(error.what()) << "\n";
    // A refused --verificar usually concerns the files and not the way the command was typed, so
    // its message stands alone.
    if (command != "--verificar") err << Usage;
    return Error;
  } catch (const std::exception& error) {
    // Errors from the library or the file system end here, with the same exit code but no usage
    // text.
    err << "vasorel: " << Capitalized(error.what()) << "\n";
    return Error;
  }
  return std::nullopt;
}

}  // namespace vasorel
