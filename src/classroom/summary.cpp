/*
 * Gathers a class's results files from a folder, checks each against the exercise it was made
 * with, and renders the outcome as a CSV table, an HTML page and a grade list for Moodle.
 * TExerciseLibrary has to be filled first, since SummarizeFolder looks exercises up in it while
 * turning each parsed file into a row through VerifyWithLibrary and RowOf. Files that cannot be
 * used end up in the summary's Problems, and logs or evaluation files are merely counted. The
 * three writers at the end only read the finished TSummary, so they can run in any order.
 */
#include "classroom/summary.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "analysis/textfile.h"
#include "exercise/fields.h"
#include "exercise/grading.h"
#include "exercise/runevaluation.h"
#include "exercise/sha256.h"
#include "model/fixedtext.h"

namespace vasorel {

namespace fs = std::filesystem;

namespace {

std::string Quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// Changes only ASCII letters; the bytes of accented UTF-8 characters pass through untouched,
// whatever the locale.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The extension to compare with must be given in lower case and with its dot; a file ending in
// ".CSV" then matches ".csv".
bool HasExtension(const fs::path& file, std::string_view extension) {
  return Lower(file.extension().string()) == extension;
}

// The name of a run's own log, "aammddhhmmss.csv".
bool IsLogName(const fs::path& file) {
  const std::string stem = file.stem().string();
  return stem.size() == 12 && std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An evaluation file's header, today's or one written before its last column, «lazo».
bool IsEvaluationHeader(const std::string& first) {
  std::string line;
  for (std::string_view column : EvaluationColumns) {
    // On reaching the last column, line holds the header of all the columns before it, which is
    // exactly the older header. The comparison has to come before the column is appended.
    if (column == EvaluationColumns.back() && first == line) return true;
    line += (line.empty() ? "" : ";") + std::string(column);
  }
  return first == line;
}

// Without a newline, find gives npos and substr takes the whole text. A trailing carriage return
// is dropped so that files with Windows line ends compare equal too.
std::string FirstLine(std::string_view text) {
  const std::size_t end = text.find('\n');
  std::string line(text.substr(0, end));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// No value gives an empty string, which leaves the CSV cell blank instead of showing a 0 that was
// never measured.
std::string Number(const std::optional<double>& value, char mark) {
  return value ? FixedText(*value, 3, mark) : std::string();
}

std::string Exact(const std::optional<double>& value, char mark) {
  if (!value) return {};
  std::string text = ExactText(*value);
  std::replace(text.begin(), text.end(), '.', mark);
  return text;
}

std::string VerifiedWord(TVerification::TStatus status) {
  switch (status) {
    case TVerification::TStatus::Identical:
      return "sí";
    case TVerification::TStatus::Differs:
      return "no";
    default:
      return "sin verificar";
  }
}

// Fields are taken by position, so a criterion line must bring at least seven and a question line
// at least nine. Note stays empty for an Identical verification, and SummaryHtml relies on that to
// leave out the colon.
TSummaryRow RowOf(const std::string& file, const TResultsText& results, const TVerification& verification) {
  TSummaryRow row;
  row.File = file;
  row.Run = results.Run;
  row.Grade = results.Grade;
  row.Status = verification.Status;
  if (verification.Status == TVerification::TStatus::Differs) {
    for (const std::string& difference : verification.Differences)
      row.Note += (row.Note.empty() ? "" : " ") + difference;
  } else if (verification.Status == TVerification::TStatus::Unverifiable) {
    row.Note = verification.Reason;
  }
  // One cell per criterion: its lines (one per bound) share the figure; it passes when all do.
  std::string number;
  for (const std::vector<std::string>& line : results.Criteria) {
    // Only neighbouring lines are merged: a number that came back after another one would open a
    // second cell. Testing for an empty list first makes the opening line start a cell even if its
    // number were empty.
    if (row.Criteria.empty() || line[0] != number) {
      number = line[0];
      TSummaryCell cell;
      cell.Name = line[2] + (line[1].empty() ? std::string(" (marcha)") : " (evento " + line[1] + ")");
      cell.Value = ParseAnyReal(line[3]);
      cell.Result = line[6];
      row.Criteria.push_back(cell);
    } else if (line[6] != "superado") {
      // A bound that is not passed overrides the result kept so far, and a later passed one does
      // not restore it. With "max" passed and "min" failed, the single cell carries both limits
      // and the failure.
      row.Criteria.back().Result = line[6];
    }
    const std::optional<double> limit = ParseAnyReal(line[5]);
    if (line[4] == "max") row.Criteria.back().Max = limit;
    if (line[4] == "min") row.Criteria.back().Min = limit;
  }
  // Unlike criteria, each question line makes its own cell. Value is the figure worked out for the
  // question and Answer what the student gave; either may be missing.
  for (const std::vector<std::string>& line : results.Questions) {
    TSummaryCell cell;
    cell.Name = "pregunta " + line[0] + ": " + line[3] + " (evento " + line[2] + ")";
    cell.Value = ParseAnyReal(line[4]);
    cell.Answer = ParseAnyReal(line[5]);
    cell.Result = line[8];
    row.Questions.push_back(cell);
  }
  return row;
}

// Escapes one character at a time into a new string, so an ampersand it has just written is never
// escaped again. The double quote matters because SummaryHtml puts notes inside a title attribute.
std::string Html(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// SVG coordinates need a point whatever decimal mark the page uses, so the mark is fixed here;
// only the visible labels follow the caller's.
std::string Svg(double value) { return FixedText(value, 1, '.'); }

// A histogram of the figures, its limits drawn as dashed lines.
std::string Histogram(const std::vector<double>& values, const std::optional<double>& min,
                      const std::optional<double>& max, char mark) {
  constexpr double Width = 420, Height = 182, Left = 30, Right = 30, Top = 26, Bottom = 34;
  // values must not be empty, since the iterators are dereferenced straight away; SummaryHtml
  // prints a sentence instead when no run defines the figure.
  double low = *std::min_element(values.begin(), values.end());
  double high = *std::max_element(values.begin(), values.end());
  // The limits stretch the range, so their dashed lines fall inside the plot even when every
  // figure lies to one side of them.
  if (min) low = std::min(low, *min), high = std::max(high, *min);
  if (max) low = std::min(low, *max), high = std::max(high, *max);
  // Equal figures would leave a range of zero to divide by. If all are 20 the pad is 2 and the
  // axis runs from 18 to 22; if all are 0 it is 0.5 on each side.
  if (high - low < 1e-9) {
    const double pad = std::max(std::fabs(low) * 0.1, 0.5);
    low -= pad;
    high += pad;
  }
  // The square root of the number of runs, rounded up, plus one, held between 4 and 12: 3 runs
  // give 4 bins, 25 give 6 and 200 give 12.
  const int bins = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(values.size())))) + 1, 4, 12);
  std::vector<int> counts(static_cast<std::size_t>(bins), 0);
  for (const double v : values) {
    // The highest figure computes to bins itself, one past the end, and is brought back into the
    // last bin. With 5 bins from 0 to 10, a 10 gives 5 and is counted in bin 4.
    const int bin = std::min(bins - 1, static_cast<int>((v - low) / (high - low) * bins));
    ++counts[static_cast<std::size_t>(std::max(bin, 0))];
  }
  const int most = *std::max_element(counts.begin(), counts.end());
  const double plotWidth = Width - Left - Right, plotHeight = Height - Top - Bottom;
  const auto x = [&](double v) { return Left + (v - low) / (high - low) * plotWidth; };
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Svg(Width) + "\" height=\"" + Svg(Height) +
                    "\" viewBox=\"0 0 " + Svg(Width) + " " + Svg(Height) +
                    "\" role=\"img\"><rect x=\"0\" y=\"0\" width=\"" + Svg(Width) + "\" height=\"" + Svg(Height) +
                    "\" fill=\"#fbfaff\"/>";
  const double barWidth = plotWidth / bins;
  for (int i = 0; i < bins; ++i) {
    const int count = counts[static_cast<std::size_t>(i)];
    // Bars are scaled to the fullest bin, which takes the whole plot height of 122; a bin with
    // half as many runs gets 61.
    const double h = most > 0 ? plotHeight * count / most : 0;
    const double bx = Left + barWidth * i;
    svg += "<rect x=\"" + Svg(bx + 1) + "\" y=\"" + Svg(Top + plotHeight - h) + "\" width=\"" + Svg(barWidth - 2) +
           "\" height=\"" + Svg(h) + "\" fill=\"#8a7fc7\"/>";
    if (count > 0) {
      svg += "<text x=\"" + Svg(bx + barWidth / 2) + "\" y=\"" + Svg(Top + plotHeight - h - 3) +
             "\" font-size=\"10\" text-anchor=\"middle\">" + std::to_string(count) + "</text>";
    }
  }
  svg += "<line x1=\"" + Svg(Left) + "\" y1=\"" + Svg(Top + plotHeight) + "\" x2=\"" + Svg(Width - Right) + "\" y2=\"" +
         Svg(Top + plotHeight) + "\" stroke=\"#333\"/>";
  // The limits above the bars, each word on the side of its line with room.
  for (const auto& [limit, word] : {std::pair{min, "mín."}, std::pair{max, "máx."}}) {
    // A criterion may have one bound, both or none; a missing one draws nothing.
    if (!limit) continue;
    const double at = x(*limit);
    // Past the middle, the word is anchored at its end and written to the left of the line, so it
    // does not run off the right edge.
    const bool right = at > Left + plotWidth / 2;
    svg += "<line x1=\"" + Svg(at) + "\" y1=\"" + Svg(Top - 14) + "\" x2=\"" + Svg(at) + "\" y2=\"" +
           Svg(Top + plotHeight) + "\" stroke=\"#c00000\" stroke-dasharray=\"4 3\"/><text x=\"" +
           Svg(right ? at - 3 : at + 3) + "\" y=\"" + Svg(Top - 6) + "\" font-size=\"10\" fill=\"#c00000\"" +
           (right ? " text-anchor=\"end\"" : "") + ">" + word + " " + FixedText(*limit, 3, mark) + "</text>";
  }
  for (const double v : {low, (low + high) / 2, high}) {
    svg += "<text x=\"" + Svg(x(v)) + "\" y=\"" + Svg(Height - Bottom + 14) +
           "\" font-size=\"10\" text-anchor=\"middle\">" + FixedText(v, 3, mark) + "</text>";
  }
  svg += "<text x=\"" + Svg(Left) + "\" y=\"" + Svg(Height - 4) + "\" font-size=\"10\">" +
         std::to_string(values.size()) + (values.size() == 1 ? " marcha" : " marchas") + "</text></svg>";
  return svg;
}

}  // namespace

// The digest is taken before the text is moved into the map. The name is recorded only once the
// text has been read, so Named never offers a file that ReadExerciseText refused.
void TExerciseLibrary::AddFile(const fs::path& file) {
  try {
    std::string text = ReadExerciseText(file);
    const std::string digest = Sha256Hex(text);
    FByDigest.emplace(digest, std::move(text));
    FByName.emplace(file.filename().string(), file);
  } catch (const EExerciseError&) {
    // Not an exercise the library can offer: a replay that needs it says so.
  }
}

void TExerciseLibrary::AddFolder(const fs::path& folder) {
  std::error_code error;
  // The error_code forms are used throughout so that an unreadable folder ends the walk without an
  // exception; the exercises added until then remain available.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && HasExtension(it->path(), ".toml")) AddFile(it->path());
  }
}

// The pointer leads into the library's own storage, so the library must outlive its use; null
// means that no exercise has this digest.
const std::string* TExerciseLibrary::Find(const std::string& digest) const {
  const auto found = FByDigest.find(digest);
  return found == FByDigest.end() ? nullptr : &found->second;
}

const fs::path* TExerciseLibrary::Named(const std::string& name) const {
  const auto found = FByName.find(name);
  return found == FByName.end() ? nullptr : &found->second;
}

// The digest decides, not the name: a renamed exercise is still found, and one changed under the
// same name is not. The name only picks which explanation is given, and in both cases Status keeps
// the value TVerification starts with.
TVerification VerifyWithLibrary(const TResultsText& results, const TExerciseLibrary& library) {
  if (const std::string* text = library.Find(results.Run.ExerciseDigest)) return VerifyResults(results, *text);
  TVerification missing;
  if (const fs::path* named = library.Named(results.Run.ExerciseFile)) {
    missing.Reason = "el ejercicio " + Quoted(named->string()) +
                     " no es el que se hizo: su huella SHA-256 es otra (es otro ejercicio con el mismo nombre, o el "
                     "mismo cambiado después).";
  } else {
    missing.Reason = "no se encuentra el ejercicio " + Quoted(results.Run.ExerciseFile) + " (SHA-256 " +
                     results.Run.ExerciseDigest + ") junto a los resultados ni entre los que trae el programa.";
  }
  return missing;
}

TSummary SummarizeFolder(const fs::path& folder, const TExerciseLibrary& library) {
  TSummary summary;
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (!HasExtension(it->path(), ".csv")) continue;
    // The summary files are passed over only at the top of the folder; a file of the same name in
    // a subfolder is read like the rest.
    if (it.depth() == 0) {
      const std::string name = it->path().filename().string();
      if (name == SummaryCsvName || name == MoodleCsvName) continue;
    }
    files.push_back(it->path());
  }
  // An error ends the walk early, yet the files found before it are still summarised; this entry
  // tells the teacher that the list may be incomplete.
  if (error) summary.Problems.push_back({folder.string(), "no se pudo recorrer entera: " + error.message()});
  // Directory order is unspecified, so sorting makes the problems come out in the same order on
  // each run.
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    // The path relative to the folder, with forward slashes, tells apart files of the same name in
    // different students' subfolders.
    const std::string name = path.lexically_relative(folder).generic_string();
    const TTextFile read = ReadTextFile(path, MaxResultsFileBytes);
    if (!read.Text) {
      summary.Problems.push_back({name, read.TooBig ? "tiene más de " + SizeText(MaxResultsFileBytes) +
                                                          ", demasiado para un archivo de resultados"
                                                    : read.Problem});
      continue;
    }
    try {
      const TResultsText results = ParseResultsText(*read.Text);
      // The row is added only after parsing and verification have both returned, so an
      // EResultsError from either leaves no half-made row behind.
      summary.Rows.push_back(RowOf(name, results, VerifyWithLibrary(results, library)));
    } catch (const EResultsError& fault) {
      // Logs and evaluation files can be expected beside results, so they are counted rather than
      // reported. Both conditions are needed: a foreign file with an unfamiliar name and header
      // goes on to Problems.
      if (fault.Kind() == EResultsError::TKind::Foreign &&
          (IsLogName(path) || IsEvaluationHeader(FirstLine(*read.Text)))) {
        ++summary.Skipped;
        continue;
      }
      std::string reason = fault.what();
      // 32 is the distance between lower and upper case in ASCII; a reason that starts with an
      // accented letter keeps it as it is.
      if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] = static_cast<char>(reason[0] - 32);
      summary.Problems.push_back({name, reason});
    }
  }
  // By name as a person reads it (Íñigo with the I's), then ID, date and file.
  const auto key = [](const TSummaryRow& row) { return Lower(SafeFileNamePart(row.Run.Student.Name, 200)); };
  // std::tie holds references, so both keys are kept in named strings until the comparison is
  // over.
  std::stable_sort(summary.Rows.begin(), summary.Rows.end(), [&key](const TSummaryRow& a, const TSummaryRow& b) {
    const std::string ka = key(a), kb = key(b);
    return std::tie(ka, a.Run.Student.Id, a.Run.Date, a.File) < std::tie(kb, b.Run.Student.Id, b.Run.Date, b.File);
  });
  return summary;
}

// The row with the most criteria and the one with the most questions set the width for all. With
// at most 3 criteria and 1 question, each line has 5 + 3·3 + 4·1 + 4 = 22 fields.
std::vector<std::string> SummaryCsvLines(const TSummary& summary, char mark) {
  std::size_t criteria = 0, questions = 0;
  for (const TSummaryRow& row : summary.Rows) {
    criteria = std::max(criteria, row.Criteria.size());
    questions = std::max(questions, row.Questions.size());
  }
  std::vector<std::string> header{"nombre", "identificador", "fecha", "ejercicio", "titulo"};
  for (std::size_t i = 1; i <= criteria; ++i) {
    const std::string k = std::to_string(i);
    header.insert(header.end(), {"criterio_" + k, "valor_" + k, "resultado_" + k});
  }
  for (std::size_t i = 1; i <= questions; ++i) {
    const std::string k = std::to_string(i);
    header.insert(header.end(), {"pregunta_" + k, "cifra_pregunta_" + k, "respuesta_" + k, "resultado_pregunta_" + k});
  }
  header.insert(header.end(), {"calificacion", "verificado", "nota", "archivo"});
  std::vector<std::string> lines{CsvLine(header)};
  for (const TSummaryRow& row : summary.Rows) {
    std::vector<std::string> fields{row.Run.Student.Name, row.Run.Student.Id, row.Run.Date, row.Run.ExerciseFile,
                                    row.Run.Title};
    for (std::size_t i = 0; i < criteria; ++i) {
      if (i < row.Criteria.size()) {
        const TSummaryCell& c = row.Criteria[i];
        fields.insert(fields.end(), {c.Name, Number(c.Value, mark), c.Result});
      } else {
        // Three blanks stand for a missing criterion, as many as the header gives it, so that the
        // columns after it stay aligned. A missing question takes four in the same way.
        fields.insert(fields.end(), {"", "", ""});
      }
    }
    for (std::size_t i = 0; i < questions; ++i) {
      if (i < row.Questions.size()) {
        const TSummaryCell& q = row.Questions[i];
        // The computed figure is rounded to three decimals, but the answer is written in full, so
        // the student's own digits are not altered by the table.
        fields.insert(fields.end(), {q.Name, Number(q.Value, mark), Exact(q.Answer, mark), q.Result});
      } else {
        fields.insert(fields.end(), {"", "", "", ""});
      }
    }
    fields.insert(fields.end(), {row.Grade, VerifiedWord(row.Status), row.Note, row.File});
    lines.push_back(CsvLine(fields));
  }
  return lines;
}

std::string SummaryHtml(const TSummary& summary, char mark, const std::string& folderName) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n<title>Resumen de la clase - " +
      Html(folderName) +
      "</title>\n<style>\n"
      "body{font-family:Tahoma,Verdana,sans-serif;font-size:13px;background:#f4f2fb;color:#222;margin:18px}\n"
      "h1{font-size:20px}h2{font-size:16px;margin-top:26px}\n"
      "table{border-collapse:collapse;background:#fff}th,td{border:1px solid #b9b3d9;padding:3px 6px}\n"
      "th{background:#ddd8f2;text-align:left}td.n{text-align:right}\n"
      ".ok{color:#007a00}.ko{color:#c00000}.na{color:#8a6d00}\n"
      ".hist{display:inline-block;margin:6px 14px 6px 0;vertical-align:top}\n"
      "tr.dudosa td{background:#fdecec}\n"
      "</style>\n</head>\n<body>\n<h1>Resumen de la clase: " +
      Html(folderName) + "</h1>\n<p>" + std::to_string(summary.Rows.size()) +
      (summary.Rows.size() == 1 ? " marcha calificada" : " marchas calificadas") + ", " +
      std::to_string(
          std::count_if(summary.Rows.begin(), summary.Rows.end(),
                        [](const TSummaryRow& r) { return r.Status == TVerification::TStatus::Identical; })) +
      " verificadas repitiéndolas.</p>\n";

  // One table per exercise: its criteria are the columns.
  std::vector<std::pair<std::string, std::string>> exercises;  // title, file
  for (const TSummaryRow& row : summary.Rows) {
    // Title and file together identify an exercise, so two files sharing a title get separate
    // tables. They appear in the order in which the sorted rows first mention them.
    const std::pair<std::string, std::string> key{row.Run.Title, row.Run.ExerciseFile};
    if (std::find(exercises.begin(), exercises.end(), key) == exercises.end()) exercises.push_back(key);
  }
  for (const auto& [title, file] : exercises) {
    std::vector<const TSummaryRow*> rows;
    for (const TSummaryRow& row : summary.Rows) {
      if (row.Run.Title == title && row.Run.ExerciseFile == file) rows.push_back(&row);
    }
    // There is at least one row here, because each key was taken from a row. This first row names
    // the columns, so the rows of an exercise need the same criteria in the same order to line up
    // with them.
    const TSummaryRow& first = *rows.front();
    html += "<h2>" + Html(title) + " <small>(" + Html(file) +
            ")</small></h2>\n<table>\n<tr><th>Nombre</th>"
            "<th>Identificador</th><th>Fecha</th>";
    for (const TSummaryCell& c : first.Criteria) html += "<th>" + Html(c.Name) + "</th>";
    for (const TSummaryCell& q : first.Questions) html += "<th>" + Html(q.Name) + "</th>";
    html += "<th>Calificación</th><th>Verificado</th><th>Archivo</th></tr>\n";
    for (const TSummaryRow* row : rows) {
      // The tinted background marks whatever was not reproduced identically, which includes runs
      // that could not be verified at all.
      html += std::string(row->Status == TVerification::TStatus::Identical ? "<tr>" : "<tr class=\"dudosa\">") +
              "<td>" + Html(row->Run.Student.Name) + "</td><td>" + Html(row->Run.Student.Id) + "</td><td>" +
              Html(row->Run.Date) + "</td>";
      for (const TSummaryCell& c : row->Criteria) {
        html += "<td class=\"n " + std::string(c.Result == "superado" ? "ok" : "ko") + "\">" +
                (c.Value ? FixedText(*c.Value, 3, mark) : std::string("sin definir")) + "</td>";
      }
      for (const TSummaryCell& q : row->Questions) {
        // The answer comes first and the computed figure after the slash; a dash means that no
        // answer was read, while "sin definir" means that the run gave no figure.
        html += "<td class=\"n " + std::string(q.Result == "superado" ? "ok" : "ko") + "\">" +
                (q.Answer ? Exact(q.Answer, mark) : std::string("—")) + " / " +
                (q.Value ? FixedText(*q.Value, 3, mark) : std::string("sin definir")) + "</td>";
      }
      // A run that could not be verified gets its own colour, distinct from one whose verification
      // differed.
      const char* verified = row->Status == TVerification::TStatus::Identical ? "ok"
                             : row->Status == TVerification::TStatus::Differs ? "ko"
                                                                              : "na";
      html += "<td class=\"" + std::string(row->Grade == "superado" ? "ok" : "ko") + "\">" + Html(row->Grade) +
              "</td><td class=\"" + verified + "\" title=\"" + Html(row->Note) + "\">" +
              Html(VerifiedWord(row->Status)) + (row->Note.empty() ? "" : ": " + Html(row->Note)) + "</td><td>" +
              Html(row->File) + "</td></tr>\n";
    }
    html += "</table>\n";
    for (std::size_t i = 0; i < first.Criteria.size(); ++i) {
      std::vector<double> values;
      for (const TSummaryRow* row : rows) {
        // Runs that leave the criterion undefined are left out of the histogram instead of
        // counting as 0, so its total can be smaller than the number of rows.
        if (i < row->Criteria.size() && row->Criteria[i].Value) values.push_back(*row->Criteria[i].Value);
      }
      html += "<div class=\"hist\"><div><b>" + Html(first.Criteria[i].Name) + "</b></div>";
      html += values.empty() ? "<p>Ninguna marcha la define.</p>"
                             : Histogram(values, first.Criteria[i].Min, first.Criteria[i].Max, mark);
      html += "</div>\n";
    }
  }
  if (!summary.Problems.empty()) {
    html += "<h2>Archivos que no se pudieron leer</h2>\n<table>\n<tr><th>Archivo</th><th>Por qué</th></tr>\n";
    for (const TSummaryProblem& problem : summary.Problems) {
      html += "<tr><td>" + Html(problem.File) + "</td><td>" + Html(problem.Reason) + "</td></tr>\n";
    }
    html += "</table>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

std::vector<std::string> MoodleCsvLines(const TSummary& summary) {
  std::vector<std::string> titles;
  std::map<std::string, std::map<std::string, bool>> grades;  // ID → title → passed
  for (const TSummaryRow& row : summary.Rows) {
    // Titles are collected before the filter below, so an exercise without a single verified run
    // still gets its column, left blank.
    if (std::find(titles.begin(), titles.end(), row.Run.Title) == titles.end()) titles.push_back(row.Run.Title);
    if (row.Run.Student.Id.empty() || row.Status != TVerification::TStatus::Identical) continue;
    // try_emplace leaves an existing entry alone, and passed refers to the stored value. One
    // passed run is therefore enough: a failure and a pass give 100 in either order.
    bool& passed = grades[row.Run.Student.Id].try_emplace(row.Run.Title, false).first->second;
    passed = passed || row.Grade == "superado";
  }
  // Quotes a field only when it holds a comma, a quote or a newline, doubling the quotes inside:
  // a"b becomes "a""b".
  const auto field = [](const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  };
  std::string header = "idnumber";
  for (const std::string& title : titles) header += "," + field(title);
  std::vector<std::string> lines{header};
  for (const auto& [id, byTitle] : grades) {
    std::string line = field(id);
    for (const std::string& title : titles) {
      const auto grade = byTitle.find(title);
      line += ",";
      // A blank is not a 0: a student whose only verified run failed gets 0, while one with no
      // verified run of this exercise gets an empty field.
      if (grade != byTitle.end()) line += grade->second ? "100" : "0";
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace vasorel
