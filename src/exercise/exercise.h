#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "control/controlmode.h"
#include "control/tuningrules.h"
#include "model/faults.h"
#include "model/plant.h"
#include "model/valve.h"

namespace vasorel {

// An exercise as a teacher writes it: the plant and its valves, the state the run starts from, an
// optional tuning, timed moves of the setpoint and the disturbances, faults over windows of the
// run's time, and pass criteria on the evaluation's figures of those moves or on figures of a whole
// stretch of the run. Read from a TOML file with Spanish keys; times in s, levels and openings in %.

// The ranges each field allows, shared by the reader and the messages.
inline constexpr double MaxExerciseDuration = 3600;  // s
inline constexpr double MaxStrokeTime = 600;         // s
inline constexpr double MaxNoise = 10;
inline constexpr double MaxDisturbOpening = 25;  // V3 and V4, %

// The state a run starts from. Absent keys take these values (an empty tank at rest, in manual).
struct TExerciseStart {
  double Level = 0;
  double Setpoint = 0;
  std::array<double, 4> Openings{};  // V1, V2, V3, V4
  double Noise = 0;
  bool ChargeDriven = true;  // "carga": the controller drives V1; "descarga": V2
  bool Automatic = false;
  double Pressure = 100;               // presion: the inlet's supply pressure, % of nominal
  std::optional<double> FlowSetpoint;  // consigna_caudal: the flow controller's, % of the maximum flow
};

// [cascada]: the loop's structure the run starts with, and the flow controller's tuning. Absent, the
// run starts in the simple loop with the student's flow tuning.
struct TExerciseCascade {
  TCascadeMode Mode = TCascadeMode::Simple;
  std::optional<TTuning> Tuning;  // kp, ti_ms, td_ms; absent: the student's own
  int Line = 0;
};

// One timed move; only the keys the file gives are set.
struct TExerciseEvent {
  double Time = 0;  // t_s, s after the start
  std::optional<double> Setpoint;
  std::array<std::optional<double>, 4> Openings{};  // V1, V2, V3, V4
  std::optional<double> Noise;
  std::optional<double> DeadTime;      // retardo_s
  std::optional<bool> Automatic;       // automatico: the operator's switch
  std::optional<double> Pressure;      // presion, % of nominal
  std::optional<double> FlowSetpoint;  // consigna_caudal, % of the maximum flow
  std::optional<TCascadeMode> Mode;    // modo: the loop's structure
  int Line = 0;                        // of its [[evento]] header
};

// One [[falla]]: a fault from t_s for duracion_s (absent: to the end).
struct TExerciseFault {
  double Time = 0;  // t_s
  TFaultKind Kind = TFaultKind::Bias;
  double Value = 0;               // valor, in the kind's unit (0 for "congelada")
  double Duration = UntilTheEnd;  // duracion_s
  bool Hidden = false;            // oculta: not shown to the student until the run ends
  int Line = 0;
};

// The most faults an exercise may carry: the loop's room for them.
inline constexpr std::size_t MaxExerciseFaults = 16;

struct TCriterion {
  int Event = 0;       // 1 for the file's first [[evento]]; 0 for a figure of the whole run
  std::string Figure;  // the evaluation file's column name, or a run figure's (RunFigureNames)
  std::optional<double> Max;
  std::optional<double> Min;
  int Line = 0;
  // The stretch of a run figure: desde_s to hasta_s (absent: the run's end).
  double From = 0;
  std::optional<double> To;
  TLoopId Loop = TLoopId::Level;  // lazo: whose event the figure is ("nivel" or "caudal")

  bool OfTheRun() const { return Event == 0; }
};

// A question the student answers with a number after the run: a figure of one of the run's events,
// within a tolerance of the run's own value (tolerancia_pct: a share of it; tolerancia: absolute).
struct TQuestion {
  std::string Text;
  int Event = 0;       // 1 for the file's first [[evento]]
  std::string Figure;  // the evaluation file's column name
  std::optional<double> TolerancePct;
  std::optional<double> Tolerance;
  TLoopId Loop = TLoopId::Level;  // lazo: whose event's figure
  int Line = 0;
};

struct TExercise {
  std::string Title;
  std::string Description;
  std::uint64_t Seed = 0;
  double Duration = 0;             // s
  std::optional<int> Speed;        // velocidad: the speed the run starts at; absent: the student's
  std::optional<TPlant> Plant;     // absent: the plant as it is
  std::optional<double> DeadTime;  // [planta] retardo_s; absent: as it is
  // [planta.v1] .. [planta.v4]; a valve the file does not give is the ideal one.
  std::array<TValveSettings, 4> Valves{};
  TExerciseStart Start;
  std::optional<TTuning> Tuning;       // absent: the student's own
  TExerciseCascade Cascade;            // [cascada]
  std::vector<TExerciseEvent> Events;  // in order of time
  std::vector<TExerciseFault> Faults;  // in the file's order
  std::vector<TCriterion> Criteria;
  std::vector<TQuestion> Questions;
  bool Identification = false;  // identificacion: the student's name and ID are required
};

// A file that cannot be an exercise: what() is the Spanish message, with the line where known.
class EExerciseError : public std::runtime_error {
 public:
  EExerciseError(int line, const std::string& message);
  int Line() const { return FLine; }                     // 0: not tied to a line
  const std::string& Reason() const { return FReason; }  // the message without its line

 private:
  int FLine;
  std::string FReason;
};

// A file that could not be read at all (missing, a folder, a device, a FIFO, too big): what()
// names it and says what it is.
class EExerciseFileError : public EExerciseError {
 public:
  explicit EExerciseFileError(const std::string& message);
};

// The largest exercise file read.
inline constexpr std::size_t MaxExerciseFileBytes = std::size_t{1} << 20;

// Reads an exercise from the text of a TOML file (UTF-8, a leading BOM skipped). Throws
// EExerciseError for any fault, said in Spanish: bad syntax (with the key and the fix) or UTF-8,
// an unknown key, a missing required one, a wrong type, a value out of its range, events out of
// order or past the end, a valve's jump above its band, a fault of an unknown kind or past the end,
// a criterion naming an event, figure or stretch that is not there.
TExercise ParseExercise(std::string_view text);
// The same from a file: only a regular file of up to MaxExerciseFileBytes, read without ever
// blocking; one that cannot be read is an EExerciseFileError.
TExercise ReadExerciseFile(const std::filesystem::path& file);
// The text of an exercise file read as ReadExerciseFile reads it (a leading BOM dropped), with the
// same errors, unparsed: what its digest (Sha256Hex) is taken of.
std::string ReadExerciseText(const std::filesystem::path& file);

// Where the exercises that ship are looked for, best first, given the executable's folder: beside
// it (a build folder), then the data folder of an installed package.
std::vector<std::filesystem::path> ExerciseFolders(const std::filesystem::path& executableDir);

}  // namespace vasorel
