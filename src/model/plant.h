#pragma once

#include <optional>
#include <string_view>

namespace vasorel {

class TTank;

// A tank as the plant panel defines it: sizes in m and m³, flow in m³/s, stroke times in s.
struct TPlant {
  double Volume = 1;
  double Diameter = 1;
  double MaxFlow = 0.1;
  bool GravityDischarge = false;
  double V1Speed = 2;
  double V2Speed = 0.5;
  double V34Speed = 0.1;
};

// The plant every run of the program starts with.
inline constexpr TPlant DefaultPlant{};

// The factor of the setpoint lag: the share of the distance to the request covered per cycle.
inline constexpr double DefaultSetpointLagK = 0.005;

// Why the tank model cannot take a plant; None when it can.
enum class TPlantFault { None, Volume, Diameter, MaxFlow };

// A plant the tank model is not defined for: no volume, no diameter, or a negative flow. The
// first fault in that order is reported. Stroke times are free: zero makes a valve jump.
TPlantFault CheckPlant(double volume, double diameter, double maxFlow);

// The operator's text for a fault, in UTF-8; empty for None.
std::string_view PlantFaultMessage(TPlantFault fault);

// Writes a whole plant into the tank and derives its constants. A plant that CheckPlant refuses
// is the caller's to refuse first.
void ApplyPlant(TTank& tank, const TPlant& plant);

// The plant the tank holds now, read back field by field.
TPlant ReadPlant(const TTank& tank);
// Whether two plants have the same shape, flow and stroke times (the discharge law aside).
bool SameVessel(const TPlant& a, const TPlant& b);

// A plant as the plant panel read it: the tank's shape always, the stroke times up to the first one
// whose field did not parse.
struct TPlantEntry {
  double Volume = 1;
  double Diameter = 1;
  double MaxFlow = 0.1;
  bool GravityDischarge = false;
  std::optional<double> V1Speed;
  std::optional<double> V2Speed;
  std::optional<double> V34Speed;

  bool Complete() const { return V1Speed && V2Speed && V34Speed; }
  // The whole plant; Complete() must hold.
  TPlant Plant() const;
};

// Writes what the entry holds, in the panel's order: the shape, then each stroke time read. Only a
// complete entry derives the tank's constants (height and outlet area); true when it did.
bool ApplyPlantEntry(TTank& tank, const TPlantEntry& entry);

}  // namespace vasorel
