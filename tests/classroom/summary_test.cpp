/*
 * Builds a class's folder of exercise results and checks what is made of it: rows verified by
 * replaying each run, a list of files that could not be read, a CSV table, an HTML page and a
 * grade import for Moodle. The fixture writes the files with the program's own grading, so
 * untouched ones must replay to the same figures, and then spoils some on purpose. Each test
 * summarizes the folder itself before it looks up rows or prints them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "classroom/summary.h"
#include "exercise/runfiles.h"

namespace vasorel::test {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders as well, so a test can name a file in a student's folder that does
// not exist yet.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Changes the first match only. If the text is not found the test is marked as failed, but the
// input comes back unchanged and the fixture carries on.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A class's folder as a teacher collects it: each student's results (some in folders of their
// own, with the runs' logs and evaluations beside them), an edited one, one of an exercise the
// teacher did not keep, a spreadsheet of another kind, a results file cut short, and the exercise.
class ClassFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("vasorel-clase-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Anything left under the same name would add rows and upset the counts below.
    fs::remove_all(folder);
    const std::string step = ShippedText("2-salto-de-consigna.ejercicio.toml");
    const std::string custom =
        "titulo = \"Propio\"\nduracion_s = 20\n[inicio]\nnivel = 50\nconsigna = 50\nv1 = 30\n"
        "v2 = 30\nautomatico = true\n[[evento]]\nt_s = 5\nconsigna = 55\n[[criterio]]\n"
        "evento = 1\ncifra = \"IAE\"\nmax = 50\n";
    Write(folder / "ejercicio-propio.toml", custom.substr(0, 0) + "titulo = \"Otro\"\nduracion_s = 9\n");
    // Ana's and Luis's files are written with a decimal comma and Eva's with a point, so one
    // summary has to read both. Luis and Eva start from tunings of their own, which gives them
    // results different from Ana's.
    const TGraded ana = GradeRun(step, StudentStart(), {}, {}, ',', {"Ana García", "111"});
    const TGraded luis = GradeRun(step, StudentStart({9.408, 2000, 500}), {}, {}, ',', {"Luis Pérez", "222"});
    const TGraded eva = GradeRun(step, StudentStart({30, 4000, 100}), {}, {}, '.', {"Eva Ruiz", "333"});
    const TGraded own = GradeRun(custom, StudentStart(), {}, {}, '.', {"Eva Ruiz", "333"});
    Write(folder / "ana" / "240315140509-ejercicio-Ana-Garcia-111.csv", ana.Text);
    Write(folder / "ana" / "240315140509.csv", "2024-03-15;14:05:10.123;50,0;48,7;62,5\n");
    Write(folder / "ana" / "240315140509-evaluacion.csv",
          "evento;inicio;inicio_s;tipo;desde;hasta;Kp;TI;TD;subida_s;sobreoscilacion_pct;establecimiento_s;IAE;ISE;"
          "ITAE;error_pico;error_final;recorrido_salida;saturada_s;opciones\n");
    Write(folder / "luis" / "240315150000-ejercicio-Luis-Perez-222.csv", luis.Text);
    // Halves the first criterion's value and leaves the rest of the file as it was graded, so the
    // replay finds a figure that does not match. The semicolons on both sides make the match a
    // whole field, not digits inside a longer number.
    halved = Replaced(eva.Text, ";" + FormatReal3(*eva.Results.Grade.Criteria[0].Value, '.') + ";",
                      ";" + FormatReal3(*eva.Results.Grade.Criteria[0].Value / 2, '.') + ";");
    Write(folder / "eva" / "240316090000-ejercicio-Eva-Ruiz-333.csv", halved);
    Write(folder / "eva" / "240316100000-ejercicio-Eva-Ruiz-333.csv", own.Text);
    Write(folder / "notas.csv", "nombre;nota\nAna;7\n");
    // Half of a valid file: it still begins like a results file, so it is reported as incomplete
    // and not as a file of another kind.
    Write(folder / "cortado-ejercicio.csv", luis.Text.substr(0, luis.Text.size() / 2));
    library.AddFolder(folder);
    // The class folder has no copy of the step exercise, so the shipped folder is where the
    // replays of Ana's, Luis's and Eva's runs find it.
    library.AddFolder(ShippedFolder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Finds a row by its file's path relative to the class folder, written with forward slashes. The
  // test must have filled summary first, as SetUp leaves it empty.
  const TSummaryRow& Row(const std::string& name) const {
    const auto row = std::find_if(summary.Rows.begin(), summary.Rows.end(),
                                  [&name](const TSummaryRow& r) { return r.File == name; });
    EXPECT_NE(row, summary.Rows.end()) << name;
    return *row;
  }

  fs::path folder;
  std::string halved;
  TExerciseLibrary library;
  TSummary summary;
};

TEST_F(ClassFolderTest, EachResultsFileIsARowVerifiedByReplayAndTheRestIsListed) {
  summary = SummarizeFolder(folder, library);
  // Ana and Luis have one results file each and Eva two. The assertion stops the test here,
  // because the indexes below rely on four rows.
  ASSERT_EQ(summary.Rows.size(), 4u);
  // Ordered by name, ID and date.
  EXPECT_EQ(summary.Rows[0].Run.Student.Name, "Ana García");
  EXPECT_EQ(summary.Rows[3].Run.Student.Name, "Luis Pérez");
  EXPECT_EQ(Row("ana/240315140509-ejercicio-Ana-Garcia-111.csv").Status, TVerification::TStatus::Identical);
  EXPECT_EQ(Row("luis/240315150000-ejercicio-Luis-Perez-222.csv").Grade, "no superado");
  EXPECT_EQ(Row("luis/240315150000-ejercicio-Luis-Perez-222.csv").Status, TVerification::TStatus::Identical);
  const TSummaryRow& edited = Row("eva/240316090000-ejercicio-Eva-Ruiz-333.csv");
  EXPECT_EQ(edited.Status, TVerification::TStatus::Differs);
  EXPECT_NE(edited.Note.find("el criterio 1 (sobreoscilacion_pct del evento 1, «valor»)"), std::string::npos)
      << edited.Note;
  const TSummaryRow& own = Row("eva/240316100000-ejercicio-Eva-Ruiz-333.csv");
  EXPECT_EQ(own.Status, TVerification::TStatus::Unverifiable);
  EXPECT_NE(own.Note.find("no se encuentra el ejercicio «prueba.ejercicio.toml»"), std::string::npos) << own.Note;
  ASSERT_EQ(summary.Problems.size(), 2u);
  EXPECT_EQ(summary.Problems[0].File, "cortado-ejercicio.csv");
  EXPECT_NE(summary.Problems[0].Reason.find("incompleto"), std::string::npos) << summary.Problems[0].Reason;
  EXPECT_EQ(summary.Problems[1].File, "notas.csv");
  EXPECT_NE(summary.Problems[1].Reason.find("No es un archivo de resultados"), std::string::npos);
  // Of the eight CSV files four are rows and two are problems; the remaining two, the log and the
  // evaluation beside Ana's results, are counted and not reported as faults.
  EXPECT_EQ(summary.Skipped, 2);
  // Each figure as its file wrote it, whatever its mark.
  const TSummaryRow& ana = Row("ana/240315140509-ejercicio-Ana-Garcia-111.csv");
  ASSERT_EQ(ana.Criteria.size(), 3u);
  EXPECT_EQ(ana.Criteria[0].Name, "sobreoscilacion_pct (evento 1)");
  // The file says 0,843 with a comma, and the row holds it as a number.
  EXPECT_EQ(ana.Criteria[0].Value, 0.843);
  EXPECT_EQ(ana.Criteria[0].Max, 5);
  EXPECT_EQ(ana.Criteria[0].Result, "superado");
}

TEST_F(ClassFolderTest, TheSummaryIsOneTableOneLinePerStudentAndExercise) {
  summary = SummarizeFolder(folder, library);
  const std::vector<std::string> lines = SummaryCsvLines(summary, ',');
  // A header and the four runs. The header has as many groups of criterion columns as the exercise
  // with the most criteria, here three.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "nombre;identificador;fecha;ejercicio;titulo;criterio_1;valor_1;resultado_1;criterio_2;valor_2;"
            "resultado_2;criterio_3;valor_3;resultado_3;calificacion;verificado;nota;archivo");
  EXPECT_EQ(lines[1],
            "Ana García;111;2024-03-15 14:05:09;prueba.ejercicio.toml;Salto de consigna;sobreoscilacion_pct (evento "
            "1);0,843;superado;establecimiento_s (evento 1);6,2;superado;establecimiento_s (evento 2);5,44;superado;"
            "superado;sí;;ana/240315140509-ejercicio-Ana-Garcia-111.csv");
  const std::string html = SummaryHtml(summary, ',', "clase");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(html.find("<html lang=\"es\">"), std::string::npos);
  EXPECT_EQ(std::count(html.begin(), html.end(), '\n') > 10, true);
  // A histogram per criterion of each exercise: three of «Salto de consigna», one of «Propio».
  std::size_t svgs = 0;
  // Searching again from one past each match counts every opening tag once and ends when none is
  // left.
  for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) ++svgs;
  EXPECT_EQ(svgs, 4u);
  EXPECT_NE(html.find("máx. 5,0"), std::string::npos);
  EXPECT_NE(html.find("Archivos que no se pudieron leer"), std::string::npos);
  EXPECT_NE(html.find("notas.csv"), std::string::npos);
  // Self-contained: no address to fetch anything from.
  EXPECT_EQ(html.find("src="), std::string::npos);
  EXPECT_EQ(html.find("href="), std::string::npos);
  // The SVG namespace is a name that browsers do not load, so the first http on the page may be
  // that one.
  EXPECT_EQ(html.find("http://www.w3.org/2000/svg"), html.find("http"));
}

// The grade import of the course: one line per ID, the best verified run of each exercise; the
// edited run and the run nobody can verify give no grade.
TEST_F(ClassFolderTest, TheMoodleFileHoldsTheVerifiedGradesByIdNumber) {
  summary = SummarizeFolder(folder, library);
  // Ana's passed run gives 100 and Luis's verified failure 0, while the Propio column stays empty
  // for both, as neither has a run of it. Eva, 333, has no line at all, since one of her runs
  // differs from its replay and the other cannot be replayed.
  EXPECT_EQ(MoodleCsvLines(summary),
            (std::vector<std::string>{"idnumber,Salto de consigna,Propio", "111,100,", "222,0,"}));
}

}  // namespace
}  // namespace vasorel::test
