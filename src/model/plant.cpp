/*
 * Checks, writes, reads back and compares the settings of a TTank. A whole plant takes the same
 * path as a panel entry, so the order of the writes is kept in ApplyPlantEntry alone. That path
 * does not run CheckPlant, so a caller has to do it first.
 */
#include "model/plant.h"

#include "model/tanque.h"

namespace vasorel {

TPlantFault CheckPlant(double volume, double diameter, double maxFlow) {
  // Written so that a NaN is refused as well.
  if (!(volume > 0)) return TPlantFault::Volume;
  if (!(diameter > 0)) return TPlantFault::Diameter;
  if (!(maxFlow >= 0)) return TPlantFault::MaxFlow;
  return TPlantFault::None;
}

std::string_view PlantFaultMessage(TPlantFault fault) {
  switch (fault) {
    case TPlantFault::Volume:
      return "El volumen del tanque debe ser mayor que cero.";
    case TPlantFault::Diameter:
      return "El diámetro del tanque debe ser mayor que cero.";
    case TPlantFault::MaxFlow:
      return "El caudal máximo no puede ser negativo.";
    case TPlantFault::None:
      break;
  }
  return {};
}

void ApplyPlant(TTank& tank, const TPlant& plant) {
  ApplyPlantEntry(tank, {plant.Volume, plant.Diameter, plant.MaxFlow, plant.GravityDischarge, plant.V1Speed,
                         plant.V2Speed, plant.V34Speed});
}

TPlant ReadPlant(const TTank& tank) {
  // Halving and doubling are exact for ordinary sizes, so a diameter written by ApplyPlant comes
  // back unchanged and SameVessel can compare with ==.
  return {tank.Volume(),  tank.Radius() * 2, tank.MaxFlow(), tank.IsGravityDischarge(),
          tank.V1Speed(), tank.V2Speed(),    tank.V34Speed()};
}

bool SameVessel(const TPlant& a, const TPlant& b) {
  return a.Volume == b.Volume && a.Diameter == b.Diameter && a.MaxFlow == b.MaxFlow && a.V1Speed == b.V1Speed &&
         a.V2Speed == b.V2Speed && a.V34Speed == b.V34Speed;
}

TPlant TPlantEntry::Plant() const {
  return {Volume, Diameter, MaxFlow, GravityDischarge, *V1Speed, *V2Speed, *V34Speed};
}

bool ApplyPlantEntry(TTank& tank, const TPlantEntry& entry) {
  tank.SetVolume(entry.Volume);
  tank.SetRadius(entry.Diameter / 2);
  tank.SetMaxFlow(entry.MaxFlow);
  tank.SetIsGravityDischarge(entry.GravityDischarge);
  // At this return and the two below, the new shape is already in the tank, but height and outlet
  // area keep their former values.
  if (!entry.V1Speed) return false;
  tank.SetV1Speed(*entry.V1Speed);
  if (!entry.V2Speed) return false;
  tank.SetV2Speed(*entry.V2Speed);
  if (!entry.V34Speed) return false;
  tank.SetV34Speed(*entry.V34Speed);
  tank.CalculateConstants();
  return true;
}

}  // namespace vasorel
