#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exercise/resultsfile.h"
#include "exercise/verify.h"

namespace vasorel {

// The exercise files a replay may need, found by their digest: those a teacher keeps with the
// class's results (any *.toml under the folder) and those that ship with the program.
class TExerciseLibrary {
 public:
  // Every *.toml under `folder`, recursively (links to folders not followed); a file that cannot
  // be read is left out.
  void AddFolder(const std::filesystem::path& folder);
  void AddFile(const std::filesystem::path& file);
  // The text of the exercise with this digest; null when none was found.
  const std::string* Find(const std::string& digest) const;
  // The first file added under this name (without its folder), whatever its digest; null if none.
  const std::filesystem::path* Named(const std::string& name) const;

 private:
  std::map<std::string, std::string> FByDigest;
  std::map<std::string, std::filesystem::path> FByName;
};

// The exercise a results file names, looked up: the file given, else by its digest among those of
// the library. Unverifiable when none matches, saying why (another exercise under that name, or
// none at all).
TVerification VerifyWithLibrary(const TResultsText& results, const TExerciseLibrary& library);

// One criterion or question of one student's run, as the summary shows it.
struct TSummaryCell {
  std::string Name;                // "sobreoscilacion_pct (evento 1)"
  std::optional<double> Value;     // the figure, as written
  std::optional<double> Answer;    // a question's
  std::string Result;              // "superado", "no superado", "sin responder"
  std::optional<double> Max, Min;  // a criterion's limits
};

struct TSummaryRow {
  std::string File;  // relative to the folder, with '/'
  TRunRecord Run;
  std::vector<TSummaryCell> Criteria;
  std::vector<TSummaryCell> Questions;
  std::string Grade;  // "superado" or "no superado"
  TVerification::TStatus Status = TVerification::TStatus::Unverifiable;
  std::string Note;  // why not verified, or what differs
};

struct TSummaryProblem {
  std::string File;
  std::string Reason;  // Spanish
};

struct TSummary {
  std::vector<TSummaryRow> Rows;  // ordered by name, ID, date and file
  std::vector<TSummaryProblem> Problems;
  int Skipped = 0;  // the runs' logs and evaluation files read past
};

// The files the summary itself writes in the folder, which it reads past.
inline constexpr const char* SummaryCsvName = "resumen.csv";
inline constexpr const char* SummaryHtmlName = "resumen.html";
inline constexpr const char* MoodleCsvName = "resumen-moodle.csv";
// The largest results file read (an hour of sliders moved at every refresh stays well below).
inline constexpr std::size_t MaxResultsFileBytes = std::size_t{16} << 20;

// Reads every *.csv under `folder` (recursively): each results file a row, verified by replay
// when its exercise is in the library; a foreign, cut or unreadable file a problem; the runs'
// logs and evaluation files counted and read past.
TSummary SummarizeFolder(const std::filesystem::path& folder, const TExerciseLibrary& library);

// resumen.csv: a header, then one line per row: nombre, identificador, fecha, ejercicio, titulo,
// for each criterion its name, value and result, for each question its name, value, answer and
// result, the grade, verificado (sí / no / sin verificar), the note and the file. Reals with
// `decimalMark`; fields separated by ';'.
std::vector<std::string> SummaryCsvLines(const TSummary& summary, char decimalMark);
// resumen.html: the same table and, per exercise and criterion, a histogram of its figure (inline
// SVG, with the limits marked), then the problems; self-contained, Spanish.
std::string SummaryHtml(const TSummary& summary, char decimalMark, const std::string& folderName);
// The grade import file of a Moodle course (Calificaciones → Importar → Archivo CSV): comma
// separated, UTF-8, a column «idnumber» (the user's ID number) and a column per exercise title with
// 100 (superado) or 0 (no superado), the best verified run of each student; a student without an
// ID, or without a verified run of an exercise, gets no grade for it.
std::vector<std::string> MoodleCsvLines(const TSummary& summary);

}  // namespace vasorel
