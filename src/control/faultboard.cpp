/*
 * Turns a list of timed faults into the effects one control step sees. Commands edit the shared
 * list under the lock and raise a revision; `Step` compares that revision with its own, copies the
 * list if it differs, and then brings the fault set in line with the entries acting in that step.
 * The effect queries and `Describe` read only the step's copy and the set, so they take no lock
 * and need `Step` to have run first.
 */
#include "control/faultboard.h"

#include <algorithm>
#include <cmath>

namespace vasorel {

TTransmitterAlarm TransmitterAlarmFor(double reading, bool failureShown) {
  // A visible failure wins over the range checks, whatever the reading is. The limits themselves
  // raise nothing: exactly -1.25 gives None.
  if (failureShown) return TTransmitterAlarm::Failed;
  if (reading < ReadingRangeLow) return TTransmitterAlarm::BelowRange;
  if (reading > ReadingRangeHigh) return TTransmitterAlarm::AboveRange;
  return TTransmitterAlarm::None;
}

std::string_view TransmitterAlarmText(TTransmitterAlarm alarm) {
  switch (alarm) {
    case TTransmitterAlarm::BelowRange:
      return "Señal del transmisor por debajo de su rango";
    case TTransmitterAlarm::AboveRange:
      return "Señal del transmisor por encima de su rango";
    case TTransmitterAlarm::Failed:
      return "Fallo del transmisor";
    case TTransmitterAlarm::None:
      break;
  }
  return {};
}

std::uint32_t TFaultBoard::Activate(TFaultKind kind, double value, double seconds) {
  std::lock_guard lock(FLock);
  if (FCount == FEntries.size()) {
    // Room from the oldest fault that no longer acts from the next step on.
    std::size_t ended = FCount;
    for (std::size_t i = 0; i < FCount && ended == FCount; ++i) {
      // An entry with StartNow still set has no real steps yet, so it cannot count as ended.
      if (!FEntries[i].StartNow && FEntries[i].EndStep <= FNow.load() + 1) ended = i;
    }
    if (ended == FCount) return 0;
    EraseLocked(ended);
  }
  TEntry& entry = FEntries[FCount++];
  entry = TEntry{};
  entry.Id = FNextId++;
  // 0 means "no fault" to callers, so the counter skips it when it wraps.
  if (FNextId == 0) FNextId = 1;
  entry.Kind = kind;
  entry.Value = value;
  entry.Seconds = seconds;
  entry.StartNow = true;
  ++FRevision;
  return entry.Id;
}

bool TFaultBoard::Remove(std::uint32_t id) {
  std::lock_guard lock(FLock);
  for (std::size_t i = 0; i < FCount; ++i) {
    if (FEntries[i].Id != id) continue;
    EraseLocked(i);
    ++FRevision;
    return true;
  }
  return false;
}

void TFaultBoard::Plan(std::span<const TPlannedFault> faults, std::uint64_t seed) {
  std::lock_guard lock(FLock);
  FCount = 0;
  for (const TPlannedFault& fault : faults) {
    // Planned faults beyond the list's capacity are dropped, the first ones in the span being
    // kept.
    if (FCount == FEntries.size()) break;
    TEntry& entry = FEntries[FCount++];
    entry = TEntry{};
    entry.Id = FNextId++;
    if (FNextId == 0) FNextId = 1;
    entry.Kind = fault.Kind;
    entry.Value = fault.Value;
    entry.StartStep = std::max<std::uint64_t>(fault.StartStep, 1);
    // A planned fault lasts at least one step: a start and end of 5 become 5 and 6, so it acts in
    // step 5 alone.
    entry.EndStep = std::max(fault.EndStep, entry.StartStep + 1);
    entry.Hidden = fault.Hidden;
  }
  // The planned steps are the next run's.
  FNow = 0;
  FSeed = seed;
  ++FRevision;
}

void TFaultBoard::Clear() {
  std::lock_guard lock(FLock);
  FCount = 0;
  ++FRevision;
}

void TFaultBoard::BeginRun() {
  {
    std::lock_guard lock(FLock);
    const std::uint64_t now = FNow;
    // Backwards, because erasing an entry shifts the ones after it.
    for (std::size_t i = FCount; i-- > 0;) {
      TEntry& entry = FEntries[i];
      if (entry.StartNow) continue;
      if (entry.EndStep <= now + 1) {
        EraseLocked(i);
      } else if (now > 0 && entry.StartStep <= now + 1) {
        // Acting when the last run stopped: it goes on from the first step for what it had left.
        if (entry.EndStep != NoEndStep) entry.EndStep -= now;
        entry.StartStep = 1;
      }
    }
    FNow = 0;
    ++FRevision;
  }
  FSet.Clear();
  FSet.Restart(FSeed);
  FStepCount = 0;
  // Forces the first step to copy the list again, even if the revision happens to match.
  FStepCopied = false;
}

void TFaultBoard::EraseLocked(std::size_t index) {
  std::move(FEntries.begin() + static_cast<std::ptrdiff_t>(index) + 1,
            FEntries.begin() + static_cast<std::ptrdiff_t>(FCount),
            FEntries.begin() + static_cast<std::ptrdiff_t>(index));
  --FCount;
}

// Turns a duration into steps once the step number is known. At 100 steps a second, 2.5 s first
// seen in step 40 gives an end of 290, so the fault acts in steps 40 to 289. Any finite duration
// gets at least one step; one that is not finite keeps NoEndStep.
void TFaultBoard::ResolveLocked(std::uint64_t step, std::uint8_t rate) {
  for (std::size_t i = 0; i < FCount; ++i) {
    TEntry& entry = FEntries[i];
    if (!entry.StartNow) continue;
    entry.StartNow = false;
    entry.StartStep = step;
    entry.EndStep = NoEndStep;
    if (std::isfinite(entry.Seconds)) {
      const double steps = std::max(1.0, std::round(entry.Seconds * rate));
      entry.EndStep = step + static_cast<std::uint64_t>(steps);
    }
  }
}

void TFaultBoard::Step(std::uint64_t step, std::uint8_t rate) {
  FNow.store(step);
  // The list is copied in only when a command changed it since the step's copy.
  if (!FStepCopied || FRevision.load() != FStepRevision) {
    std::lock_guard lock(FLock);
    // Resolved in the shared list before the copy, so later copies carry the same start and end
    // instead of starting the fault again.
    ResolveLocked(step, rate);
    std::copy(FEntries.begin(), FEntries.begin() + static_cast<std::ptrdiff_t>(FCount), FStepEntries.begin());
    FStepCount = FCount;
    FStepRevision = FRevision;
    FStepCopied = true;
  }
  FTime = static_cast<double>(step) / rate;
  const auto acts = [step](const TEntry& entry) { return entry.StartStep <= step && step < entry.EndStep; };
  const auto entryOf = [this](std::uint32_t id) -> const TEntry* {
    for (std::size_t i = 0; i < FStepCount; ++i) {
      if (FStepEntries[i].Id == id) return &FStepEntries[i];
    }
    return nullptr;
  };
  // Faults that no longer act leave the set; from the end, as a removal shifts the slots after it.
  for (std::size_t slot = FSet.Size(); slot-- > 0;) {
    const TEntry* entry = entryOf(FSetIds[slot]);
    if (entry != nullptr && acts(*entry)) continue;
    FSet.Remove(slot);
    // FSetIds must shift exactly as the set's slots do, or a slot would be matched to another
    // fault's id.
    std::move(FSetIds.begin() + static_cast<std::ptrdiff_t>(slot) + 1, FSetIds.end(),
              FSetIds.begin() + static_cast<std::ptrdiff_t>(slot));
  }
  for (std::size_t i = 0; i < FStepCount; ++i) {
    TEntry& entry = FStepEntries[i];
    entry.Active = acts(entry);
    if (!entry.Active) continue;
    const bool inSet = std::find(FSetIds.begin(), FSetIds.begin() + static_cast<std::ptrdiff_t>(FSet.Size()),
                                 entry.Id) != FSetIds.begin() + static_cast<std::ptrdiff_t>(FSet.Size());
    if (inSet) continue;
    // Its start on the step's own clock, so a drift grows from 0 at its first step.
    const TFault fault{entry.Kind, static_cast<double>(entry.StartStep) / rate, UntilTheEnd, entry.Value};
    // The id is recorded only if the set took the fault; one it refused is offered again in the
    // next step.
    if (FSet.Add(fault)) FSetIds[FSet.Size() - 1] = entry.Id;
  }
}

double TFaultBoard::Reading(double reported) { return FSet.Size() == 0 ? reported : FSet.Reading(FTime, reported); }

double TFaultBoard::OutletCap() const { return FSet.Size() == 0 ? NoFlowCap : FSet.OutletCap(FTime); }

double TFaultBoard::LeakPercent(double level) const { return FSet.Size() == 0 ? 0 : FSet.LeakPercent(FTime, level); }

bool TFaultBoard::Leaking() const { return FSet.Size() != 0 && FSet.AnyActive(TFaultKind::Leak, FTime); }

bool TFaultBoard::FailureShown() const {
  for (std::size_t i = 0; i < FStepCount; ++i) {
    const TEntry& entry = FStepEntries[i];
    if (entry.Active && entry.Kind == TFaultKind::Failure && !entry.Hidden) return true;
  }
  return false;
}

void TFaultBoard::Describe(TFaultsShown& shown) const {
  // Counts the whole copied list, including faults yet to start or already ended; Active tells
  // them apart.
  shown.Count = static_cast<std::uint8_t>(FStepCount);
  for (std::size_t i = 0; i < FStepCount; ++i) {
    const TEntry& entry = FStepEntries[i];
    shown.Items[i] = {entry.Value, entry.StartStep, entry.EndStep, entry.Id, entry.Kind, entry.Hidden, entry.Active};
  }
}

}  // namespace vasorel
