/*
 * Grades the age of the newest write into a state and a demand for the driven valve. SetSettings
 * turns the checked seconds into two clock limits. Arm then fixes the starting opening, time and
 * write counter, and Update compares the counter, restarts the silence when it has moved and
 * measures the silence against the limits. Until Arm is called, and again after Disarm, Update
 * returns the default reading.
 */
#include "fieldbus/demandwatch.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vasorel {

namespace {

// Settings must pass SettingsError first: a non-finite or huge double has no defined conversion to
// the clock's integer ticks.
TExternalDemandWatch::TClock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<TExternalDemandWatch::TClock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

TExternalDemandWatch::TExternalDemandWatch(const TExternalWatchSettings& settings) { SetSettings(settings); }

std::string TExternalDemandWatch::SettingsError(const TExternalWatchSettings& settings) {
  const auto validTime = [](double t) { return std::isfinite(t) && t >= 0 && t <= 3600; };
  // A zero timeout is refused because even a write made at this very instant would count as
  // silent, and Active could not show. A zero hold is fine: both limits coincide and Holding is
  // skipped.
  if (!validTime(settings.TimeoutSeconds) || settings.TimeoutSeconds <= 0 || !validTime(settings.HoldSeconds)) {
    return "La espera de la vigilancia debe ser mayor que 0 s y la retención de 0 s o más, ambas hasta 3600 s.";
  }
  if (!std::isfinite(settings.SafeOpening) || settings.SafeOpening < 0 || settings.SafeOpening > 100) {
    return "La posición segura debe estar entre 0 y 100 %.";
  }
  return {};
}

void TExternalDemandWatch::SetSettings(const TExternalWatchSettings& settings) {
  const std::string error = SettingsError(settings);
  if (!error.empty()) throw std::invalid_argument(error);
  FSettings = settings;
  FTimeout = Seconds(settings.TimeoutSeconds);
  // Counted from the last write, not from the start of the hold: 1 s and 1 s give limits of 1 s
  // and 2 s.
  FSafeAfter = FTimeout + Seconds(settings.HoldSeconds);
}

void TExternalDemandWatch::Arm(double opening, const TModbusDemand& latest, TClock::time_point now) {
  FArmed = true;
  FWritten = false;
  // Taking the present counter as already seen is what keeps an earlier write from being followed.
  FSeenWrites = latest.Writes;
  FDemand = opening;
  FSince = now;
}

void TExternalDemandWatch::Disarm() { FArmed = false; }

TExternalDemandWatch::TReading TExternalDemandWatch::Update(const TModbusDemand& latest, TClock::time_point now) {
  TReading reading;
  if (!FArmed) return reading;
  if (latest.Writes != FSeenWrites) {
    FSeenWrites = latest.Writes;
    FWritten = true;
    FDemand = latest.Percent();
    // The server's stamp, but never before the entry nor after now: the two clocks are read at
    // slightly different moments.
    FSince = std::min(std::max(latest.At, FSince), now);
  }
  const TClock::duration silent = now > FSince ? now - FSince : TClock::duration::zero();
  reading.SilentSeconds = std::chrono::duration<double>(silent).count();
  // The longer limit is tested first, or Holding would hide Safe. FDemand stays intact here, so
  // longer times set later can bring the held demand back.
  if (silent >= FSafeAfter) {
    reading.State = TExternalWatchState::Safe;
    reading.Demand = FSettings.SafeOpening;
  } else if (silent >= FTimeout) {
    reading.State = TExternalWatchState::Holding;
    reading.Demand = FDemand;
  } else {
    reading.State = FWritten ? TExternalWatchState::Active : TExternalWatchState::Waiting;
    reading.Demand = FDemand;
  }
  return reading;
}

std::string ExternalWatchText(TExternalWatchState state) {
  switch (state) {
    case TExternalWatchState::Off:
      return "Sin control externo";
    case TExternalWatchState::Waiting:
      return "Esperando la primera escritura";
    case TExternalWatchState::Active:
      return "Activo";
    case TExternalWatchState::Holding:
      return "Sin escrituras: mantiene la última demanda";
    case TExternalWatchState::Safe:
      return "Sin escrituras: válvula en posición segura";
  }
  return {};
}

}  // namespace vasorel
