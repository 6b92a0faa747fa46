#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <string_view>

#include "model/faults.h"
#include "model/valve.h"

namespace vasorel {

// The first step without a fault that lasts to the run's end.
inline constexpr std::uint64_t NoEndStep = std::numeric_limits<std::uint64_t>::max();

// A fault in the run's own steps (an exercise's): active from StartStep while the step is below
// EndStep, so every speed plays it on the same steps.
struct TPlannedFault {
  TFaultKind Kind = TFaultKind::Bias;
  double Value = 0;  // in the kind's unit (FaultValueUnit)
  std::uint64_t StartStep = 1;
  std::uint64_t EndStep = NoEndStep;
  bool Hidden = false;  // not shown to the student until the run ends
};

// One fault as a step's snapshot shows it.
struct TFaultShown {
  double Value = 0;
  std::uint64_t StartStep = 0;  // its first step; the step's time is StartStep / Cycle.Rate s
  std::uint64_t EndStep = NoEndStep;
  std::uint32_t Id = 0;  // what RemoveFault names
  TFaultKind Kind = TFaultKind::Bias;
  bool Hidden = false;
  bool Active = false;  // acting in this step
};

struct TFaultsShown {
  std::array<TFaultShown, TFaultSet::Capacity> Items{};
  std::uint8_t Count = 0;
};

// The alarm the console shows for the level transmitter, from what a control room can see: its
// signal outside the measuring range of a 4-20 mA loop as NAMUR NE 43 draws it (below 3.8 mA,
// -1.25 %, or above 20.5 mA, 103.125 %), which a dead (0 mA) or saturated (24 mA) transmitter
// always gives, or a failure the student can see (one they activated, or an exercise's that is not
// hidden). A hidden failure that reads inside the range raises nothing, as in a plant: the student
// must find it from the process.
enum class TTransmitterAlarm : std::uint8_t { None, BelowRange, AboveRange, Failed };
inline constexpr double ReadingRangeLow = -1.25;     // %
inline constexpr double ReadingRangeHigh = 103.125;  // %
TTransmitterAlarm TransmitterAlarmFor(double reading, bool failureShown);
// The console's text, UTF-8; empty for None.
std::string_view TransmitterAlarmText(TTransmitterAlarm alarm);

// The faults of the process: the list the console and an exercise edit (under the board's lock),
// and the step's copy of it with the fault set that gives their effects. Nothing here allocates;
// the step copies the list in only when it changed. Faults are removed from the list, never
// rewritten, so an id always names the same fault.
class TFaultBoard {
 public:
  // Commands. Any thread; each takes effect from the next step. The values must pass FaultError.
  // A fault from the next step for `seconds` (UntilTheEnd: until removed); its id, 0 when the list
  // is full of faults that have not ended.
  std::uint32_t Activate(TFaultKind kind, double value, double seconds = UntilTheEnd);
  // The fault gone from the next step; false when there is no such fault.
  bool Remove(std::uint32_t id);
  // The next run's faults, replacing all, and the seed of their noise bursts. Timer stopped.
  void Plan(std::span<const TPlannedFault> faults, std::uint64_t seed);
  void Clear();

  // A new run (timer stopped): the faults that ended are dropped, those acting when the last run
  // stopped act from its first step, the planned ones keep their steps; frozen readings and the
  // bursts' noise start afresh.
  void BeginRun();

  // The step. Timer thread only. `Step` sets which faults act in step `step` of a loop of `rate`
  // steps a second; the others give their effects in that step.
  void Step(std::uint64_t step, std::uint8_t rate);
  double Reading(double reported);  // the transmitter's reading, once per step
  double OutletCap() const;         // V2's flow cap, %; NoFlowCap when none
  double LeakPercent(double level) const;
  bool Leaking() const;       // a leak acts
  bool FailureShown() const;  // a failure acts that is not hidden
  void Describe(TFaultsShown& shown) const;

 private:
  struct TEntry {
    double Value = 0;
    double Seconds = UntilTheEnd;  // of a fault started by Activate
    std::uint64_t StartStep = 1;
    std::uint64_t EndStep = NoEndStep;
    std::uint32_t Id = 0;
    TFaultKind Kind = TFaultKind::Bias;
    bool Hidden = false;
    bool StartNow = false;  // Activate's: its steps set by the step that first sees it
    bool Active = false;    // step copy only
  };

  void EraseLocked(std::size_t index);
  void ResolveLocked(std::uint64_t step, std::uint8_t rate);

  mutable std::mutex FLock;
  std::array<TEntry, TFaultSet::Capacity> FEntries{};  // lock
  std::size_t FCount = 0;                              // lock
  std::atomic<std::uint32_t> FRevision{0};             // written under the lock; the step peeks first
  std::uint32_t FNextId = 1;                           // lock
  std::atomic<std::uint64_t> FNow{0};                  // the step that ran last
  std::uint64_t FSeed = 0;                             // lock

  std::array<TEntry, TFaultSet::Capacity> FStepEntries{};    // step only
  std::size_t FStepCount = 0;                                // step only
  std::uint32_t FStepRevision = 0;                           // step only
  bool FStepCopied = false;                                  // step only
  TFaultSet FSet;                                            // step only: the faults acting
  std::array<std::uint32_t, TFaultSet::Capacity> FSetIds{};  // step only: each slot's fault
  double FTime = 0;                                          // step only: s
};

}  // namespace vasorel
