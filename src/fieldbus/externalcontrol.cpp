/*
 * Connects the control step with the Modbus server in both directions. TDemandPart passes the
 * server's newest demand through the watch and writes the result, its trend and the watch's state
 * into the frame; TPublishPart converts the frame's snapshot and hands it to the server. Settings
 * reach the step through a copy guarded by FLock, while the watch itself is used by the step
 * alone.
 */
#include "fieldbus/externalcontrol.h"

#include <stdexcept>

namespace vasorel {

namespace {

// A change of the applied demand from one step to the next beyond this lights a trend lamp, as the
// PID's output does.
constexpr double TrendBand = 0.1;

}  // namespace

TModbusState ModbusStateOf(const TStepSnapshot& snapshot) {
  TModbusState state;
  state.Level = snapshot.InVal;
  state.Setpoint = snapshot.SpVal;
  state.Output = snapshot.OuVal;
  state.Openings = snapshot.Tank.Openings;
  // External is tested first, so it wins when Automatic is set as well.
  state.Mode = snapshot.External    ? TModbusMode::External
               : snapshot.Automatic ? TModbusMode::Automatic
                                    : TModbusMode::Manual;
  state.DrivenValve = snapshot.ChargeDriven ? TModbusValve::V1 : TModbusValve::V2;
  // Step 50 at a rate of 10 reads 5 s; a rate of 0 reads 0 instead of dividing by it.
  state.SimulatedSeconds = snapshot.Cycle.Rate > 0 ? static_cast<double>(snapshot.Step) / snapshot.Cycle.Rate : 0;
  state.Watch = snapshot.Watch;
  return state;
}

TExternalControl::TExternalControl(TModbusServer& server, const TExternalWatchSettings& settings)
    : FServer(server), FSettings(settings), FDemand(*this, settings), FPublish(server) {}

void TExternalControl::AddTo(TControlLoop& loop) {
  loop.AddPart(TStage::Control, FDemand);
  loop.AddPart(TStage::Publish, FPublish);
}

void TExternalControl::RemoveFrom(TControlLoop& loop) {
  loop.RemovePart(FDemand);
  loop.RemovePart(FPublish);
}

void TExternalControl::SetWatchSettings(const TExternalWatchSettings& settings) {
  // Checked here so that wrong settings throw to the caller who gave them and not inside the
  // control step.
  const std::string error = TExternalDemandWatch::SettingsError(settings);
  if (!error.empty()) throw std::invalid_argument(error);
  const std::lock_guard guard(FLock);
  FSettings = settings;
}

TExternalWatchSettings TExternalControl::WatchSettings() const {
  const std::lock_guard guard(FLock);
  return FSettings;
}

void TExternalControl::TDemandPart::Step(TStepFrame& frame) {
  if (!frame.External) {
    // Disarming makes a return to the mode arm afresh at the valve's opening at that time.
    if (FWatch.Armed()) FWatch.Disarm();
    frame.Watch = TExternalWatchState::Off;
    return;
  }
  const TExternalWatchSettings settings = FOwner.WatchSettings();
  const TExternalWatchSettings& current = FWatch.Settings();
  if (settings.TimeoutSeconds != current.TimeoutSeconds || settings.HoldSeconds != current.HoldSeconds ||
      settings.SafeOpening != current.SafeOpening) {
    FWatch.SetSettings(settings);  // checked when they were set
  }
  // Read before the server's demand, so a write landing between the two lines may be stamped later
  // than now; Update limits it to now.
  const TClock::time_point now = TClock::now();
  const TModbusDemand latest = FOwner.FServer.LastDemand();
  if (!FWatch.Armed() || FArmedCharge != frame.ChargeDriven || frame.Step == 1) {
    // Bumpless (also at a new run's first step): the valve holds where it stands until a write
    // newer than this step.
    const double opening = frame.Process->Opening(frame.ChargeDriven);
    FWatch.Arm(opening, latest, now);
    FArmedCharge = frame.ChargeDriven;
    // Update below gets the same latest and now, so this step returns this very opening and the
    // trend is steady.
    FLastDemand = opening;
  }
  const TExternalDemandWatch::TReading reading = FWatch.Update(latest, now);
  frame.Output = reading.Demand;
  frame.WriteDemand = true;
  frame.Watch = reading.State;
  frame.Contributions = {};
  frame.Contributions.Output = reading.Demand;
  // Compared with the previous step alone: 40 to 40.2 is rising, 40 to 40.05 steady, and a slow
  // ramp of 0.05 a step stays steady throughout.
  frame.TrendCode = reading.Demand > FLastDemand + TrendBand   ? TrendRising
                    : reading.Demand < FLastDemand - TrendBand ? TrendFalling
                                                               : TrendSteady;
  FLastDemand = reading.Demand;
}

void TExternalControl::TPublishPart::Step(TStepFrame& frame) {
  if (frame.Snapshot == nullptr || frame.Step % StepsPerRefresh != 0) return;
  FServer.Publish(ModbusStateOf(*frame.Snapshot));
}

}  // namespace vasorel
