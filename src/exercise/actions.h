#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "control/controlmode.h"
#include "control/pidlaw.h"
#include "control/process.h"
#include "control/steppart.h"
#include "control/tuningrules.h"
#include "model/plant.h"

namespace vasorel {

class TControlLoop;

// What a student did to the loop during an exercise, as a value: the window gives it to the loop
// and records it with the step it took effect in, and a replay gives it again at that step. Both
// go through ApplyStudentAction, so the loop gets the very same commands.
enum class TActionKind : std::uint8_t {
  Setpoint,  // the setpoint's request, %
  V1,        // a valve's demand, %
  V2,
  V3,
  V4,
  Noise,               // the noise's amplitude
  Tuning,              // «Aplicar»: the previous error forgotten
  TuningBumpless,      // «Aplicar» without a bump (the switch, or the lab's «Utilizar»)
  Automatic,           // the switch to automatic (true) or manual (false): the PID's memory cleared
  DrivenValve,         // the valve the controller drives: V1 (true) or V2
  Options,             // the PID law's switches
  ResetPid,            // «Reinicio PID»
  Plant,               // the plant panel's entry
  DeadTime,            // the transmitter's dead time, s
  Mode,                // the controller's mode (Value: a TControlMode), «Control externo» among them
  Structure,           // the loop's structure (Value: a TCascadeMode): simple, cascade, the flow loop alone
  FlowTuning,          // the flow controller's «Aplicar»: the previous error forgotten
  FlowTuningBumpless,  // the flow controller's «Aplicar» while it drives V1: Ki·∫e kept
  FlowSetpoint,        // the operator's flow setpoint, % of the maximum flow
  Pressure,            // the inlet's supply pressure, % of nominal
};

struct TStudentAction {
  TActionKind Kind = TActionKind::Setpoint;
  double Value = 0;   // Setpoint, V1..V4, Noise, DeadTime, FlowSetpoint, Pressure
  bool Flag = false;  // Automatic: on; DrivenValve: V1
  TAppliedTuning Tuning;
  TPidOptions Options;
  TPlantEntry Plant;

  static TStudentAction Of(TActionKind kind, double value);
  static TStudentAction Valve(TValveId valve, double demand);
  static TStudentAction Switch(TActionKind kind, bool on);
  static TStudentAction Apply(const TAppliedTuning& tuning, bool bumpless);
  static TStudentAction WithOptions(const TPidOptions& options);
  static TStudentAction WithPlant(const TPlantEntry& plant);
  static TStudentAction InMode(TControlMode mode);
  static TStudentAction InStructure(TCascadeMode mode);
  static TStudentAction ApplyFlow(const TAppliedTuning& tuning, bool bumpless);
};

struct TStampedAction {
  std::uint64_t Step = 0;  // the run's step that first ran with it
  TStudentAction Action;
};

// Gives the action to the loop. Plant: true when the entry was whole and derived the tank's
// constants; Structure: false when the loop refused it (nothing changed). Options: throws std::invalid_argument
// (Spanish what()) for switches the law refuses.
bool ApplyStudentAction(const TStudentAction& action, TControlLoop& loop);

// The results file's words for an action: its name ("consigna", "v1", …, "sintonia",
// "sintonia_sin_salto", "automatico", "valvula", "opciones", "reinicio_pid", "planta", "retardo_s",
// "modo" with "manual", "automatico" or "externo", "estructura" with "simple", "cascada" or
// "interno", "sintonia_caudal", "sintonia_caudal_sin_salto", "consigna_caudal", "presion")
// and its value, with every number exact (ExactText): "40", "carga", "kp=40 ki=0.008 kd=8000
// ti=5000 td=200", "aw=cond N=10", "volumen_m3=1 diametro_m=1 …".
std::string_view ActionName(TActionKind kind);
std::string ActionValueText(const TStudentAction& action);

// A record that cannot be an action: what() says which and why, in Spanish.
class EActionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The action of a results file's words; throws EActionError.
TStudentAction ParseAction(std::string_view name, std::string_view value);

// The PID law's switches as words separated by blanks or commas: "aw=limite", "aw=cond",
// "aw=retro", "N=10" (0: no filter), "dm", "b=0.5", "ss", "ff"; PidOptionsText's words read back.
// Empty: the defaults. Throws EActionError naming the word (an unknown one, a bad number, a word
// given twice, a value the law refuses).
TPidOptions ParsePidOptions(std::string_view text);

// A tuning as the tuning panel applies it with «Auto»: Ki and Kd derived from its times.
TAppliedTuning AutoTuning(const TTuning& tuning);

// A tuning as the results file writes it, "kp=… ki=… kd=… ti=… td=…" (exact), and read back.
std::string TuningText(const TAppliedTuning& tuning);
TAppliedTuning ParseTuningText(std::string_view text);
// A plant entry (a whole plant too) as "volumen_m3=… diametro_m=… caudal_max_m3s=… descarga=…
// carrera_v1_s=… carrera_v2_s=… carrera_v34_s=…", the stroke times the entry lacks left out.
std::string PlantText(const TPlantEntry& plant);
TPlantEntry ParsePlantText(std::string_view text);
TPlantEntry EntryOf(const TPlant& plant);

// The recorded actions played again, each before the step it took effect in: a part of the loop's
// schedule, added before the exercise's own timetable, as the window's commands landed before the
// step that read them. Allocates nothing in the step.
class TActionReplay : public TStepPart {
 public:
  TActionReplay(std::vector<TStampedAction> actions, TControlLoop& loop);
  void Step(TStepFrame& frame) override;  // Timer thread only

 private:
  TControlLoop& FLoop;
  std::vector<TStampedAction> FActions;  // in step order, as recorded
  std::size_t FNext = 0;
};

}  // namespace vasorel
