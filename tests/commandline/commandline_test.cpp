/*
 * Checks the command line that grades an exercise, verifies a results file and summarizes a folder
 * of them, judging it by its exit status, its two output streams and the files it leaves. Call
 * runs RunCommandLine inside the test process; only the last test forks and executes the built
 * program. Each test has a scratch folder from the fixture, where Files, Named and Read find and
 * load what a run wrote. Status 0 means passed or identical, 1 not passed or different, 2 a
 * request that could not be carried out.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandline/commandline.h"

namespace vasorel {
namespace {

namespace fs = std::filesystem;

const std::string Shipped = VASOREL_EXERCISES_DIR;
const std::string Step = Shipped + "/2-salto-de-consigna.ejercicio.toml";

struct TCall {
  // Empty when the arguments ask for no command-line work. Compared with a plain number, an empty
  // status is unequal to it, so EXPECT_EQ(Status, 0) fails on it too.
  std::optional<int> Status;
  std::string Out;
  std::string Err;
};

// Shipped goes in as the list of folders to search for exercises, which is how a later --verificar
// finds one that was not named.
TCall Call(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const std::optional<int> status = RunCommandLine(arguments, out, err, {Shipped});
  return {status, out.str(), err.str()};
}

// Sorted because a directory iterator promises no order and the tests pick files by index. With
// the error code, a folder that does not exist gives an empty list instead of an exception.
std::vector<std::string> Files(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the first match in sorted order, so with several runs in the folder it is the one with the
// lowest stamp. Without a match the path is empty, and Read then returns an empty string, which
// fails the caller's search for text.
fs::path Named(const fs::path& folder, const std::string& ending) {
  for (const std::string& name : Files(folder)) {
    if (name.ends_with(ending)) return folder / name;
  }
  return {};
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    dir = fs::path(scratch.path().toStdString());
    // The default locale is global to the process: it is fixed here so the machine's own settings
    // cannot change a result, and TearDown puts the system's back for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  // Deletes the folder and its contents when the fixture goes, so paths built from dir are good
  // only within one test.
  QTemporaryDir scratch;
  fs::path dir;
};

// A criterion on the flow loop's event says which loop it grades; the evaluation file names each
// event's loop last.
TEST_F(CommandLineTest, AFlowLoopsCriterionIsToldAsTheFlowLoops) {
  const TCall graded = Call({"--calificar", Shipped + "/7-cascada-presion.ejercicio.toml", "--carpeta", dir.string()});
  EXPECT_EQ(graded.Status, 0) << graded.Err << graded.Out;
  EXPECT_NE(graded.Out.find("Criterio 2, IAE del evento 4: "), std::string::npos) << graded.Out;
  EXPECT_NE(graded.Out.find("Criterio 3, IAE del evento 4 (lazo de caudal): "), std::string::npos) << graded.Out;
  const std::vector<std::string> files = Files(dir);
  ASSERT_EQ(files.size(), 3u);
  const std::string evaluation = Read(Named(dir, "-evaluacion.csv"));
  // The line break in the searched text pins the loop's name to the last field; the word elsewhere
  // in a line would not match.
  EXPECT_NE(evaluation.find(";nivel\n"), std::string::npos) << evaluation;
  EXPECT_NE(evaluation.find(";caudal\n"), std::string::npos) << evaluation;
}

// A lone exercise or log path is left to the caller as well: no option means an empty status, not
// an error.
TEST_F(CommandLineTest, OtherArgumentsLeaveTheWindowToStart) {
  EXPECT_FALSE(Call({}).Status.has_value());
  EXPECT_FALSE(Call({Step}).Status.has_value());
  EXPECT_FALSE(Call({"registro.csv"}).Status.has_value());
}

// The three files of a run, as the window writes them, and the summary a teacher reads.
TEST_F(CommandLineTest, GradingWritesTheLogTheEvaluationAndTheResultsAndSaysTheGrade) {
  const TCall passed =
      Call({"--calificar", Step, "--carpeta", dir.string(), "--nombre", "Ana García", "--identificador", "12345678"});
  EXPECT_EQ(passed.Status, 0) << passed.Err;
  EXPECT_TRUE(passed.Err.empty()) << passed.Err;
  EXPECT_NE(passed.Out.find("Criterio 1, sobreoscilacion_pct del evento 1: 0.843 (<= 5.0): superado"),
            std::string::npos)
      << passed.Out;
  EXPECT_NE(passed.Out.find("Ejercicio superado"), std::string::npos);
  const std::vector<std::string> files = Files(dir);
  // An ASSERT, since the lines below index three names and would read past the end of a shorter
  // list.
  ASSERT_EQ(files.size(), 3u);
  // aammddhhmmss.csv, its results with who did the exercise, its evaluation.
  const fs::path log = dir / (files[0].substr(0, 12) + ".csv");
  // The order of the three names comes from the sort: after the shared twelve-digit stamp, '-'
  // comes before '.', and "-ejercicio" before "-evaluacion". The file name turns the space into a
  // hyphen and drops the accent, while the name inside the results stays as typed.
  EXPECT_EQ(files[0], files[0].substr(0, 12) + "-ejercicio-Ana-Garcia-12345678.csv");
  EXPECT_EQ(files[1], files[0].substr(0, 12) + "-evaluacion.csv");
  EXPECT_EQ(files[2], log.filename().string());
  const std::string results = Read(dir / files[0]);
  EXPECT_TRUE(results.starts_with(
      "criterio;evento;cifra;valor;condicion;limite;resultado;lazo\n1;1;sobreoscilacion_pct;0.843;"));
  EXPECT_NE(results.find("\nnombre;Ana García\nidentificador;12345678\n"), std::string::npos);
  const std::string records = Read(log);
  // 1625 lines over 65 s are 25 a second, one each 40 ms. The count is exact, so a header line or
  // one refresh too many would break it.
  EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 1625);  // 65 s of refreshes

  // The same exercise at once again: a second run in the same second gets files of its own.
  const TCall failed = Call({"--calificar", Step, "--carpeta", dir.string(), "--kp", "9,408", "--ti-ms", "2000",
                             "--td-ms=500", "--opciones", "aw=cond,N=10"});
  // Status 1 is still a completed grading: the error stream is shown only if this fails, and the
  // run's three files are written as for a pass. The call also covers the decimal comma and both
  // ways to give a value, after a space or after '='.
  EXPECT_EQ(failed.Status, 1) << failed.Err;
  EXPECT_NE(failed.Out.find("Ejercicio no superado"), std::string::npos);
  EXPECT_NE(failed.Out.find("opciones del PID: aw=cond N=10"), std::string::npos) << failed.Out;
  EXPECT_EQ(Files(dir).size(), 6u);
  // The options' words stay one field of their evaluation line: no quotes around the whole line.
  const std::string evaluation = Read(dir / (Files(dir)[3].substr(0, 12) + "-evaluacion.csv"));
  // Index 3 is the first file of the second run, since its stamp sorts after the three names of
  // the first. Its first twelve characters lead to that run's evaluation.
  EXPECT_NE(evaluation.find(";aw=cond N=10;nivel\n"), std::string::npos) << evaluation;
  EXPECT_EQ(evaluation.find('"'), std::string::npos) << evaluation;
}

// One refused call. Name becomes the test's suffix, so it must be unique and made of letters,
// digits or underscores; Message is only the start of the expected text after "vasorel: ", so a
// long message may be cut short.
struct TBadCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* Message;
};

class BadOptionTest : public CommandLineTest, public ::testing::WithParamInterface<TBadCase> {};

// A bad option or file is told in one line, with the usage, and nothing is written.
TEST_P(BadOptionTest, IsRefusedWithExitTwoAndWritesNothing) {
  std::vector<std::string> arguments = GetParam().Arguments;
  // Appended last on purpose: in MissingValue the word after --kp is then "--carpeta", which must
  // count as the next option and not as the value. The "-1" of NegativeKp, in contrast, is taken
  // as a value and refused for its range.
  arguments.insert(arguments.end(), {"--carpeta", (dir / "notas").string()});
  const TCall call = Call(arguments);
  EXPECT_EQ(call.Status, 2);
  EXPECT_TRUE(call.Out.empty()) << call.Out;
  EXPECT_TRUE(call.Err.starts_with(std::string("vasorel: ") + GetParam().Message)) << call.Err;
  // The folder itself must not appear, which shows that the arguments are checked before anything
  // is created.
  EXPECT_FALSE(fs::exists(dir / "notas"));
  EXPECT_TRUE(Files(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadOptionTest,
    ::testing::Values(
        TBadCase{"UnknownOption", {"--calificar", Step, "--kd", "3"}, "La opción «--kd» no existe con «--calificar»."},
        TBadCase{"BadKp",
                 {"--calificar", Step, "--kp", "cuarenta"},
                 "«--kp» vale «cuarenta»; debe ser un número de 0 a 1000000."},
        TBadCase{
            "NegativeKp", {"--calificar", Step, "--kp", "-1"}, "«--kp» vale «-1»; debe ser un número de 0 a 1000000."},
        TBadCase{"FractionOfMs",
                 {"--calificar", Step, "--ti-ms", "2000.5"},
                 "«--ti-ms» vale «2000.5»; debe ser un número entero de milisegundos"},
        TBadCase{"BadOptions",
                 {"--calificar", Step, "--opciones", "aw=cond,N=1"},
                 "--opciones: El filtro derivativo N debe ser 0 (sin filtro) o estar entre 2 y 50."},
        TBadCase{"UnknownPidOption",
                 {"--calificar", Step, "--opciones", "turbo"},
                 "--opciones: la opción «turbo» no existe"},
        TBadCase{"MissingValue", {"--calificar", Step, "--kp"}, "A la opción «--kp» le falta su valor."},
        TBadCase{"NoExercise", {"--calificar"}, "Falta el archivo del ejercicio que calificar."},
        TBadCase{"MissingFile", {"--calificar", "/no/existe.toml"}, "No se puede leer «/no/existe.toml»"},
        TBadCase{"NotAnExercise", {"--calificar", Shipped}, "No se puede leer"},
        TBadCase{"TooManyAnswers",
                 {"--calificar", Step, "--respuesta", "1"},
                 "Se dan 1 respuestas y el ejercicio tiene 0 preguntas."}),
    [](const ::testing::TestParamInfo<TBadCase>& info) { return std::string(info.param.Name); });

TEST_F(CommandLineTest, AnExerciseWithATuningOfItsOwnRefusesAnother) {
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before Call reads it.
  std::ofstream(dir / "fija.toml") << "titulo = \"x\"\nduracion_s = 2\n[sintonia]\nkp = 3\n";
  const TCall call =
      Call({"--calificar", (dir / "fija.toml").string(), "--kp", "10", "--carpeta", (dir / "out").string()});
  EXPECT_EQ(call.Status, 2);
  EXPECT_TRUE(call.Err.starts_with(
      "vasorel: El ejercicio fija su propia sintonía ([sintonia]); quite --kp, --ti-ms y --td-ms."))
      << call.Err;
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// A name alone is refused; the same call with an identifier added is graded, which shows that the
// missing identifier was the only obstacle.
TEST_F(CommandLineTest, AnExerciseThatAsksWhoRefusesAGradeWithoutNameAndId) {
  std::ofstream(dir / "quien.toml") << "titulo = \"x\"\nduracion_s = 2\nidentificacion = true\n";
  const TCall call =
      Call({"--calificar", (dir / "quien.toml").string(), "--carpeta", (dir / "out").string(), "--nombre", "Ana"});
  EXPECT_EQ(call.Status, 2);
  EXPECT_NE(call.Err.find("dé --nombre y --identificador"), std::string::npos) << call.Err;
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(Call({"--calificar", (dir / "quien.toml").string(), "--carpeta", (dir / "out").string(), "--nombre", "Ana",
                  "--identificador", "7"})
                .Status,
            0);
}

// --verificar: 0 when every figure is the replay's, 1 naming what differs, 2 when it cannot tell.
TEST_F(CommandLineTest, VerifyingSaysIdenticalDiffersOrWhyItCannot) {
  ASSERT_EQ(Call({"--calificar", Step, "--carpeta", dir.string(), "--nombre", "Ana", "--identificador", "1"}).Status,
            0);
  const fs::path results = Named(dir, "-ejercicio-Ana-1.csv");
  // Beside the results, the exercise is found among those that ship (by its digest), or given.
  const TCall same = Call({"--verificar", results.string()});
  EXPECT_EQ(same.Status, 0) << same.Err;
  EXPECT_NE(same.Out.find("Verificado:"), std::string::npos) << same.Out;
  EXPECT_EQ(Call({"--verificar", results.string(), Step}).Status, 0);

  std::string text = Read(results);
  // Swaps 0.843 for 0.422 with the separators included, so only a whole field matches. Were the
  // figure absent, find would return npos and replace would throw, so the test cannot go on with
  // an unedited file.
  text.replace(text.find(";0.843;"), 7, ";0.422;");
  std::ofstream(dir / "editado.csv", std::ios::binary) << text;
  const TCall edited = Call({"--verificar", (dir / "editado.csv").string()});
  EXPECT_EQ(edited.Status, 1);
  EXPECT_NE(edited.Out.find("El criterio 1 (sobreoscilacion_pct del evento 1, «valor»): el archivo dice «0.422» y la "
                            "repetición da «0.843»."),
            std::string::npos)
      << edited.Out;

  const TCall other = Call({"--verificar", results.string(), Shipped + "/3-perturbacion-de-carga.ejercicio.toml"});
  EXPECT_EQ(other.Status, 2);
  EXPECT_NE(other.Err.find("No se puede verificar: el ejercicio no es el que se hizo"), std::string::npos) << other.Err;
  // The text still carries the edited 0.422, yet the expected status is 2 and not 1: a file cut
  // before its grade is refused as incomplete, not reported as different.
  std::ofstream(dir / "cortado.csv", std::ios::binary) << text.substr(0, text.find("calificacion"));
  const TCall cut = Call({"--verificar", (dir / "cortado.csv").string()});
  EXPECT_EQ(cut.Status, 2);
  EXPECT_NE(cut.Err.find("está incompleto"), std::string::npos) << cut.Err;
  // The stamp plus ".csv" is the log of the same run, a real file of the program but of another
  // kind.
  const TCall foreign = Call({"--verificar", (dir / (results.filename().string().substr(0, 12) + ".csv")).string()});
  EXPECT_EQ(foreign.Status, 2);
  EXPECT_NE(foreign.Err.find("no es un archivo de resultados"), std::string::npos) << foreign.Err;
}

// This exercise is not a shipped one, so it is looked for by name beside the results. Here it lies
// one folder above them and is not found; copied next to them, it verifies.
TEST_F(CommandLineTest, AnExerciseNotKeptBesideItsResultsCannotBeVerified) {
  std::ofstream(dir / "propio.toml") << "titulo = \"x\"\nduracion_s = 2\n";
  ASSERT_EQ(Call({"--calificar", (dir / "propio.toml").string(), "--carpeta", (dir / "sub").string()}).Status, 0);
  const fs::path results = Named(dir / "sub", "-ejercicio.csv");
  const TCall missing = Call({"--verificar", results.string()});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_NE(missing.Err.find("no se encuentra el ejercicio «propio.toml»"), std::string::npos) << missing.Err;
  fs::copy_file(dir / "propio.toml", dir / "sub" / "propio.toml");
  EXPECT_EQ(Call({"--verificar", results.string()}).Status, 0);
}

TEST_F(CommandLineTest, TheSummaryOfAFolderWritesItsTablePageAndMoodleFile) {
  fs::create_directories(dir / "clase");
  for (const char* who : {"Ana", "Luis"}) {
    // Both 0 and 1 leave results to summarize; only a refusal, 2, would make the rest pointless.
    // Each student has a folder of their own, so the summary must look into subfolders.
    ASSERT_LE(*Call({"--calificar", Step, "--carpeta", (dir / "clase" / who).string(), "--nombre", who,
                     "--identificador", std::string("id-") + who})
                   .Status,
              1);
  }
  // A CSV file of another kind is named in the output, but does not spoil the status.
  std::ofstream(dir / "clase" / "otra.csv") << "a;b\n1;2\n";
  const TCall call = Call({"--resumen", (dir / "clase").string(), "--moodle"});
  EXPECT_EQ(call.Status, 0) << call.Err;
  EXPECT_NE(call.Out.find("2 archivos de resultados: 2 verificados"), std::string::npos) << call.Out;
  EXPECT_NE(call.Out.find("otra.csv: No es un archivo de resultados"), std::string::npos) << call.Out;
  for (const char* name : {"resumen.csv", "resumen.html", "resumen-moodle.csv"}) {
    EXPECT_TRUE(fs::exists(dir / "clase" / name)) << name;
  }
  EXPECT_EQ(Read(dir / "clase" / "resumen-moodle.csv"), "idnumber,Salto de consigna\nid-Ana,100\nid-Luis,100\n");
  // Summarized again, it reads past its own files.
  const TCall again = Call({"--resumen", (dir / "clase").string()});
  EXPECT_NE(again.Out.find("2 archivos de resultados"), std::string::npos);
  EXPECT_EQ(Call({"--resumen", (dir / "nada").string()}).Status, 2);
}

// The built program itself, with no display at all: no Qt application that needs one is made.
TEST_F(CommandLineTest, TheProgramGradesWithoutADisplay) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    // Built in the child and kept in a variable so that its characters outlive the execl call. If
    // execl returns, it failed: 99 lies outside the program's 0, 1 and 2, and _exit leaves without
    // running the test process's exit handlers a second time.
    const std::string folder = "--carpeta=" + dir.string();
    ::execl(VASOREL_EXECUTABLE, VASOREL_EXECUTABLE, "--calificar", Step.c_str(), "--kp", "9.408", "--ti-ms", "2000",
            "--td-ms", "500", folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(99);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // Ziegler-Nichols overshoots the exercise's 5 %
  EXPECT_EQ(Files(dir).size(), 3u);
}

}  // namespace
}  // namespace vasorel
