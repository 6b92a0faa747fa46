#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "analysis/relay.h"
#include "analysis/stepfit.h"
#include "control/tuningrules.h"

namespace vasorel {

// PID settings in the controller's own ideal (non-interacting) parallel form
// u = Kp·(e + (1/Ti)∫e dt + Td·de/dt); times in s, 0 = no such action.
struct TPidSettings {
  double Kp = 0;
  double Ti = 0;
  double Td = 0;
};

enum class TControllerKind { PI, PID };

// A series (interacting) Kc(1 + 1/(τI s))(1 + τD s) as the ideal parallel form:
// Kp = Kc(1 + τD/τI), Ti = τI + τD, Td = τI·τD/(τI + τD) (Åström & Hägglund, PID Controllers, 2nd ed., 1995).
TPidSettings SeriesToParallel(double kc, double tauI, double tauD);

// Tyreus-Luyben from the ultimate gain and period (s): PI Ku/3.2, 2.2·Pu; PID Ku/2.2, 2.2·Pu, Pu/6.3
// (Tyreus & Luyben 1992, Ind. Eng. Chem. Res. 31:2625).
TPidSettings TyreusLuyben(TControllerKind kind, double ku, double pu);

// SIMC (Skogestad 2003, J. Process Control 13:291) for the model's |Gain|, Theta, Tau and the
// closed-loop time constant tauC (s). The PID row adds the derivative time θ/3 of the improved SIMC
// rule (Grimholt & Skogestad 2018, J. Process Control 70:36) to the series form, then converts it.
TPidSettings SimcSettings(TControllerKind kind, const TProcessModel& model, double tauC);

// IMC / lambda tuning: Rivera, Morari & Skogestad 1986 (Ind. Eng. Chem. Process Des. Dev. 25:252) and
// Chien & Fruehauf 1990 (Chem. Eng. Prog. 86(10):33), as tabled in Seborg, Edgar, Mellichamp & Doyle,
// Process Dynamics and Control, 3rd ed., Table 12.1. PI with e^(−θs) ≈ 1 − θs, PID with a first-order
// Padé approximant; all already in the ideal form.
TPidSettings ImcSettings(TControllerKind kind, const TProcessModel& model, double tauC);

// The closed-loop time constant the lab offers first: the larger of the model's Theta and `floor`,
// 2 s for the level loop; the flow loop, whose process answers in tenths of a second, takes
// MinFlowDefaultTauC so that its inner loop closes well under a second.
inline constexpr double MinDefaultTauC = 2;        // s
inline constexpr double MinFlowDefaultTauC = 0.3;  // s
double DefaultTauC(const std::optional<TProcessModel>& model, double floor = MinDefaultTauC);

enum class TTuningRule {
  Initial,
  ZieglerNicholsPI,
  ZieglerNicholsPID,
  TyreusLuybenPI,
  TyreusLuybenPID,
  SimcPI,
  SimcPID,
  ImcPI,
  ImcPID,
};
inline constexpr std::size_t TuningRuleCount = 9;

// Why a row has no tuning.
enum class TRowFault {
  None,
  NoRelay,         // no Ku/Pu yet
  NoModel,         // no fitted model yet
  BadRelay,        // Ku or Pu not a positive number
  BadModel,        // gain zero, times negative, or not numbers
  BadTauC,         // the closed-loop time constant is not a positive number
  TimeOutOfRange,  // a time does not fit the tuning panel (0 to MaxTuningTime ms, 0 only when none)
  GainOutOfRange,  // Kp came out as no finite number
};

struct TTuningRow {
  TTuningRule Rule = TTuningRule::Initial;
  std::string_view Name;
  TRowFault Fault = TRowFault::None;
  TTuning Tuning;  // the panel's units (TI and TD whole ms, halves to even); meaningful when Fault is None

  bool Available() const { return Fault == TRowFault::None; }
};

// What the lab knows.
struct TTuningInputs {
  std::optional<TRelayResult> Relay;
  std::optional<TProcessModel> Model;
  std::optional<double> TauC;       // s; none: DefaultTauC(Model, MinTauC)
  TTuning Initial = DefaultTuning;  // the first row: the controller's tuning at the program's start
  double MinTauC = MinDefaultTauC;  // s, the default τc's floor
};

// The rule's name as the lab shows it.
std::string_view TuningRuleName(TTuningRule rule);

// Settings in seconds to the panel's units: TI and TD rounded to whole ms, halves to even.
// A TI of the rule (non-zero) that rounds to 0, or a time beyond MaxTuningTime, is refused; a TD
// that rounds to 0 ms becomes TD 0 (no derivative).
TRowFault ToPanel(const TPidSettings& settings, TTuning& tuning);

// Every row, in TTuningRule order.
std::array<TTuningRow, TuningRuleCount> TuningTable(const TTuningInputs& inputs);

// The operator's text for a fault, in UTF-8; empty for None.
std::string_view RowFaultMessage(TRowFault fault);

}  // namespace vasorel
