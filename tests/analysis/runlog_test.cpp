#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/runlog.h"
#include "childcall.h"

namespace vasorel {
namespace {

constexpr std::int64_t Clock(int h, int n, int s, int z) { return ((h * 60LL + n) * 60 + s) * 1000 + z; }

TEST(SampleLogReading, ReadsEitherDecimalMarkAndTimesFromTheFirstRecord) {
  for (const char* text : {"2024-03-15;14:05:10.123;50,0;48,7;62,5\n2024-03-15;14:05:10.163;50,0;48,9;61,0\n",
                           "2024-03-15;14:05:10.123;50.0;48.7;62.5\r\n2024-03-15;14:05:10.163;50.0;48.9;61.0\r\n",
                           "2024-03-15;14.05.10.123;50,0;48,7;62,5\n2024-03-15;14.05.10.163;50,0;48,9;61,0\n"}) {
    const TLogReading r = ReadSampleLog(text);
    EXPECT_FALSE(r.Problem) << text;
    ASSERT_EQ(r.Store.Size(), 2u) << text;
    EXPECT_EQ(r.Store.StartClock, Clock(14, 5, 10, 123));
    EXPECT_DOUBLE_EQ(r.Store.Time(1), 0.04);
    EXPECT_DOUBLE_EQ(r.Store.Value(TChannel::Level, 0), 48.7);
    EXPECT_DOUBLE_EQ(r.Store.Value(TChannel::Output, 1), 61.0);
    EXPECT_FALSE(r.Store.HasValves);
  }
}

TEST(SampleLogReading, ARunAcrossMidnightGoesOnAndTwoRunsInOneFileKeepTheirGap) {
  const TLogReading r = ReadSampleLog(
      "2024-03-15;23:59:59.980;50,0;48,7;62,5\n2024-03-16;00:00:00.020;50,0;48,7;62,5\n"
      "2024-03-16;00:05:00.020;60,0;48,7;62,5\n");
  EXPECT_FALSE(r.Problem);
  ASSERT_EQ(r.Store.Size(), 3u);
  EXPECT_DOUBLE_EQ(r.Store.Time(1), 0.04);
  EXPECT_DOUBLE_EQ(r.Store.Time(2), 300.04);
}

// A damaged file keeps every line it could read and names the first one it could not.
TEST(SampleLogReading, NamesTheFirstBadLineAndWhyAndKeepsTheRest) {
  const std::string good1 = "2024-03-15;14:05:10.123;50,0;48,7;62,5\n";
  const std::string good2 = "2024-03-15;14:05:10.163;50,0;48,9;61,0\n";
  const std::string Torn = "está cortada (le falta el fin de línea): el archivo no llegó a escribirse entero";
  struct TCase {
    std::string text;
    std::size_t kept;
    std::size_t line;
    std::string reason;
  };
  const TCase cases[] = {
      {"", 0, 0, "el archivo está vacío"},
      {"\n\n", 0, 0, "el archivo está vacío"},
      {good1 + "2024-03-15;14:05:10.1", 1, 2, Torn},
      // Cut inside the last value: "6" of "61,0" would read as a good number.
      {good1 + "2024-03-15;14:05:10.163;50,0;48,9;6", 1, 2, Torn},
      {good1 + "2024-03-15;14:05:10.163;50,0;4x,9;61,0\n" + good2, 2, 2, "el nivel «4x,9» no es un número"},
      {good1 + "2024-03-15;14:05:10.163;50,0;48,9;161,0\n", 1, 2, "la salida «161,0» está fuera de 0 a 100"},
      {good1 + "2024-03-15;14:05:10.163;;48,9;61,0\n", 1, 2, "la consigna «» no es un número"},
      {good1 + "2024-03-15;14:05:10.163;50,0;48,9\n", 1, 2,
       "tiene 4 campos y se esperaban 5 (fecha;hora;consigna;nivel;salida)"},
      {"2024-02-30;14:05:10.123;50,0;48,7;62,5\n" + good2, 1, 1, "la fecha «2024-02-30» no tiene la forma aaaa-mm-dd"},
      {"2024-03-15;14:65:10.123;50,0;48,7;62,5\n" + good2, 1, 1,
       "la hora «14:65:10.123» no tiene la forma hh:nn:ss.zzz"},
      {good2 + good1, 1, 2, "su hora 14:05:10.123 es anterior a la de la línea de antes"},
      {good1 + "2024-03-15;14:05:10.163;5e1;48,9;61,0\n", 1, 2, "la consigna «5e1» no es un número"},
      {good1 + "2024-03-15;14:05:10.163;50,0,0;48,9;61,0\n", 1, 2, "la consigna «50,0,0» no es un número"},
  };
  for (const TCase& c : cases) {
    const TLogReading r = ReadSampleLog(c.text);
    EXPECT_EQ(r.Store.Size(), c.kept) << c.text;
    if (c.reason.empty()) {
      EXPECT_FALSE(r.Problem) << c.text;
      continue;
    }
    ASSERT_TRUE(r.Problem) << c.text;
    EXPECT_EQ(r.Problem->Line, c.line) << c.text;
    EXPECT_EQ(r.Problem->Reason, c.reason) << c.text;
  }
}

TEST(SampleLogReading, AQuotedRecordIsReadWithoutItsQuotes) {
  const TLogReading r = ReadSampleLog("\"2024-03-15;14 05 10.123;50,0;48,7;62,5\"\n");
  EXPECT_FALSE(r.Problem);
  EXPECT_EQ(r.Store.Size(), 1u);
}

const char* EvaluationText =
    "evento;inicio;tipo;desde;hasta;Kp;TI;TD;subida_s;sobreoscilacion_pct;establecimiento_s;IAE;ISE;ITAE;error_pico;"
    "error_final;recorrido_salida;saturada_s\n"
    "1;14:05:10.123;automatico;48,7;50,0;40,0;5000;200;;;2,4;1,0;1,0;1,0;1,3;0,0;10,0;0,0\n"
    "2;14:06:00.163;consigna;50,0;60,0;40,0;5000;200;3,6;0,85;8,1;20,1;100,0;50,0;10,0;0,0;40,0;0,4\n";

// A file with the later inicio_s column reads as the earlier one did: columns go by their names.
TEST(EvaluationFileReading, ReadsTheFilesWithAndWithoutTheSecondsColumnAlike) {
  const TEventReading old = ReadEvaluationFile(EvaluationText, Clock(14, 5, 10, 123));
  const TEventReading now = ReadEvaluationFile(
      "evento;inicio;inicio_s;tipo;desde;hasta;Kp\n"
      "1;14:05:10.123;0,04;automatico;48,7;50,0;40,0\n"
      "2;14:06:00.163;50,08;consigna;50,0;60,0;40,0\n",
      Clock(14, 5, 10, 123));
  EXPECT_FALSE(now.Problem);
  ASSERT_EQ(now.Events.size(), old.Events.size());
  for (std::size_t i = 0; i < now.Events.size(); ++i) {
    EXPECT_EQ(now.Events[i].Number, old.Events[i].Number);
    EXPECT_EQ(now.Events[i].Kind, old.Events[i].Kind);
    EXPECT_DOUBLE_EQ(now.Events[i].Time, old.Events[i].Time);
  }
}

TEST(EvaluationFileReading, PlacesEachEventOnTheLogsTimeAxis) {
  const TEventReading r = ReadEvaluationFile(EvaluationText, Clock(14, 5, 10, 123));
  EXPECT_FALSE(r.Problem);
  ASSERT_EQ(r.Events.size(), 2u);
  EXPECT_EQ(r.Events[1].Number, 2);
  EXPECT_EQ(r.Events[1].Kind, "consigna");
  EXPECT_DOUBLE_EQ(r.Events[1].Time, 50.04);
  EXPECT_DOUBLE_EQ(r.Events[1].To, 60.0);
  // An event before the log's first record (saving began later) lies before 0, not a day later.
  const TEventReading early = ReadEvaluationFile(EvaluationText, Clock(14, 5, 20, 123));
  EXPECT_DOUBLE_EQ(early.Events[0].Time, -10.0);
  // A run across midnight: an event at 00:00:30 of a log begun at 23:59:00.
  const TEventReading late =
      ReadEvaluationFile("evento;inicio;tipo;desde;hasta\n1;00:00:30.000;consigna;50,0;60,0\n", Clock(23, 59, 0, 0));
  ASSERT_EQ(late.Events.size(), 1u);
  EXPECT_DOUBLE_EQ(late.Events[0].Time, 90.0);
}

// The later `lazo` column sits at the end of the line; a file without it holds the level's events.
TEST(EvaluationFileReading, ReadsEachEventsLoopWhenTheFileNamesIt) {
  const TEventReading old = ReadEvaluationFile(EvaluationText, Clock(14, 5, 10, 123));
  ASSERT_EQ(old.Events.size(), 2u);
  EXPECT_EQ(old.Events[1].Loop, "nivel");
  const TEventReading now = ReadEvaluationFile(
      "evento;inicio;inicio_s;tipo;desde;hasta;Kp;opciones;lazo\n"
      "1;14:05:10.123;0,04;automatico;48,7;50,0;10,0;;nivel\n"
      "2;14:05:20.123;10,04;carga;30,0;30,0;0,8;aw=cond;caudal\n"
      "3;14:05:20.123;10,04;carga;50,0;50,0;10,0;;nivel\n",
      Clock(14, 5, 10, 123));
  EXPECT_FALSE(now.Problem);
  ASSERT_EQ(now.Events.size(), 3u);
  EXPECT_EQ(now.Events[1].Loop, "caudal");
  EXPECT_EQ(now.Events[2].Loop, "nivel");
  EXPECT_DOUBLE_EQ(now.Events[1].Time, now.Events[2].Time);
  const TEventReading bad = ReadEvaluationFile(
      "evento;inicio;tipo;desde;hasta;lazo\n1;14:05:10.123;carga;1;1;presion\n", Clock(14, 5, 10, 123));
  EXPECT_TRUE(bad.Events.empty());
  ASSERT_TRUE(bad.Problem);
  EXPECT_EQ(bad.Problem->Reason, "el lazo «presion» no es nivel ni caudal");
}

TEST(EvaluationFileReading, NamesABadHeaderOrTheFirstBadEvent) {
  const TEventReading noHeader = ReadEvaluationFile("1;14:05:10.123;consigna;1;2\n", 0);
  ASSERT_TRUE(noHeader.Problem);
  EXPECT_EQ(*noHeader.Problem, (TFileProblem{1, "el encabezado no tiene la columna «evento»"}));
  const std::string damaged = std::string(EvaluationText) + "3;14:07:00.000;salto;1;2\n";
  const TEventReading bad = ReadEvaluationFile(damaged, 0);
  EXPECT_EQ(bad.Events.size(), 2u);
  ASSERT_TRUE(bad.Problem);
  EXPECT_EQ(bad.Problem->Line, 4u);
  EXPECT_EQ(bad.Problem->Reason, "tiene 5 campos y se esperaban 18 (los del encabezado)");
}

// Some editors save a UTF-8 file with a byte order mark: it belongs to no record or column name.
TEST(SavedFileReading, AByteOrderMarkAtTheStartLosesNoRecordAndNoColumn) {
  const std::string bom = "\xef\xbb\xbf";
  const TLogReading log =
      ReadSampleLog(bom + "2024-03-15;14:05:10.123;50,0;48,7;62,5\n2024-03-15;14:05:10.163;50,0;48,9;61,0\n");
  EXPECT_FALSE(log.Problem);
  ASSERT_EQ(log.Store.Size(), 2u);
  EXPECT_EQ(log.Store.StartClock, Clock(14, 5, 10, 123));
  const TEventReading events = ReadEvaluationFile(bom + EvaluationText, Clock(14, 5, 10, 123));
  EXPECT_FALSE(events.Problem);
  EXPECT_EQ(events.Events.size(), 2u);
}

class SavedRunFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() /
          ("vasorel-runlog-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  void Write(const std::string& name, const std::string& text) { std::ofstream(Dir / name, std::ios::binary) << text; }
  std::filesystem::path Dir;
};

TEST_F(SavedRunFiles, OpensTheLogWithItsEvaluationBesideIt) {
  Write("240315140509.csv", "2024-03-15;14:05:10.123;50,0;48,7;62,5\n2024-03-15;14:06:00.163;60,0;48,9;61,0\n");
  Write("240315140509-evaluacion.csv", EvaluationText);
  const TOpenedRun run = OpenSavedRun((Dir / "240315140509.csv").string());
  EXPECT_EQ(run.Name, "240315140509.csv");
  EXPECT_FALSE(run.Log.Problem);
  ASSERT_TRUE(run.Evaluation);
  EXPECT_FALSE(run.Evaluation->Problem);
  ASSERT_EQ(run.Log.Store.Events.size(), 2u);
  EXPECT_DOUBLE_EQ(run.Log.Store.Events[1].Time, run.Log.Store.Time(1));
}

TEST_F(SavedRunFiles, AMissingFileOrAnEvaluationOrResultsFileOpenedByMistakeIsToldNotThrown) {
  const TOpenedRun missing = OpenSavedRun((Dir / "nada.csv").string());
  ASSERT_TRUE(missing.Log.Problem);
  EXPECT_EQ(missing.Log.Problem->Line, 0u);
  Write("x-evaluacion.csv", EvaluationText);
  const TOpenedRun wrong = OpenSavedRun((Dir / "x-evaluacion.csv").string());
  ASSERT_TRUE(wrong.Log.Problem);
  EXPECT_EQ(wrong.Log.Problem->Line, 1u);
  EXPECT_TRUE(wrong.Log.Store.Empty());
  // An exercise's results file, which a double click on a .csv also brings, says which to open.
  Write("x-ejercicio.csv", "criterio;evento;cifra;valor;condicion;limite;resultado\n1;1;IAE;2,0;max;5,0;superado\n");
  const TOpenedRun results = OpenSavedRun((Dir / "x-ejercicio.csv").string());
  ASSERT_TRUE(results.Log.Problem);
  EXPECT_EQ(results.Log.Problem->Line, 1u);
  EXPECT_NE(results.Log.Problem->Reason.find("resultados de un ejercicio"), std::string::npos);
  EXPECT_TRUE(results.Log.Store.Empty());
  const TOpenedRun folder = OpenSavedRun(Dir.string());
  ASSERT_TRUE(folder.Log.Problem);
  EXPECT_EQ(folder.Log.Problem->Reason, "es una carpeta, no un archivo");
}

TEST_F(SavedRunFiles, ALogAndItsEvaluationSavedWithAByteOrderMarkOpenWhole) {
  Write("240315140509.csv",
        "\xef\xbb\xbf"
        "2024-03-15;14:05:10.123;50,0;48,7;62,5\n2024-03-15;14:06:00.163;60,0;48,9;61,0\n");
  Write("240315140509-evaluacion.csv", std::string("\xef\xbb\xbf") + EvaluationText);
  const TOpenedRun run = OpenSavedRun((Dir / "240315140509.csv").string());
  EXPECT_FALSE(run.Log.Problem);
  EXPECT_EQ(run.Log.Store.Size(), 2u);
  ASSERT_TRUE(run.Evaluation);
  EXPECT_FALSE(run.Evaluation->Problem);
  EXPECT_EQ(run.Log.Store.Events.size(), 2u);
}

// The history's "Abrir…" on a FIFO or a link to a device: told at once, never waited on or read
// without end. Each open runs in a child given a second to answer.
TEST_F(SavedRunFiles, AFifoOrADeviceIsToldWithoutBeingRead) {
  const std::filesystem::path fifo = Dir / "240315140509.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path zero = Dir / "cero.csv";
  std::filesystem::create_symlink("/dev/zero", zero);
  // A good log whose evaluation file is a FIFO.
  Write("240315140600.csv", "2024-03-15;14:06:00.163;60,0;48,9;61,0\n");
  const std::filesystem::path evaluationFifo = Dir / "240315140600-evaluacion.csv";
  ASSERT_EQ(::mkfifo(evaluationFifo.c_str(), 0600), 0);

  const auto problem = [](const std::filesystem::path& file, bool evaluation) {
    return testing::AnswerWithin(std::chrono::seconds(1), [&file, evaluation]() -> std::string {
      const TOpenedRun run = OpenSavedRun(file.string());
      const std::optional<TFileProblem>& problem = evaluation ? run.Evaluation->Problem : run.Log.Problem;
      return problem ? problem->Reason : "read";
    });
  };
  EXPECT_EQ(problem(fifo, false), "es una tubería (FIFO), no un archivo");
  EXPECT_EQ(problem(zero, false), "es un enlace a «/dev/zero», que es un dispositivo, no un archivo");
  EXPECT_EQ(problem(Dir / "240315140600.csv", true), "es una tubería (FIFO), no un archivo");
}

}  // namespace
}  // namespace vasorel
