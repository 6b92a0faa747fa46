#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "control/cycle.h"
#include "control/faultboard.h"
#include "control/labconditions.h"
#include "control/pidlaw.h"
#include "control/stepmessage.h"
#include "control/steppart.h"
#include "control/transmitter.h"
#include "model/plant.h"
#include "model/tanque.h"
#include "model/valve.h"
#include "model/valvediagnosis.h"

namespace vasorel {

class TCapac;

// The tank's valves: V1 the inlet and V2 the outlet the controller may drive, V3 and V4 the loads.
enum class TValveId : std::uint8_t { V1, V2, V3, V4 };

// An exercise's (or a test's) starting process, set while the timer is stopped.
struct TProcessStart {
  double Level = 0;                  // %, actual and measured
  std::array<double, 4> Openings{};  // V1..V4, demands and openings alike
  double Noise = 0;
  double Setpoint = 0;  // request and lagged value alike
};

// The constants the tank derives from a whole plant.
struct TPlantConstants {
  double MaxHeight = 0;    // m
  double MaxPipeArea = 0;  // m², the gravity outlet's
};

// How long the X-Y plot of the driven valve reaches back, s of the run's time.
inline constexpr double ValvePlotSeconds = 300;

// The X-Y plot's samples of the driven valve, one per display refresh, oldest first: its demand
// (the output of the controller that drives it in automatic, the operator's in manual) against its
// stem's position. While the flow controller drives V1 (cascade or internal) the demand is FC's
// output, not the level controller's (which is then FC's setpoint).
struct TValvePlot {
  TValveTrace Samples{1};
  std::uint64_t NewestStep = 0;  // the step of the newest sample; 0: none yet
  bool ChargeDriven = true;      // V1's samples, else V2's
  bool FlowDriven = false;       // FC's output drove the valve, else the level controller's (or the operator)
};

// The process as it stands between steps.
struct TProcessState {
  bool Present = false;  // the tank and the setpoint lag exist
  TTank::TState Tank;
  double Setpoint = 0;         // lagged, %
  double SetpointRequest = 0;  // %
  double SetpointLagK = 0;
};

// The process part of the step: the setpoint lag, the four valves, the tank and the level
// transmitter with its dead time and its faults, each owned here alone. Each step it sets the faults
// that act, advances the lag and the tank (a blocked outlet caps V2's flow, a leak drains the tank)
// and reads them, the transmitter's faults acting on what it reports, so a fault shows at its step
// whatever the dead time (Read); after the controllers it writes the driven valve's demand and keeps
// the X-Y plot's sample (Write).
class TProcess final : public TProcessView {
 public:
  // `present`: the tank and the lag are made now; otherwise by Create.
  TProcess(const TCycle& cycle, const TPlant& plant, double lagK, bool present);
  ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  // The tank with the plant and the lag with its factor. UI thread, timer stopped.
  void Create();

  // The operator's hands. Any thread.
  void SetSetpoint(double request);
  void SetDemand(TValveId valve, double demand);
  void SetNoise(double amplitude);
  void SetSupplyPressure(double pressure);  // % of nominal, 0..MaxSupplyPressure; NaN ignored
  double SupplyPressure() const;

  // Real valves and faults. Any thread; from the next step. A valve's settings must pass
  // ValveSettingsError and a fault's value FaultError, else std::invalid_argument (Spanish what()).
  void SetValveSettings(TValveId valve, const TValveSettings& settings);  // a change of settings
  TValveSettings ValveSettings(TValveId valve) const;
  std::uint32_t ActivateFault(TFaultKind kind, double value, double seconds);  // 0: no room
  bool RemoveFault(std::uint32_t id);
  void PlanFaults(std::span<const TPlannedFault> faults, std::uint64_t seed);  // timer stopped
  void ClearFaults();
  // The X-Y plot as the step left it, copied under its lock. UI thread.
  void CopyValvePlot(TValvePlot& into) const;

  // The plant and the run's start. UI thread (SetStart with the timer stopped).
  bool SetPlantEntry(const TPlantEntry& entry);
  void SetPlant(const TPlant& plant);
  TPlant Plant() const;
  TPlantConstants PlantConstants() const;
  void SetStart(const TProcessStart& start);
  void SetSetpointLag(double k);
  void EmptyTank();
  // A new run: the transmitter reports afresh, the faults as TFaultBoard::BeginRun says, the X-Y
  // plot empty. Timer stopped.
  void BeginRun();
  TProcessState State() const;

  // The transmitter's dead time, 0 to MaxTransportDelay s in whole cycles; from the next step.
  void SetTransportDelay(double seconds);
  double TransportDelay() const;
  std::uint32_t DelayCycles() const;
  // Changes of the plant and of the dead time.
  std::uint32_t SettingsChanges() const;

  // The step. Timer thread only.
  bool Present() const { return FTank != nullptr && FSetpoint != nullptr; }
  void Read(TStepFrame& frame);
  void Write(TStepFrame& frame);
  double Opening(bool charge) const override;
  TFeedforward Feedforward(bool chargeDriven) const override;  // from the flows the tank reports now
  TLabConditions StepConditions(bool chargeDriven) const override;
  TInletView Inlet() const override;
  // The process's share of the step's snapshot: the tank after the write, its discharge law, the
  // plant's, valves' and dead time's changes the step ran with, the faults and the transmitter's alarm.
  void Describe(TStepSnapshot& snapshot) const;

 private:
  const std::uint8_t FCycleRate;
  const TPlant FPlant;
  const double FLagK;
  std::unique_ptr<TCapac> FSetpoint;
  std::unique_ptr<TTank> FTank;
  TTransmitter FTransmitter;  // step only (cleared while the timer is stopped)
  TFaultBoard FFaults;
  double FStepCap = NoFlowCap;                             // step only: the cap the tank has
  double FStepLeak = 0;                                    // step only: the leak the tank has
  TTransmitterAlarm FStepAlarm = TTransmitterAlarm::None;  // step only
  mutable std::mutex FPlotLock;
  TValvePlot FPlot;  // plot lock
  mutable std::mutex FLock;
  std::uint32_t FDelayCycles = 0;   // lock
  std::uint32_t FSettings = 0;      // lock
  std::uint32_t FStepDelay = 0;     // step only: this step's copy
  std::uint32_t FStepSettings = 0;  // step only

  void RecordPlot(const TStepFrame& frame);
};

}  // namespace vasorel
