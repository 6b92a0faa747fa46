#include "analysis/runlog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "analysis/textfile.h"

namespace vasorel {

namespace {

constexpr std::int64_t Day = 86'400'000;

// One line of a file: its text without the line end, its number, whether a line feed ended it.
struct TLine {
  std::string_view Text;
  std::size_t Number = 0;
  bool Ended = true;
};

std::vector<TLine> SplitLines(std::string_view text) {
  std::vector<TLine> lines;
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    TLine line;
    line.Number = ++number;
    line.Ended = end != std::string_view::npos;
    line.Text = text.substr(at, (line.Ended ? end : text.size()) - at);
    if (!line.Text.empty() && line.Text.back() == '\r') line.Text.remove_suffix(1);
    lines.push_back(line);
    at = line.Ended ? end + 1 : text.size();
  }
  return lines;
}

// A record written quoted (it held a blank or a quote) loses its quotes and doubled quotes.
std::string Unquote(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  std::string plain;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    plain += text[i];
    if (text[i] == '"' && text[i + 1] == '"') ++i;
  }
  return plain;
}

std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find(';', at);
    fields.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return fields;
    at = end + 1;
  }
}

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::optional<std::int64_t> ParseDate(std::string_view text) {
  int y = 0, m = 0, d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text, 0, 4, y) || !Digits(text, 5, 2, m) ||
      !Digits(text, 8, 2, d) || m < 1 || m > 12 || d < 1) {
    return std::nullopt;
  }
  constexpr int MonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > MonthDays[m - 1] || (m == 2 && d == 29 && !leap)) return std::nullopt;
  return DaysFromCivil(y, m, d);
}

// "hh:nn:ss.zzz" in ms after midnight; the colons may be any one mark that is not a digit (the
// locale's time separator), the same both times.
std::optional<std::int64_t> ParseClock(std::string_view text) {
  int h = 0, n = 0, s = 0, z = 0;
  if (text.size() != 12 || text[8] != '.' || text[2] != text[5] || (text[2] >= '0' && text[2] <= '9') ||
      !Digits(text, 0, 2, h) || !Digits(text, 3, 2, n) || !Digits(text, 6, 2, s) || !Digits(text, 9, 3, z) || h > 23 ||
      n > 59 || s > 59) {
    return std::nullopt;
  }
  return ((h * 60LL + n) * 60 + s) * 1000 + z;
}

// A number with a decimal point or comma, no exponent, no blanks.
std::optional<double> ParseNumber(std::string_view text) {
  std::string plain;
  int marks = 0, digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      plain += c;
    } else if ((c == '.' || c == ',') && ++marks == 1) {
      plain += '.';
    } else if (c == '-' && i == 0 && text.size() > 1) {
      plain += c;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Quoted(std::string_view text) {
  constexpr std::size_t Shown = 40;  // a long damaged field is cut in the message
  std::string shown(text.substr(0, Shown));
  if (text.size() > Shown) shown += "…";
  return "«" + shown + "»";
}

std::string FieldCountReason(std::size_t count, std::size_t wanted, const char* what) {
  std::ostringstream reason;
  reason << "tiene " << count << (count == 1 ? " campo" : " campos") << " y se esperaban " << wanted << " (" << what
         << ")";
  return reason.str();
}

// Every record is written with its line end, so a last line without one was cut while being
// written and may hold a cut value ("6" of "61,0") that would read as a good one.
const char* TornReason = "está cortada (le falta el fin de línea): el archivo no llegó a escribirse entero";

void NoteProblem(std::optional<TFileProblem>& problem, std::size_t& bad, std::size_t line, std::string reason) {
  if (!problem) problem = TFileProblem{line, std::move(reason)};
  ++bad;
}

}  // namespace

TLogReading ReadSampleLog(std::string_view text) {
  text = WithoutByteOrderMark(text);
  TLogReading reading;
  reading.Store.HasValves = false;
  const std::vector<TLine> lines = SplitLines(text);
  reading.Store.Reserve(lines.size());
  std::optional<std::int64_t> previous;
  bool blankOnly = true;
  for (const TLine& line : lines) {
    if (line.Text.find_first_not_of(" \t") == std::string_view::npos) continue;
    blankOnly = false;
    auto refuse = [&](std::string reason) {
      NoteProblem(reading.Problem, reading.BadLines, line.Number, std::move(reason));
    };
    if (!line.Ended) {
      refuse(TornReason);
      continue;
    }
    const std::string record = Unquote(line.Text);
    const std::vector<std::string_view> fields = SplitFields(record);
    if (fields.size() != 5) {
      refuse(FieldCountReason(fields.size(), 5, "fecha;hora;consigna;nivel;salida"));
      continue;
    }
    const std::optional<std::int64_t> date = ParseDate(fields[0]);
    if (!date) {
      refuse("la fecha " + Quoted(fields[0]) + " no tiene la forma aaaa-mm-dd");
      continue;
    }
    const std::optional<std::int64_t> clock = ParseClock(fields[1]);
    if (!clock) {
      refuse("la hora " + Quoted(fields[1]) + " no tiene la forma hh:nn:ss.zzz");
      continue;
    }
    static constexpr const char* Names[] = {"la consigna", "el nivel", "la salida"};
    std::array<double, 3> values{};
    std::string reason;
    for (std::size_t i = 0; i < 3 && reason.empty(); ++i) {
      const std::optional<double> value = ParseNumber(fields[2 + i]);
      if (!value) {
        reason = std::string(Names[i]) + " " + Quoted(fields[2 + i]) + " no es un número";
      } else if (*value < 0 || *value > 100) {
        reason = std::string(Names[i]) + " " + Quoted(fields[2 + i]) + " está fuera de 0 a 100";
      } else {
        values[i] = *value;
      }
    }
    if (!reason.empty()) {
      refuse(std::move(reason));
      continue;
    }
    const std::int64_t moment = *date * Day + *clock;
    if (previous && moment < *previous) {
      refuse("su hora " + std::string(fields[1]) + " es anterior a la de la línea de antes");
      continue;
    }
    if (!previous) {
      reading.StartMoment = moment;
      reading.Store.StartClock = *clock;
      reading.Store.StartDay = *date;
    }
    const double time = (moment - reading.StartMoment) / 1000.0;
    if (time > 2147483.0) {
      refuse("está a más de 24 días del primer registro");
      continue;
    }
    previous = moment;
    TRunSample sample;
    sample.Time = time;
    sample.Setpoint = values[0];
    sample.Level = values[1];
    sample.Output = values[2];
    reading.Store.Add(sample);
  }
  if (blankOnly) reading.Problem = TFileProblem{0, "el archivo está vacío"};
  return reading;
}

TEventReading ReadEvaluationFile(std::string_view text, std::int64_t startClock) {
  text = WithoutByteOrderMark(text);
  TEventReading reading;
  const std::vector<TLine> lines = SplitLines(text);
  if (lines.empty() || lines.front().Text.empty()) {
    reading.Problem = TFileProblem{0, "el archivo está vacío"};
    return reading;
  }
  const std::string headerText = Unquote(lines.front().Text);
  const std::vector<std::string_view> header = SplitFields(headerText);
  static constexpr const char* Needed[] = {"evento", "inicio", "tipo", "desde", "hasta"};
  std::array<std::size_t, 5> column{};
  for (std::size_t n = 0; n < 5; ++n) {
    std::size_t i = 0;
    while (i < header.size() && header[i] != Needed[n]) ++i;
    if (i == header.size()) {
      reading.Problem = TFileProblem{1, std::string("el encabezado no tiene la columna «") + Needed[n] + "»"};
      return reading;
    }
    column[n] = i;
  }
  // `lazo` came later, at the end of the line: a file without it holds the level's events only.
  const auto loopColumn = std::find(header.begin(), header.end(), std::string_view("lazo"));
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const TLine& line = lines[l];
    if (line.Text.find_first_not_of(" \t") == std::string_view::npos) continue;
    auto refuse = [&](std::string reason) {
      NoteProblem(reading.Problem, reading.BadLines, line.Number, std::move(reason));
    };
    if (!line.Ended) {
      refuse(TornReason);
      continue;
    }
    const std::string record = Unquote(line.Text);
    const std::vector<std::string_view> fields = SplitFields(record);
    if (fields.size() != header.size()) {
      refuse(FieldCountReason(fields.size(), header.size(), "los del encabezado"));
      continue;
    }
    TRunEvent event;
    int number = 0;
    const std::string_view numberText = fields[column[0]];
    const auto [end, error] = std::from_chars(numberText.data(), numberText.data() + numberText.size(), number);
    if (error != std::errc() || end != numberText.data() + numberText.size() || number < 1) {
      refuse("el número de evento " + Quoted(numberText) + " no es un entero positivo");
      continue;
    }
    const std::optional<std::int64_t> clock = ParseClock(fields[column[1]]);
    if (!clock) {
      refuse("el inicio " + Quoted(fields[column[1]]) + " no tiene la forma hh:nn:ss.zzz");
      continue;
    }
    const std::string_view kind = fields[column[2]];
    if (kind != "consigna" && kind != "carga" && kind != "automatico") {
      refuse("el tipo " + Quoted(kind) + " no es consigna, carga ni automatico");
      continue;
    }
    const std::optional<double> from = ParseNumber(fields[column[3]]);
    const std::optional<double> to = ParseNumber(fields[column[4]]);
    if (!from || !to) {
      refuse("«desde» o «hasta» no es un número");
      continue;
    }
    if (loopColumn != header.end()) {
      const std::string_view loop = fields[static_cast<std::size_t>(loopColumn - header.begin())];
      if (loop != "nivel" && loop != "caudal") {
        refuse("el lazo " + Quoted(loop) + " no es nivel ni caudal");
        continue;
      }
      event.Loop = std::string(loop);
    }
    std::int64_t offset = ((*clock - startClock) % Day + Day) % Day;
    if (offset > Day / 2) offset -= Day;
    event.Number = number;
    event.Time = offset / 1000.0;
    event.Kind = std::string(kind);
    event.From = *from;
    event.To = *to;
    reading.Events.push_back(std::move(event));
  }
  return reading;
}

std::string EvaluationFileOf(const std::string& logFile) {
  const std::filesystem::path path(logFile);
  std::filesystem::path side = path.parent_path() / (path.stem().string() + "-evaluacion.csv");
  return side.string();
}

TOpenedRun OpenSavedRun(const std::string& file) {
  TOpenedRun run;
  run.File = file;
  run.Name = std::filesystem::path(file).filename().string();
  const TTextFile read = ReadTextFile(file, MaxSavedLogBytes);
  if (!read.Text) {
    run.Log.Store.HasValves = false;
    run.Log.Problem = TFileProblem{0, read.Problem};
    return run;
  }
  const std::string& text = *read.Text;
  if (text.starts_with("evento;") || text.starts_with("\"evento;")) {
    run.Log.Store.HasValves = false;
    run.Log.Problem =
        TFileProblem{1,
                     "es el archivo de evaluación de una marcha; abra el registro que tiene su mismo nombre sin "
                     "«-evaluacion»"};
    return run;
  }
  if (text.starts_with("criterio;") || text.starts_with("\"criterio;")) {
    run.Log.Store.HasValves = false;
    run.Log.Problem =
        TFileProblem{1,
                     "es el archivo de resultados de un ejercicio; abra el registro que tiene su mismo nombre sin "
                     "«-ejercicio»"};
    return run;
  }
  run.Log = ReadSampleLog(text);
  run.EvaluationFile = EvaluationFileOf(file);
  std::error_code error;
  if (!run.Log.Store.Empty() && std::filesystem::exists(run.EvaluationFile, error)) {
    const TTextFile events = ReadTextFile(run.EvaluationFile, MaxEvaluationFileBytes);
    if (events.Text) {
      run.Evaluation = ReadEvaluationFile(*events.Text, run.Log.Store.StartClock.value_or(0));
    } else {
      run.Evaluation = TEventReading{{}, TFileProblem{0, events.Problem}, 0};
    }
    run.Log.Store.Events = run.Evaluation->Events;
  }
  return run;
}

}  // namespace vasorel
