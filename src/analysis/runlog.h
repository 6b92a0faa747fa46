#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/runhistory.h"

namespace vasorel {

// The first line of a file that could not be read, and why, in the student's language. Line 0:
// the file as a whole (it is empty, or could not be opened).
struct TFileProblem {
  std::size_t Line = 0;
  std::string Reason;
  bool operator==(const TFileProblem&) const = default;
};

// What a saved sample log gave: every line that could be read, in order, and the first one that
// could not. Bad lines are skipped, never guessed at.
struct TLogReading {
  TRunStore Store;               // times from the first good record; StartClock its time of day
  std::int64_t StartMoment = 0;  // ms since 1970-01-01 (as written, local) of the first good record
  std::optional<TFileProblem> Problem;
  std::size_t BadLines = 0;
};

// Reads the text of a sample log ("yyyy-mm-dd;hh:nn:ss.zzz;sp;pv;out" a line, line feeds with or
// without carriage returns, values with a decimal point or comma, records quoted or not, a UTF-8
// BOM at the start skipped). A record whose moment is before the previous one's is refused, so
// the times never go back; a gap (two runs in one file) is kept. The valves are not in a log:
// Store.HasValves is false.
TLogReading ReadSampleLog(std::string_view text);

struct TEventReading {
  std::vector<TRunEvent> Events;  // oldest first
  std::optional<TFileProblem> Problem;
  std::size_t BadLines = 0;
};

// Reads a run's evaluation file (a header line naming the columns, then one event a line; a
// UTF-8 BOM at the start skipped) and places each event on the run's time axis: its start clock
// minus the log's first clock (startClock, ms after midnight), taken within half a day either
// way so a run across midnight still lines up.
TEventReading ReadEvaluationFile(std::string_view text, std::int64_t startClock);

// "<folder>/240315140509.csv" gives "<folder>/240315140509-evaluacion.csv".
std::string EvaluationFileOf(const std::string& logFile);

// A saved run opened from disk: its log and, when one lies beside it, its evaluation file.
struct TOpenedRun {
  std::string File;  // the log's path as given
  std::string Name;  // its file name, for the legend
  TLogReading Log;
  std::optional<TEventReading> Evaluation;  // none: no evaluation file beside the log
  std::string EvaluationFile;
};

// The largest files OpenSavedRun reads: a log of three days at 25 records a second, and an
// evaluation file of far more events than a run can have.
inline constexpr std::size_t MaxSavedLogBytes = std::size_t{256} << 20;
inline constexpr std::size_t MaxEvaluationFileBytes = std::size_t{16} << 20;

// Reads the file and its evaluation file (each only a regular file up to its bound, never a
// device or FIFO, a leading UTF-8 BOM skipped). Never throws for a missing, unreadable or damaged file:
// the reading's Problem says what went wrong. Writes nothing.
TOpenedRun OpenSavedRun(const std::string& file);

}  // namespace vasorel
