#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "control/hrtimer.h"
#include "control/labconditions.h"
#include "control/periodictimer.h"
#include "control/pidlaw.h"
#include "control/relaylaw.h"
#include "control/stepmessage.h"
#include "control/tuningrules.h"
#include "model/capacitor.h"
#include "model/tanque.h"

namespace vasorel {

// Trend codes carried by the step message.
inline constexpr std::int32_t TrendRising = 1;
inline constexpr std::int32_t TrendSteady = 0;
inline constexpr std::int32_t TrendFalling = -1;

// Where the step hands its message (the console leaves it in the window's mailbox).
// Called on the timer thread; must not block.
using TStepSink = void (*)(void* receiver, const TStepMessage& message);

// What one tick of the periodic timer did, told after its steps. Timer thread; must not block.
struct TTickEnd {
  std::uint32_t Steps = 0;  // steps this tick asked for (0 while paused)
  bool Owed = false;        // the tick ran steps asked by StepOneRefresh
  bool RunOver = false;     // a step hook ended the run's steps during this tick
};
using TTickSink = void (*)(void* receiver, const TTickEnd& tick);

class TControlLoop;

// Called by every step of a run on the timer thread, before the plant advances, with the number
// that step will carry (the run's first is 1): a plan of timed moves applies those due at it, as an
// operator's would be. Returning false ends the run's steps: that step and every later one do
// nothing. Must not block.
using TStepHook = bool (*)(void* context, TControlLoop& loop, std::uint64_t step);

// A 32-bit wrapping millisecond tick count (ms since some fixed moment).
using TTickSource = std::uint32_t (*)();
std::uint32_t GetTickCount();

// How SetTimerActive drives the step. Threaded: a periodic timer calls HRTimerCallback on its own
// thread. Manual: the timer is only marked started (IsStarted true, ID ManualTimerID) and no thread
// runs; the caller runs HRTimerCallback itself, so a whole run can be replayed step by step and
// deterministically on one thread.
enum class TTimerDriver { Threaded, Manual };
inline constexpr std::uint32_t ManualTimerID = 0xFFFFFFFFu;

// Cycle settings for a timer whose minimum period is `minTimerPeriod` ms: sets the process-wide
// CycleRate and CycleInterval and fills the timer record (IsStarted false, ID 0). Returns DeltaT.
double ConfigureCycle(std::uint32_t minTimerPeriod, THRTimer& timer);

// The longest transport delay of the level transmitter, s.
inline constexpr double MaxTransportDelay = 10;
// The output's running mean spans this long, s: where a relay test swings around.
inline constexpr double OutputMeanWindow = 5;
// The period measurement counts a half-period only once the error leaves ±PeriodBand (%): inside
// it the error only dithers (noise, the last bit of a settled loop), which is no oscillation.
inline constexpr double PeriodBand = 0.05;

// The controller state shared by the control step (timer thread) and the console (UI thread),
// its lock, the cycle timer, the loop clock and the two model objects. The main window holds one
// as a member. Fields keep the names the console and the tests use; those marked "lock" are read
// and written only while a TStateGuard lives, or through the copy-in/copy-out calls below.
class TControlLoop {
 public:
  TControlLoop();
  // Stops the timer and waits for a step in flight before anything is freed.
  virtual ~TControlLoop();
  TControlLoop(const TControlLoop&) = delete;
  TControlLoop& operator=(const TControlLoop&) = delete;

  // The one way in to the state lock: fields marked "lock" are copied while a guard lives, and
  // nothing else (no model object, no other lock) is called meanwhile.
  class TStateGuard {
   public:
    explicit TStateGuard(const TControlLoop& loop) : FLock(loop.FCriticalSection1) {}
    TStateGuard(const TStateGuard&) = delete;
    TStateGuard& operator=(const TStateGuard&) = delete;

   private:
    std::lock_guard<std::recursive_mutex> FLock;
  };

  // What one display refresh shows, copied in one locked section together with the actuator
  // choice it publishes to the step. UI thread only.
  struct TDisplayState {
    double SpVal = 0;
    double InVal = 0;
    double OuVal = 0;
    std::uint32_t ErrPerMax = 0;
  };
  TDisplayState PublishActuator(bool actIsCharge);

  // A new tuning for the next step: gains and times stored together, the previous error
  // forgotten, the integral and the period measurement kept. UI thread only.
  void ApplyTuning(double kp, double ki, double kd, std::uint32_t ti, std::uint32_t td);
  // A new tuning for the next step with no bump in the output: the integral rescaled so that
  // Ki·∫e is the same at the switch (kept as it is when the new Ki is 0, cleared when the old Ki was
  // 0, whose integral never acted), and the previous error kept so the derivative does not kick.
  // The period measurement is kept. UI thread only.
  void ApplyTuningBumpless(double kp, double ki, double kd, std::uint32_t ti, std::uint32_t td);
  // The tuning in effect: Kp and the times TI and TD, copied under the lock. Any thread.
  TTuning Tuning() const;
  // The gains in effect with the panel's times, as one locked copy.
  TAppliedTuning AppliedTuning() const;
  // The PID's memory: terms, previous error and the period measurement back to zero. The outputs,
  // the gains and ErrTotal/ErrTotalBak stay. UI thread only.
  void ResetPid();
  // The run stop: the shown setpoint, level and output back to zero. UI thread only.
  void ClearOutputs();

  // The level transmitter's transport delay: the controller, the trend, the gauges and the log see
  // the measured level this many seconds late (0 to MaxTransportDelay, rounded to whole cycles of
  // the present rate). A run in progress takes it from its next cycle. UI thread only.
  void SetTransportDelay(double seconds);
  double TransportDelay() const;
  // A new run starts with a transmitter that has reported its first reading all along.
  // UI thread, timer stopped.
  void ClearDelayLine();
  // A new run: its steps are numbered from 1 again and the transmitter starts afresh.
  // UI thread, timer stopped.
  void BeginRun();
  // The snapshot of the newest step, copied under the lock. Any thread.
  TStepSnapshot LastSnapshot() const;
  // A setting the step's snapshot counts (see TStepSnapshot::Settings) changed outside the loop's own
  // commands: the plant written into the tank. UI thread.
  void NoteSettingsChange();
  std::uint32_t SettingsChanges() const;

  // The PID law's switches, copied in with the gains: each takes effect from the next step. Options
  // that PidOptionsError refuses throw std::invalid_argument with its Spanish text and change
  // nothing. UI thread only.
  void SetPidOptions(const TPidOptions& options);
  TPidOptions PidOptions() const;
  // What P, I, D and the feedforward added to the output in the newest step. Any thread.
  TPidContributions PidContributions() const;

  // The relay test (automatic mode): the step replaces the PID law by a relay of amplitude d and
  // hysteresis h (both %) around u0, the output's mean over the last OutputMeanWindow, from its next
  // step on. The swing is RelaySwing(d, u0); a start that CheckRelayStart refuses does not start
  // (status: Refusal). A change of the dead time, the plant, the discharge law or the driven valve
  // ends it, its cycles discarded (status: Change), and the PID takes over without a bump.
  // UI thread only.
  void StartRelay(double d, double h);
  // Ends a running relay test; the PID law resumes without a bump. UI thread only.
  void StopRelay(TRelayEnd reason);
  // A run's stop ends a relay test at once, with nothing to resume. UI thread, timer stopped.
  void AbandonRelay(TRelayEnd reason);
  // What the relay test is doing, copied under the lock. UI thread only.
  struct TRelayStatus {
    bool Active = false;
    bool Pending = false;  // asked for, not yet started by a step
    TRelayEnd End = TRelayEnd::None;
    double U0 = 0, D = 0, H = 0, Elapsed = 0;
    double RequestedD = 0;                        // d as asked for; D is the swing applied
    TRelayRefusal Refusal = TRelayRefusal::None;  // why the last request did not start
    TLabChange Change = TLabChange::None;         // what ended the last test under it
    std::uint32_t CycleCount = 0;
    std::size_t KeptCount = 0;
    std::array<TRelayCycle, TRelayLaw::KeptCycles> Cycles{};  // the newest, oldest first
  };
  TRelayStatus RelayStatus() const;

  // The output's mean over the last OutputMeanWindow (the run's steps so far when fewer), %.
  // Any thread.
  double OutputMean() const;
  // What a lab test's record belongs to, as the loop stands now. UI thread only.
  TLabConditions LabConditions() const;

  // Zeroes every controller-state field. UI thread, timer stopped.
  void ClearState();
  // The cycle settings at window creation: CycleRate, CycleInterval, the timer record, DeltaT.
  void SetupCycle(std::uint32_t minTimerPeriod);
  // The minimum period of our periodic timer, ms (at least 1), from the monotonic clock's
  // resolution; 0 when the platform does not answer.
  std::uint32_t GetMinTimerPeriod() const;
  // Starts or stops the periodic timer; starting a started one and stopping a stopped one do nothing.
  // Stopping waits for a step in flight. UI thread only.
  void SetTimerActive(bool Active);
  // Opens the first loop-clock window of a run. UI thread, timer stopped.
  void OpenLoopClock();

  // One control step. Timer thread only (or a test's thread while no timer runs). Allocates nothing.
  void HRTimerCallback();

  // Time in the student's hands. Every step is 10 ms of simulated time whatever the speed: at
  // speed N a tick of the timer runs N steps, so a run at ×10 is the run at ×1, only sooner.
  static constexpr std::array<int, 5> Speeds{1, 2, 5, 10, 20};
  // One of Speeds (std::invalid_argument otherwise); from the next tick. Any thread.
  void SetSpeed(int speed);
  int Speed() const { return FSpeed.load(); }
  // The next speed of Speeds below or above; the same at the ends.
  static int SlowerSpeed(int speed);
  static int FasterSpeed(int speed);
  // A paused process runs no step: the lag, the valves, the noise and every clock of the run stand.
  void SetPaused(bool paused);
  bool Paused() const { return FPaused.load(); }
  // While paused, the next tick runs one refresh's steps (StepsPerRefresh). Any thread.
  void StepOneRefresh();
  // What the timer runs each tick: Speed() steps (none while paused), then the steps asked by
  // StepOneRefresh. Timer thread only (or a test's thread while no timer runs).
  void TimerTick();
  // Steps the loop is behind its speed, by the tick source, since the run started, the speed
  // changed or the process resumed: a machine that cannot keep up makes the run slower, never
  // shorter. Any thread.
  std::uint64_t StepsBehind() const { return FStepsBehind.load(); }

  // Set while the timer is stopped.
  void SetStepSink(TStepSink sink, void* receiver);
  // Told at the end of every tick of the periodic timer (never for steps a caller runs itself).
  // Set while the timer is stopped.
  void SetTickSink(TTickSink sink, void* receiver);
  void SetTickSource(TTickSource source);
  // Null removes it. Set while the timer is stopped.
  void SetStepHook(TStepHook hook, void* context);
  // The lab's drivers: a second hook, called after the step hook in every step of a run. Null
  // removes it. Set while the timer is stopped.
  void SetLabHook(TStepHook hook, void* context);
  // Set by the lab's drivers while a test of theirs moves a valve: the snapshot says so, and the
  // evaluation leaves such stretches out. Any thread.
  void SetLabTestActive(bool active) { FLabTestActive.store(active); }
  // Takes effect only while the timer is stopped (ignored otherwise). UI thread only.
  void SetTimerDriver(TTimerDriver driver);
  TTimerDriver TimerDriver() const { return FTimerDriver; }
  // Instrumentation of the timer's wake-ups (benchmarks); null turns it off. Set while the timer is stopped.
  void SetTimerWakeHook(TPeriodicTimer::WakeHook hook, void* context);

  // Loop clock (written by the step without the lock; opened by the run start while the timer is stopped).
  std::uint32_t FTick = 0;
  std::uint32_t FFpsCount = 0;
  THRTimer HRTimer;
  std::atomic<bool> Running{false};

  double Kp = 0;                  // lock
  double Ki = 0;                  // lock
  double Kd = 0;                  // lock
  std::uint32_t TI = 0;           // lock
  std::uint32_t TD = 0;           // lock
  double SpVal = 0;               // lock
  double InVal = 0;               // lock
  double OuVal = 0;               // lock
  std::atomic<bool> Auto{false};  // written without the lock, read by the step inside its locked copy
  bool ErrToUp = false;           // lock
  std::uint32_t ErrPer = 0;       // lock
  std::uint32_t ErrPerMax = 0;    // lock
  std::atomic<std::uint32_t> UsedCycle{0};
  std::atomic<double> UsedTime{0};
  double UTime = 0;
  double ErrCurBak = 0;     // lock
  bool ActIsCharge = true;  // lock
  double DeltaT = 0.01;
  double ErrPro = 0;       // lock
  double ErrInt = 0;       // lock
  double ErrDer = 0;       // lock
  double ErrTotal = 0;     // step only
  double ErrTotalBak = 0;  // step only

  std::unique_ptr<TCapac> SetpointTh;
  std::unique_ptr<TTank> TankTh;

 private:
  static void TimerEntry(void* self);
  void UpdateLoopClock();
  // The measured level as the transmitter reports it, `delay` cycles late. Step only.
  double DelayedMeasurement(double measured, std::uint32_t delay);
  // Copies the relay's state for the UI. Step only, under the lock.
  void PublishRelay();
  // Adds the step's output to the running mean. Step only.
  void AddOutput(double u);
  // The lab conditions the step runs under. Step only.
  TLabConditions StepConditions(std::uint32_t delay, bool actIsCharge) const;

  std::uint64_t FRunSteps = 0;  // step only (zeroed while the timer is stopped)
  bool FRunOver = false;        // step only: a hook ended the run's steps
  bool FRunOverTold = false;    // tick only
  std::atomic<bool> FLabTestActive{false};
  std::atomic<int> FSpeed{1};
  std::atomic<bool> FPaused{false};
  std::atomic<std::uint32_t> FStepsOwed{0};  // asked by StepOneRefresh, run by the next tick
  std::atomic<bool> FRepace{true};           // the pace's reference starts again at the next tick
  std::uint32_t FPaceStart = 0;              // tick only: the tick source when the pace began
  std::uint64_t FPaceSteps = 0;              // tick only: steps run at this pace
  std::atomic<std::uint64_t> FStepsBehind{0};
  TStepSnapshot FLastSnapshot;  // lock

  TPidOptions FPidOptions;              // lock
  std::uint32_t FSettings = 0;          // lock: see TStepSnapshot::Settings
  TPidContributions FPidContributions;  // lock: published by the step
  TPidMemory FLawMemory;                // step only (cleared while the timer is stopped)

  // Room for the longest delay at the fastest cycle rate (255 Hz), plus the newest reading.
  static constexpr std::size_t DelayLineSize = static_cast<std::size_t>(MaxTransportDelay) * 255 + 1;
  std::array<double, DelayLineSize> FDelayLine{};  // step only (cleared while the timer is stopped)
  std::size_t FDelayHead = 0;                      // step only: slot of the newest reading
  std::size_t FDelayFilled = 0;                    // step only: readings held
  std::uint32_t FDelayCycles = 0;                  // lock

  enum class TRelayRequest { None, Start, Stop };
  TRelayRequest FRelayRequest = TRelayRequest::None;  // lock
  double FRelayD = 0, FRelayH = 0;                    // lock: settings of a start request
  TRelayEnd FRelayStopReason = TRelayEnd::None;       // lock: reason of a stop request
  TRelayEnd FRelayUnstarted = TRelayEnd::None;        // lock: why a request ended before its start
  TRelayLaw FRelay;                                   // step only
  TRelayStatus FRelayStatus;                          // lock: published by the step
  TRelayRefusal FRelayRefusal = TRelayRefusal::None;  // lock
  TLabChange FRelayChange = TLabChange::None;         // lock
  TLabConditions FRelayConditions;                    // step only: where the running test started

  // The output's last OutputMeanWindow at the fastest cycle rate (255 Hz).
  static constexpr std::size_t OutputRingSize = static_cast<std::size_t>(OutputMeanWindow) * 255;
  std::array<double, OutputRingSize> FOutputs{};  // step only (cleared while the timer is stopped)
  std::size_t FOutputNext = 0;                    // step only
  std::size_t FOutputFilled = 0;                  // step only
  double FOutputSum = 0;                          // step only
  double FOutputMean = 0;                         // lock

  mutable std::recursive_mutex FCriticalSection1;

  TPeriodicTimer FTimer;
  TStepSink FSink = nullptr;
  void* FSinkReceiver = nullptr;
  TStepHook FStepHook = nullptr;
  void* FStepHookContext = nullptr;
  TStepHook FLabHook = nullptr;
  void* FLabHookContext = nullptr;
  TTickSink FTickSink = nullptr;
  void* FTickReceiver = nullptr;
  TTickSource FTickSource = &GetTickCount;
  TTimerDriver FTimerDriver = TTimerDriver::Threaded;
};

}  // namespace vasorel
