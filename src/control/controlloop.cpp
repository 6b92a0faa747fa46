#include "control/controlloop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>

#include "control/stopwatch.h"
#include "model/globals.h"
#include "model/plant.h"

namespace vasorel {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr double TrendBand = 0.1;
constexpr std::uint32_t LoopClockWindowMs = 1000;

// The feedforward of V3 and V4 from the flows the tank reports this step. Calls into the tank:
// never under the state lock.
TFeedforward MeasuredFeedforward(const TTank& tank, bool chargeDriven) {
  const TTank::TState state = tank.State();
  const double inletCapacity = tank.MaxFlow();
  TFlowBalance flows;
  flows.ChargeDriven = chargeDriven;
  flows.InletCapacity = inletCapacity;
  flows.OutletCapacity = tank.IsGravityDischarge() ? tank.AvailGravityFlow() : inletCapacity;
  flows.OtherFlow = chargeDriven ? state.Flows[1] : state.Flows[0];
  flows.DisturbIn = state.Flows[2];
  flows.DisturbOut = state.Flows[3];
  return BalanceFeedforward(flows);
}

}  // namespace

double RefreshPeriod() { return static_cast<double>(StepsPerRefresh) / CycleRate; }

std::uint32_t GetTickCount() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());  // wraps every 49.7 days
}

double ConfigureCycle(std::uint32_t minTimerPeriod, THRTimer& timer) {
  CycleRate = 100;
  CycleInterval = static_cast<std::uint8_t>(RoundHalfEven(1.0 / CycleRate * 1000));
  timer.IsStarted.store(false);
  timer.ID = 0;
  timer.Resolution = minTimerPeriod;
  // A timer that cannot tick every 10 ms slows the loop to its own minimum period.
  if (timer.Resolution > CycleInterval) {
    CycleInterval = static_cast<std::uint8_t>(timer.Resolution & 0xFF);
    CycleRate = static_cast<std::uint8_t>(RoundHalfEven(1000.0 / CycleInterval));
  }
  timer.Interval = CycleInterval;
  return 1.0 / CycleRate;
}

TControlLoop::TControlLoop() = default;

TControlLoop::~TControlLoop() {
  SetTimerActive(false);
  // Also joins a timer thread that was told to stop from inside a step.
  FTimer.Stop();
}

TControlLoop::TDisplayState TControlLoop::PublishActuator(bool actIsCharge) {
  Guard guard(FCriticalSection1);
  ActIsCharge = actIsCharge;
  return {SpVal, InVal, OuVal, ErrPerMax};
}

void TControlLoop::ApplyTuning(double kp, double ki, double kd, std::uint32_t ti, std::uint32_t td) {
  Guard guard(FCriticalSection1);
  Kp = kp;
  Ki = ki;
  Kd = kd;
  TI = ti;
  TD = td;
  ErrCurBak = 0;
  ++FSettings;
}

void TControlLoop::ApplyTuningBumpless(double kp, double ki, double kd, std::uint32_t ti, std::uint32_t td) {
  Guard guard(FCriticalSection1);
  if (ki != 0) ErrInt = Ki != 0 ? ErrInt * Ki / ki : 0;
  Kp = kp;
  Ki = ki;
  Kd = kd;
  TI = ti;
  TD = td;
  ++FSettings;
}

TAppliedTuning TControlLoop::AppliedTuning() const {
  Guard guard(FCriticalSection1);
  return {Kp, Ki, Kd, TI, TD};
}

TTuning TControlLoop::Tuning() const {
  Guard guard(FCriticalSection1);
  return {Kp, TI, TD};
}

void TControlLoop::ResetPid() {
  Guard guard(FCriticalSection1);
  ErrPro = 0;
  ErrInt = 0;
  ErrDer = 0;
  ErrToUp = false;
  ErrPer = 0;
  ErrPerMax = 0;
  ErrCurBak = 0;
}

void TControlLoop::SetTransportDelay(double seconds) {
  const double cycles = std::clamp(seconds, 0.0, MaxTransportDelay) * CycleRate;
  Guard guard(FCriticalSection1);
  const auto delay = static_cast<std::uint32_t>(RoundHalfEven(cycles));
  if (delay != FDelayCycles) ++FSettings;
  FDelayCycles = delay;
}

void TControlLoop::NoteSettingsChange() {
  Guard guard(FCriticalSection1);
  ++FSettings;
}

std::uint32_t TControlLoop::SettingsChanges() const {
  Guard guard(FCriticalSection1);
  return FSettings;
}

double TControlLoop::TransportDelay() const {
  Guard guard(FCriticalSection1);
  return static_cast<double>(FDelayCycles) / CycleRate;
}

void TControlLoop::ClearDelayLine() {
  FDelayHead = 0;
  FDelayFilled = 0;
}

void TControlLoop::BeginRun() {
  ClearDelayLine();
  FRunSteps = 0;
  FRunOver = false;
  FRunOverTold = false;
  FLawMemory = {};
  FStepsOwed.store(0);
  FStepsBehind.store(0);
  FRepace.store(true);
  FOutputNext = 0;
  FOutputFilled = 0;
  FOutputSum = 0;
}

double TControlLoop::OutputMean() const {
  Guard guard(FCriticalSection1);
  return FOutputMean;
}

TLabConditions TControlLoop::LabConditions() const {
  TLabConditions conditions;
  {
    Guard guard(FCriticalSection1);
    conditions.DelayCycles = FDelayCycles;
    conditions.ChargeDriven = ActIsCharge;
  }
  conditions.Automatic = Auto.load();
  if (TankTh) conditions.Plant = ReadPlant(*TankTh);
  return conditions;
}

TLabConditions TControlLoop::StepConditions(std::uint32_t delay, bool actIsCharge) const {
  return {delay, actIsCharge, true, ReadPlant(*TankTh)};
}

void TControlLoop::AddOutput(double u) {
  const auto window = static_cast<std::size_t>(
      std::clamp<std::int64_t>(RoundHalfEven(OutputMeanWindow * CycleRate), 1, OutputRingSize));
  if (FOutputNext >= window) FOutputNext = 0;  // the cycle rate changed
  FOutputFilled = std::min(FOutputFilled, window);
  if (FOutputFilled == window) {
    FOutputSum -= FOutputs[FOutputNext];
  } else {
    ++FOutputFilled;
  }
  FOutputs[FOutputNext] = u;
  FOutputSum += u;
  FOutputNext = (FOutputNext + 1) % window;
  // Summed afresh once a window, so rounding never piles up over a long run.
  if (FOutputNext == 0) {
    FOutputSum = 0;
    for (std::size_t k = 0; k < FOutputFilled; ++k) FOutputSum += FOutputs[k];
  }
}

void TControlLoop::SetPidOptions(const TPidOptions& options) {
  const std::string error = PidOptionsError(options);
  if (!error.empty()) throw std::invalid_argument(error);
  Guard guard(FCriticalSection1);
  if (options != FPidOptions) ++FSettings;
  FPidOptions = options;
}

TPidOptions TControlLoop::PidOptions() const {
  Guard guard(FCriticalSection1);
  return FPidOptions;
}

TPidContributions TControlLoop::PidContributions() const {
  Guard guard(FCriticalSection1);
  return FPidContributions;
}

TStepSnapshot TControlLoop::LastSnapshot() const {
  Guard guard(FCriticalSection1);
  return FLastSnapshot;
}

void TControlLoop::StartRelay(double d, double h) {
  Guard guard(FCriticalSection1);
  FRelayRequest = TRelayRequest::Start;
  FRelayD = d;
  FRelayH = h;
  FRelayUnstarted = TRelayEnd::None;
  FRelayRefusal = TRelayRefusal::None;
  FRelayChange = TLabChange::None;
  FRelayStatus.Pending = true;
  FRelayStatus.End = TRelayEnd::None;
}

void TControlLoop::StopRelay(TRelayEnd reason) {
  Guard guard(FCriticalSection1);
  if (FRelayStatus.Pending) {
    // Never started: nothing to resume from.
    FRelayRequest = TRelayRequest::None;
    FRelayUnstarted = reason;
    FRelayStatus.Pending = false;
    FRelayStatus.End = reason;
    return;
  }
  FRelayRequest = TRelayRequest::Stop;
  FRelayStopReason = reason;
}

void TControlLoop::AbandonRelay(TRelayEnd reason) {
  FRelay.End(reason);
  Guard guard(FCriticalSection1);
  if (FRelayRequest == TRelayRequest::Start) FRelayUnstarted = reason;
  FRelayRequest = TRelayRequest::None;
  PublishRelay();
}

TControlLoop::TRelayStatus TControlLoop::RelayStatus() const {
  Guard guard(FCriticalSection1);
  return FRelayStatus;
}

void TControlLoop::ClearOutputs() {
  Guard guard(FCriticalSection1);
  SpVal = 0;
  InVal = 0;
  OuVal = 0;
  FPidContributions = {};
}

void TControlLoop::ClearState() {
  Guard guard(FCriticalSection1);
  Kp = 0;
  Ki = 0;
  Kd = 0;
  TI = 0;
  TD = 0;
  SpVal = 0;
  InVal = 0;
  OuVal = 0;
  Auto.store(false);
  ErrToUp = false;
  ErrPer = 0;
  ErrPerMax = 0;
  UsedCycle.store(0);
  UsedTime.store(0);
  UTime = 0;
  ErrCurBak = 0;
  ErrPro = 0;
  ErrInt = 0;
  ErrDer = 0;
  ErrTotal = 0;
  ErrTotalBak = 0;
  FPidContributions = {};
  FLawMemory = {};
}

void TControlLoop::SetupCycle(std::uint32_t minTimerPeriod) {
  DeltaT = ConfigureCycle(minTimerPeriod, HRTimer);
  PerfInit();
}

std::uint32_t TControlLoop::GetMinTimerPeriod() const {
  // Our timer sleeps on the monotonic clock, so its resolution is the shortest period it can keep.
  timespec resolution{};
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return 0;
  const double ms = static_cast<double>(resolution.tv_sec) * 1000 + static_cast<double>(resolution.tv_nsec) / 1e6;
  return static_cast<std::uint32_t>(std::max(1.0, std::ceil(ms)));
}

void TControlLoop::SetTimerActive(bool Active) {
  if (Active) {
    if (HRTimer.IsStarted.load()) return;
    // A failed start is not reported: ID 0 is kept, the run looks active and no step runs.
    HRTimer.ID = FTimerDriver == TTimerDriver::Manual ? ManualTimerID
                                                      : FTimer.Start(HRTimer.Interval, &TControlLoop::TimerEntry, this);
    HRTimer.IsStarted.store(true);
    return;
  }
  if (!HRTimer.IsStarted.load()) return;
  if (HRTimer.ID != 0) {
    FTimer.Stop();  // joins: a step in flight ends before this returns; no thread runs when manual
    HRTimer.ID = 0;
  }
  HRTimer.IsStarted.store(false);
}

void TControlLoop::OpenLoopClock() {
  FFpsCount = 0;
  FTick = FTickSource();
  UTime = 0;
  UsedCycle.store(0);
  UsedTime.store(0);
}

void TControlLoop::SetStepSink(TStepSink sink, void* receiver) {
  FSink = sink;
  FSinkReceiver = receiver;
}

void TControlLoop::SetStepHook(TStepHook hook, void* context) {
  FStepHook = hook;
  FStepHookContext = context;
}

void TControlLoop::SetTickSink(TTickSink sink, void* receiver) {
  FTickSink = sink;
  FTickReceiver = receiver;
}

void TControlLoop::SetLabHook(TStepHook hook, void* context) {
  FLabHook = hook;
  FLabHookContext = context;
}

void TControlLoop::SetTickSource(TTickSource source) { FTickSource = source != nullptr ? source : &GetTickCount; }

void TControlLoop::SetTimerDriver(TTimerDriver driver) {
  if (!HRTimer.IsStarted.load()) FTimerDriver = driver;
}

void TControlLoop::SetTimerWakeHook(TPeriodicTimer::WakeHook hook, void* context) { FTimer.SetWakeHook(hook, context); }

void TControlLoop::TimerEntry(void* self) { static_cast<TControlLoop*>(self)->TimerTick(); }

void TControlLoop::SetSpeed(int speed) {
  if (std::find(Speeds.begin(), Speeds.end(), speed) == Speeds.end()) {
    throw std::invalid_argument("speed " + std::to_string(speed) + " is not one of 1, 2, 5, 10, 20");
  }
  if (FSpeed.exchange(speed) != speed) FRepace.store(true);
}

int TControlLoop::SlowerSpeed(int speed) {
  const auto next = std::find_if(Speeds.rbegin(), Speeds.rend(), [speed](int s) { return s < speed; });
  return next != Speeds.rend() ? *next : Speeds.front();
}

int TControlLoop::FasterSpeed(int speed) {
  const auto next = std::find_if(Speeds.begin(), Speeds.end(), [speed](int s) { return s > speed; });
  return next != Speeds.end() ? *next : Speeds.back();
}

void TControlLoop::SetPaused(bool paused) {
  if (FPaused.exchange(paused) != paused && !paused) FRepace.store(true);
  if (!paused) FStepsOwed.store(0);
}

void TControlLoop::StepOneRefresh() {
  if (FPaused.load()) FStepsOwed.fetch_add(StepsPerRefresh);
}

void TControlLoop::TimerTick() {
  const bool paused = FPaused.load();
  const int speed = FSpeed.load();
  const std::uint32_t owed = FStepsOwed.exchange(0);
  const std::uint32_t steps = (paused ? 0 : static_cast<std::uint32_t>(speed)) + owed;
  for (std::uint32_t i = 0; i < steps; ++i) HRTimerCallback();
  if (FTickSink != nullptr) {
    TTickEnd tick{steps, owed > 0, FRunOver && !FRunOverTold};
    if (tick.RunOver) FRunOverTold = true;
    FTickSink(FTickReceiver, tick);
  }
  if (paused || !Running.load()) return;

  // The pace: the steps this speed asks for by now, against those run. A tick the timer had to
  // skip is a tick's steps behind; they are counted, not run in a burst.
  const std::uint32_t now = FTickSource();
  if (FRepace.exchange(false)) {
    FPaceStart = now;
    FPaceSteps = 0;
  }
  FPaceSteps += static_cast<std::uint64_t>(speed);
  const std::uint64_t due =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(now - FPaceStart) / CycleInterval) + 1) * speed;
  FStepsBehind.store(due > FPaceSteps ? due - FPaceSteps : 0);
}

void TControlLoop::HRTimerCallback() {
  if (!Running.load() || !HRTimer.IsStarted.load()) return;
  TCapac* const setpoint = SetpointTh.get();
  TTank* const tank = TankTh.get();
  if (setpoint == nullptr || tank == nullptr) return;
  // Moves planned for this step are made before the plant advances, so the step's snapshot shows them.
  if (FStepHook != nullptr && !FStepHook(FStepHookContext, *this, FRunSteps + 1)) {
    FRunOver = true;
    return;
  }
  if (FLabHook != nullptr && !FLabHook(FLabHookContext, *this, FRunSteps + 1)) {
    FRunOver = true;
    return;
  }

  PerfStart();
  setpoint->Update();
  tank->Update();

  double kp, ki, kd, errInt, errDer, errCurBak, lastOutput, relayD, relayH;
  TPidOptions pidOptions;
  bool autoMode, errToUp, actIsCharge;
  std::uint32_t errPer, errPerMax, delay, settings, ti, td;
  TRelayRequest relayRequest;
  TRelayEnd relayStopReason;
  {
    Guard guard(FCriticalSection1);
    kp = Kp;
    ki = Ki;
    kd = Kd;
    ti = TI;
    td = TD;
    settings = FSettings;
    errInt = ErrInt;
    errDer = ErrDer;
    pidOptions = FPidOptions;
    autoMode = Auto.load();
    errToUp = ErrToUp;
    errPer = ErrPer;
    errPerMax = ErrPerMax;
    errCurBak = ErrCurBak;
    actIsCharge = ActIsCharge;
    lastOutput = OuVal;
    delay = FDelayCycles;
    relayRequest = FRelayRequest;
    relayD = FRelayD;
    relayH = FRelayH;
    relayStopReason = FRelayStopReason;
    FRelayRequest = TRelayRequest::None;
  }

  TRelayRefusal relayRefusal = TRelayRefusal::None;
  TLabChange relayChange = TLabChange::None;
  std::int32_t trend = TrendSteady;
  double p = 0;
  double i = 0;
  double d = 0;
  double u = 0;
  TPidContributions contributions;
  const double sp = setpoint->Level();
  const double pv = DelayedMeasurement(tank->PercMeasLoad(), delay);

  if (autoMode) {
    const double e = sp - pv;
    // The relay test: it swings around the output's recent mean (the instantaneous output carries
    // the noise), and when it ends the PID's memory is set so that this very step gives u0 again
    // and the next ones carry on from it (no bump).
    if (relayRequest == TRelayRequest::Start) {
      const double u0 = FOutputFilled > 0 ? FOutputSum / static_cast<double>(FOutputFilled) : lastOutput;
      relayRefusal = CheckRelayStart(relayD, u0, lastOutput);
      if (relayRefusal == TRelayRefusal::None) {
        FRelay.Start(u0, RelaySwing(relayD, u0), relayH, actIsCharge ? 1 : -1, e);
        FRelayConditions = StepConditions(delay, actIsCharge);
      }
    }
    const bool relayWasActive = FRelay.Active();
    if (relayRequest == TRelayRequest::Stop) FRelay.End(relayStopReason);
    if (FRelay.Active()) {
      // A record that spans two processes belongs to neither.
      relayChange = CompareConditions(FRelayConditions, StepConditions(delay, actIsCharge));
      if (relayChange != TLabChange::None) {
        FRelay.End(TRelayEnd::Operator);
        FRelay.Discard();
      }
    }
    if (FRelay.Active()) u = FRelay.Step(e, pv, tank->PercLoad(), DeltaT);
    const bool resume = relayWasActive && !FRelay.Active();
    if (FRelay.Active()) {
      p = e;
      i = errInt;
      errCurBak = e;
      ErrTotal = u;
    } else {
      if (resume) {
        // A new driven valve takes over from where it stands.
        const double opening =
            relayChange == TLabChange::DrivenValve ? (actIsCharge ? tank->Charge() : tank->Discharge()) : FRelay.U0();
        const double target = actIsCharge ? opening : -opening;
        // The derivative's memory set to the error's recent slope, and the integral taking up the
        // derivative term too, so the step after this one does not jump either.
        const double slope = LimitContribution(FRelay.ErrorSlope(DeltaT), kd);
        const double integral = ki != 0 ? (target - kp * e - kd * slope) / ki : 0;
        errInt = integral - e * DeltaT;
        errCurBak = e - slope * DeltaT;
      }
      TPidInput input{sp, pv, kp, ki, kd, DeltaT, actIsCharge};
      if (pidOptions.Feedforward) {
        const TFeedforward feedforward = MeasuredFeedforward(*tank, actIsCharge);
        input.Feedforward = feedforward.Change;
        input.FeedforwardOutOfRange = !feedforward.InRange;
      }
      FLawMemory.ErrInt = errInt;
      FLawMemory.ErrCurBak = errCurBak;
      FLawMemory.ErrDer = errDer;
      const TPidResult law = PidLawStep(pidOptions, input, FLawMemory);
      p = law.P;
      i = FLawMemory.ErrInt;
      d = FLawMemory.ErrDer;
      errCurBak = FLawMemory.ErrCurBak;
      ErrTotal = law.ErrTotal;
      u = law.Output;
      contributions = law.Contributions;
    }
    if (FRelay.Active()) FLawMemory.Hold(pv);

    // The period runs from one upward crossing of the error to the next, in whole cycle intervals.
    errPer += CycleInterval;
    if (e > PeriodBand && !errToUp) {
      errToUp = true;
      errPerMax = errPer;
      errPer = 0;
    } else if (e < -PeriodBand && errToUp) {
      errToUp = false;
    }

    if (ErrTotal > ErrTotalBak + TrendBand) {
      trend = TrendRising;
    } else if (ErrTotal < ErrTotalBak - TrendBand) {
      trend = TrendFalling;
    }
    ErrTotalBak = ErrTotal;

    if (actIsCharge) {
      tank->SetCharge(u);
    } else {
      tank->SetDischarge(u);
    }
  } else {
    // The operator drives the valve; the controller forgets its integral and previous error, and
    // a relay test cannot go on.
    FRelay.End(TRelayEnd::Manual);
    errCurBak = 0;
    FLawMemory.Forget();
    u = actIsCharge ? tank->Charge() : tank->Discharge();
  }

  AddOutput(u);
  TStepMessage message;
  message.TrendCode = trend;
  TStepSnapshot& snapshot = message.Snapshot;
  snapshot.Step = ++FRunSteps;
  snapshot.SpVal = sp;
  snapshot.SpRequest = setpoint->Request();
  snapshot.InVal = pv;
  snapshot.OuVal = u;
  snapshot.ErrPerMax = errPerMax;
  snapshot.Automatic = autoMode;
  snapshot.ChargeDriven = actIsCharge;
  snapshot.GravityDischarge = tank->IsGravityDischarge();
  snapshot.Tank = tank->State();
  contributions.Output = u;
  snapshot.Pid = contributions;
  snapshot.LabTest = FRelay.Active() || FLabTestActive.load();
  snapshot.Tuning = {kp, ki, kd, ti, td};
  snapshot.Options = pidOptions;
  snapshot.Settings = settings;

  {
    Guard guard(FCriticalSection1);
    FLastSnapshot = snapshot;
    SpVal = sp;
    InVal = pv;
    OuVal = u;
    ErrPro = p;
    ErrInt = i;
    ErrDer = d;
    ErrToUp = errToUp;
    ErrPer = errPer;
    ErrPerMax = errPerMax;
    ErrCurBak = errCurBak;
    FPidContributions = contributions;
    // A relay test cannot start in manual mode.
    if (relayRequest == TRelayRequest::Start && !autoMode) FRelayUnstarted = TRelayEnd::Manual;
    if (relayRefusal != TRelayRefusal::None) {
      FRelayUnstarted = TRelayEnd::Operator;
      FRelayRefusal = relayRefusal;
    }
    if (relayChange != TLabChange::None) FRelayChange = relayChange;
    FOutputMean = FOutputFilled > 0 ? FOutputSum / static_cast<double>(FOutputFilled) : 0;
    PublishRelay();
  }

  PerfStop();
  UpdateLoopClock();
  if (FSink != nullptr) FSink(FSinkReceiver, message);
}

double TControlLoop::DelayedMeasurement(double measured, std::uint32_t delay) {
  FDelayHead = (FDelayHead + 1) % DelayLineSize;
  FDelayLine[FDelayHead] = measured;
  if (FDelayFilled < DelayLineSize) ++FDelayFilled;
  // Before the line holds `delay` readings, the oldest stands in: the transmitter had been
  // reporting the run's first reading.
  const std::size_t back = std::min<std::size_t>(delay, FDelayFilled - 1);
  return FDelayLine[(FDelayHead + DelayLineSize - back) % DelayLineSize];
}

void TControlLoop::PublishRelay() {
  TRelayStatus& status = FRelayStatus;
  status.Active = FRelay.Active();
  status.Pending = FRelayRequest == TRelayRequest::Start;
  status.End = FRelayUnstarted != TRelayEnd::None ? FRelayUnstarted : FRelay.EndReason();
  status.U0 = FRelay.U0();
  status.D = FRelay.D();
  status.H = FRelay.H();
  status.Elapsed = FRelay.Elapsed();
  status.CycleCount = FRelay.CycleCount();
  status.Cycles = FRelay.NewestCycles(status.KeptCount);
  status.RequestedD = FRelayD;
  status.Refusal = FRelayRefusal;
  status.Change = FRelayChange;
}

void TControlLoop::UpdateLoopClock() {
  const std::uint32_t now = FTickSource();
  if (static_cast<std::uint32_t>(now - FTick) < LoopClockWindowMs) {
    ++FFpsCount;
    UTime += PerfElapsedMs;
    return;
  }
  FTick = FTickSource();
  const std::uint32_t n = FFpsCount;
  FFpsCount = 1;
  UsedCycle.store(n);
  // n is 0 only when the first step of a run comes a second or more after the start: no step was
  // timed in that window, so the mean loop time reads 0 rather than a division by zero.
  UsedTime.store(n != 0 ? UTime / n : 0.0);
  UTime = 0;
}

}  // namespace vasorel
