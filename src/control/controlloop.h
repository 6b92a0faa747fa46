#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "control/controllerstate.h"
#include "control/controlmode.h"
#include "control/cycle.h"
#include "control/cycletimer.h"
#include "control/flowloop.h"
#include "control/hrtimer.h"
#include "control/labconditions.h"
#include "control/levelcontroller.h"
#include "control/loopclock.h"
#include "control/pace.h"
#include "control/process.h"
#include "control/publisher.h"
#include "control/relaystatus.h"
#include "control/stepmessage.h"
#include "control/steppart.h"
#include "control/tuningrules.h"

namespace vasorel {

struct TLoopSetup;

// The control loop: a pipeline of parts run once per control step on the timer thread (the
// schedule's parts, the process's read, the measurement's parts, the level controller, the
// control parts, the actuator's write, the observers, the publisher), and the commands the console
// and the parts give it, all of them values. Built by TLoopBuilder. Commands that a running step
// reads take effect from the next step.
class TControlLoop {
 public:
  ~TControlLoop();  // stops the timer and waits for a step in flight
  TControlLoop(const TControlLoop&) = delete;
  TControlLoop& operator=(const TControlLoop&) = delete;

  // The run. UI thread. BeginRun (timer stopped): steps numbered from 1 again, the transmitter,
  // the law's carried memory, the output's mean and the pace afresh. ClearOutputs: the shown
  // setpoint, level and output back to 0. EmptyTank: the tank's level to 0, the valves as they are.
  void BeginRun();
  void OpenLoopClock();              // the first loop-clock window; timer stopped
  void SetTimerActive(bool Active);  // stopping waits for a step in flight
  bool TimerStarted() const;
  THRTimer HRTimer() const;
  void SetTimerDriver(TTimerDriver driver);  // only while the timer is stopped
  TTimerDriver TimerDriver() const;
  void SetRunning(bool running);
  bool Running() const;
  void ClearOutputs();
  void EmptyTank();

  // The operator's hands on the process. Any thread (the schedule's parts call them in the step).
  void SetSetpoint(double request);
  void SetDemand(TValveId valve, double demand);
  void SetNoise(double amplitude);
  // The plant. UI thread. An entry with a stroke time missing derives no constants (false); a
  // whole entry and SetPlant count as a change of settings.
  bool SetPlantEntry(const TPlantEntry& entry);
  void SetPlant(const TPlant& plant);
  TPlant Plant() const;
  TPlantConstants PlantConstants() const;
  void SetProcess(const TProcessStart& start);  // timer stopped
  void SetSetpointLag(double k);                // the lag's factor; timer stopped
  void CreateProcess();                         // for a loop built without its tank and lag
  TProcessState Process() const;                // between steps
  void SetTransportDelay(double seconds);       // 0 to MaxTransportDelay, whole cycles
  double TransportDelay() const;

  // Real valves and faults. Any thread; each from the next step. Settings ValveSettingsError
  // refuses, or a value FaultError refuses, throw std::invalid_argument (Spanish what()).
  void SetValveSettings(TValveId valve, const TValveSettings& settings);  // a change of settings
  TValveSettings ValveSettings(TValveId valve) const;
  // A fault from the next step for `seconds` (UntilTheEnd: until removed): its id, as the snapshot's
  // Faults name it; 0 when the list is full of faults that have not ended.
  std::uint32_t ActivateFault(TFaultKind kind, double value, double seconds = UntilTheEnd);
  bool RemoveFault(std::uint32_t id);  // gone from the next step
  // The next run's faults in its steps (an exercise's), replacing all, and their noise's seed.
  void PlanFaults(std::span<const TPlannedFault> faults, std::uint64_t seed);  // timer stopped
  void ClearFaults();
  void CopyValvePlot(TValvePlot& into) const;  // the driven valve's X-Y plot; UI thread

  // The inlet's supply pressure, % of nominal (MaxSupplyPressure at most). Any thread; from the next step.
  void SetSupplyPressure(double pressure);
  double SupplyPressure() const;

  // The flow loop on the inlet (flowloop.h): FT, FC and the structure. Any thread (the schedule's
  // parts too); each from the next step. A cascade drives V1 and excludes «Control externo»: a mode
  // other than simple is refused (false, nothing changes; CascadeRefusal says why) while V2 is
  // driven or in «Control externo»; choosing V2 or «Control externo» leaves a cascade for the
  // simple loop. Every switch is bumpless (see TFlowLoop).
  bool SetCascadeMode(TCascadeMode mode);
  TCascadeMode CascadeMode() const;
  std::string_view CascadeRefusal(TCascadeMode mode) const;  // Spanish; empty when it can be set
  void SetFlowSetpoint(double percent);                      // the operator's, % of the maximum flow
  void ApplyFlowTuning(const TAppliedTuning& tuning);
  void ApplyFlowTuningBumpless(const TAppliedTuning& tuning);
  TAppliedTuning FlowTuning() const;
  void SetFlowPidOptions(const TPidOptions& options);  // throws std::invalid_argument (Spanish what())
  TPidOptions FlowPidOptions() const;
  void ResetFlowPid();
  TFlowState Flow() const;
  void SetFlowNoiseSeed(std::uint64_t seed);  // FT's noise from the next run; timer stopped
  // The relay test on the flow loop, in internal mode (see TFlowLoop::StartRelay).
  void StartFlowRelay(double d, double h);
  void StopFlowRelay(TRelayEnd reason);
  void AbandonFlowRelay(TRelayEnd reason);  // a run's stop; timer stopped
  TRelayStatus FlowRelayStatus() const;

  // The controller. UI thread (the schedule's parts too).
  void SetAutomatic(bool automatic);  // the switch, which clears the PID's memory
  // Manual, automatic or «Control externo». Into automatic from manual as SetAutomatic; from
  // «Control externo» the PID starts at the valve's opening (bumpless), and into manual the valve
  // stays where it stands. The outside demand itself is a control part's (fieldbus/externalcontrol.h).
  void SetMode(TControlMode mode);
  TControlMode Mode() const;
  void SetDrivenValve(bool charge);
  void ApplyTuning(const TAppliedTuning& tuning);          // ∫e kept, the previous error forgotten
  void ApplyTuningBumpless(const TAppliedTuning& tuning);  // Ki·∫e and the previous error kept
  void ResetPid();
  // The bumpless rule at a run's start in automatic: the next output is `opening` of the driven
  // valve, with no derivative kick. Timer stopped, the process set.
  void PresetOutput(double opening);
  void SetPidOptions(const TPidOptions& options);  // throws std::invalid_argument (Spanish what())
  TPidOptions PidOptions() const;
  TTuning Tuning() const;
  TAppliedTuning AppliedTuning() const;
  TControllerState Controller() const;
  void SetController(const TControllerState& state);  // a test's or a replay's; no step in flight
  void ClearState();  // every controller field and the loop clock's figures zeroed; timer stopped

  // The lab. UI thread (the lab's parts in the step).
  void StartRelay(double d, double h);
  void StopRelay(TRelayEnd reason);
  void AbandonRelay(TRelayEnd reason);  // a run's stop: nothing to resume; timer stopped
  TRelayStatus RelayStatus() const;
  double OutputMean() const;  // over the last OutputMeanWindow, %
  TLabConditions LabConditions() const;

  // Time in the student's hands. Any thread.
  static constexpr std::array<int, 5> Speeds = TPace::Speeds;
  void SetSpeed(int speed);  // one of Speeds, else std::invalid_argument
  int Speed() const;
  static int SlowerSpeed(int speed) { return TPace::SlowerSpeed(speed); }
  static int FasterSpeed(int speed) { return TPace::FasterSpeed(speed); }
  void SetPaused(bool paused);
  bool Paused() const;
  void StepOneRefresh();  // while paused: one refresh's steps at the next tick
  std::uint64_t StepsBehind() const;

  // A command given from outside the step, stamped with the step it takes effect in: while a hold
  // lives no step runs, so every command given under it lands whole before step Step(). The step
  // holds the same gate only while it computes: a hold waits at most for the step in flight, and a
  // step waits for a hold only as long as the guarded copies of the commands given under it. UI
  // thread; never from a part (the step holds the gate), nor across a stop of the timer.
  class TCommandHold {
   public:
    std::uint64_t Step() const;  // the number of the step the commands take effect in

   private:
    friend class TControlLoop;
    TCommandHold(const TControlLoop& loop, std::mutex& gate) : FLoop(loop), FGuard(gate) {}
    const TControlLoop& FLoop;
    std::unique_lock<std::mutex> FGuard;
  };
  [[nodiscard]] TCommandHold HoldSteps();

  // Parts beyond the core (an exercise's timetable, the lab's drivers; later faults, an inner
  // loop, an outside controller), each at its stage, in the order added. Timer stopped.
  void AddPart(TStage stage, TStepPart& part);
  void RemovePart(TStepPart& part);

  // Out. Any thread.
  TStepSnapshot LastSnapshot() const;
  std::uint32_t SettingsChanges() const;
  std::uint32_t UsedCycle() const;
  double UsedTime() const;
  TLoopClockState LoopClock() const;                // no step in flight
  void SetLoopClock(const TLoopClockState& state);  // a test's; no step in flight
  const TCycle& Cycle() const { return FCycle; }

  // The step and the timer's tick. Timer thread only (or a test's thread while no timer runs).
  void HRTimerCallback();
  void TimerTick();

 private:
  friend class TLoopBuilder;
  explicit TControlLoop(const TLoopSetup& setup);
  bool RunStage(TStage stage, TStepFrame& frame);
  TStepMessage Record(const TStepFrame& frame) const;
  static void TimerEntry(void* self);

  const TCycle FCycle;
  TProcess FProcess;
  TLevelController FController;
  TFlowLoop FFlow;
  TPace FPace;
  TLoopClock FClock;
  TPublisher FPublisher;
  std::array<std::vector<TStepPart*>, StageCount> FParts;  // changed only while the timer is stopped
  std::atomic<bool> FRunning{false};
  std::mutex FGate;  // held by a step while it computes and by a TCommandHold
  // Last, so it is destroyed first: no step outlives the parts it runs.
  TCycleTimer FTimer;
};

}  // namespace vasorel
