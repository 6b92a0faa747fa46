#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "fieldbus/registermap.h"

namespace vasorel {

struct TExternalWatchSettings {
  double TimeoutSeconds = 1.0;  // no write for this long (more than 0): the valve holds the last demand
  double HoldSeconds = 1.0;     // and after this much more: the valve goes to SafeOpening (0: at once)
  double SafeOpening = 0.0;     // %, the safe position the window names
};

// The watchdog of «Control externo», on the real clock (the outside controller lives in real time,
// whatever the simulation's speed or pause): from the last write (or from entering the mode) the
// demand is followed while younger than the timeout, held from the timeout on, and replaced by the
// safe opening from the timeout plus the hold on; a write resumes at once. A write older than
// entering the mode is never followed. Pure: the caller passes the time and the server's newest
// demand; it owns no thread. One caller's thread only.
class TExternalDemandWatch {
 public:
  using TClock = std::chrono::steady_clock;

  struct TReading {
    TExternalWatchState State = TExternalWatchState::Off;
    double Demand = 0;         // %, the demand to apply to the driven valve
    double SilentSeconds = 0;  // since the last write or the entry, whichever is newer
  };

  // Throws std::invalid_argument with a Spanish message for negative or non-finite times, or a
  // safe opening outside 0..100 %.
  explicit TExternalDemandWatch(const TExternalWatchSettings& settings = {});

  const TExternalWatchSettings& Settings() const { return FSettings; }
  // New times or safe opening from the next Update, the watch's memory kept (a watch already past
  // the new times acts on them at once). Throws as the constructor does, and then changes nothing.
  void SetSettings(const TExternalWatchSettings& settings);
  // What is wrong with settings, Spanish; "" when nothing.
  static std::string SettingsError(const TExternalWatchSettings& settings);
  // Entering «Control externo»: the valve holds opening (bumpless) until a write newer than
  // latest arrives.
  void Arm(double opening, const TModbusDemand& latest, TClock::time_point now);
  // Leaving it: the watch reads Off until armed again.
  void Disarm();
  bool Armed() const { return FArmed; }

  TReading Update(const TModbusDemand& latest, TClock::time_point now);

 private:
  TExternalWatchSettings FSettings;
  TClock::duration FTimeout{};
  TClock::duration FSafeAfter{};
  bool FArmed = false;
  bool FWritten = false;
  std::uint64_t FSeenWrites = 0;
  double FDemand = 0;
  TClock::time_point FSince{};
};

// The watch's state as the console says it, Spanish.
std::string ExternalWatchText(TExternalWatchState state);

}  // namespace vasorel
