#include "control/labconditions.h"

namespace vasorel {

TLabChange CompareConditions(const TLabConditions& before, const TLabConditions& now) {
  if (before.DelayCycles != now.DelayCycles) return TLabChange::DeadTime;
  if (before.Plant.GravityDischarge != now.Plant.GravityDischarge) return TLabChange::DischargeLaw;
  if (!SameVessel(before.Plant, now.Plant)) return TLabChange::Plant;
  if (before.Valves != now.Valves) return TLabChange::Valves;
  if (before.ChargeDriven != now.ChargeDriven) return TLabChange::DrivenValve;
  if (before.Automatic != now.Automatic) return TLabChange::Automatic;
  return TLabChange::None;
}

std::string_view LabChangeMessage(TLabChange change) {
  switch (change) {
    case TLabChange::DeadTime:
      return "Ensayo cancelado: cambió el retardo θ durante el ensayo.";
    case TLabChange::DischargeLaw:
      return "Ensayo cancelado: cambió la ley de descarga durante el ensayo.";
    case TLabChange::Plant:
      return "Ensayo cancelado: cambió la planta durante el ensayo.";
    case TLabChange::Valves:
      return "Ensayo cancelado: cambió una válvula (fricción, holgura o característica) durante el ensayo.";
    case TLabChange::DrivenValve:
      return "Ensayo cancelado: cambió el caudal manipulado durante el ensayo.";
    case TLabChange::Automatic:
      return "Ensayo cancelado: cambió el modo manual/automático durante el ensayo.";
    case TLabChange::None:
      break;
  }
  return {};
}

}  // namespace vasorel
