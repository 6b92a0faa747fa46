#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "model/valve.h"

namespace vasorel {

// The supply pressure of the inlet line, % of its nominal value. V1's flow is its opening's flow
// (after the characteristic) scaled by √(p / 100): a drop in pressure cuts the inflow at the same
// opening, as a line fed by a pump whose header pressure sags.
inline constexpr double NominalSupplyPressure = 100;
inline constexpr double MaxSupplyPressure = 150;
// √(p / 100) for p limited to 0..MaxSupplyPressure; exactly 1 at the nominal pressure.
double SupplyFlowFactor(double pressure);

// The simulated plant: an open cylindrical tank with inlet V1, outlet V2, disturbance inlet V3,
// disturbance outlet V4 and a noisy level transmitter. Levels and openings in percent. Each valve
// is a TValve (stroke ramp, backlash, stiction, characteristic): its opening is the stem's position,
// its flow follows the characteristic; with ideal settings (the default) the stem is the ramp's
// opening and the flow the stem, bit for bit.
// Update() runs on the timer thread; everything else on the UI thread, except the control
// step's reads of PercMeasLoad and Charge/Discharge and its writes of Charge/Discharge, the valves'
// settings, the outlet's cap and the leak (any thread, from the next Update).
class TTank {
 public:
  TTank();
  virtual ~TTank();
  TTank(const TTank&) = delete;
  TTank& operator=(const TTank&) = delete;

  // Advances the plant by one cycle. Timer thread only.
  void Update();
  void SetZeroLoad();
  void CalculateConstants();
  // A run that starts from a given state: the level (and its measurement, without noise) at once,
  // as a percentage limited to 0..100. UI thread, timer stopped.
  void SetPercLoad(double level);
  // Each valve's opening and demand at once, in the order V1, V2, V3, V4, so nothing moves at the
  // start. UI thread, timer stopped.
  void SetOpenings(const std::array<double, 4>& openings);

  double Volume() const;
  void SetVolume(double value);
  double Radius() const;
  void SetRadius(double value);
  double MaxFlow() const;
  void SetMaxFlow(double value);
  bool IsGravityDischarge() const { return FIsGravityDischarge.load(std::memory_order_relaxed); }
  void SetIsGravityDischarge(bool value) { FIsGravityDischarge.store(value, std::memory_order_relaxed); }
  // Read without the lock, by the plant panel right after its own CalculateConstants. UI thread only.
  double GetMaxHeight() const { return FMaxTankHei; }
  double GetMaxPipeArea() const { return FMaxPipeArea; }
  double AvailGravityFlow() const;

  double V1Speed() const;
  void SetV1Speed(double seconds);
  double V2Speed() const;
  void SetV2Speed(double seconds);
  double V34Speed() const;
  void SetV34Speed(double seconds);

  // Present flows for display, with the cut-offs at a full and an empty tank.
  double CurChargeFlow() const;
  double CurDistChargeFlow() const;
  double CurDischargeFlow() const;
  double CurDistDischargeFlow() const;

  double PercLoad() const;
  double PercMeasLoad() const;
  double RealLoadVolume() const;
  double RealLoadHeight() const;

  // Reading a valve gives its actual opening; writing sets its demand.
  double Charge() const;
  void SetCharge(double demand);
  double Discharge() const;
  void SetDischarge(double demand);
  double DisturbCharge() const;
  void SetDisturbCharge(double demand);
  double DisturbDischarge() const;
  void SetDisturbDischarge(double demand);
  double DisturbNoise() const;
  void SetDisturbNoise(double value);

  // What makes valve `valve` (0 V1 .. 3 V4) real; settings ValveSettingsError accepts. The stem
  // stays where it is; the new bands act from the next Update.
  void SetValveSettings(std::size_t valve, const TValveSettings& settings);
  TValveSettings ValveSettings(std::size_t valve) const;
  // V2's flow at most `cap` % of its full flow (a blocked outlet); NoFlowCap: none.
  void SetOutletCap(double cap);
  // A leak of `percent` % of MaxFlow out of the tank, none from an empty one.
  void SetLeakFlow(double percent);
  // The inlet line's supply pressure, % of nominal, limited to 0..MaxSupplyPressure (NaN ignored);
  // V1's flow follows it from the next Update. Any thread.
  void SetSupplyPressure(double pressure);
  double SupplyPressure() const;

  // Everything a display refresh shows of the tank, read under one lock so the values belong
  // together. Valves in the order V1, V2, V3, V4.
  struct TState {
    double PercLoad = 0;
    double PercMeasLoad = 0;
    double RealLoadVolume = 0;         // m³
    double RealLoadHeight = 0;         // m
    std::array<double, 4> Openings{};  // the stems' positions: what the valves really do
    std::array<double, 4> Demands{};
    std::array<double, 4> Flows{};  // m³/s, as CurChargeFlow, CurDischargeFlow, CurDistChargeFlow, CurDistDischargeFlow
    double Noise = 0;
    std::array<TValveSettings, 4> Valves{};         // the settings the valves moved with
    std::array<bool, 4> Stuck{};                    // held by stiction in the last Update
    double LeakFlow = 0;                            // m³/s out through a leak
    double SupplyPressure = NominalSupplyPressure;  // the inlet line's, % of nominal
  };
  TState State() const;

 private:
  using Guard = std::lock_guard<std::recursive_mutex>;

  double AvailGravityFlowLocked() const;
  // A flow fraction in % as m³/s through an outlet or an inlet.
  double DischargeFlowLocked(double fraction) const;
  // An inlet's flow, none into a full tank.
  double InflowLocked(double fraction) const;
  double LeakFlowLocked() const;
  double Read(const double& field) const;
  void Write(double& field, double value);

  mutable std::recursive_mutex FCriticalSection1;
  double FVolume = 1;
  double FRadius = 1;
  double FMaxFlow = 0.1;
  std::atomic<bool> FIsGravityDischarge{true};
  double FMaxTankHei = 0;
  double FMaxPipeArea = 0;
  double FChargeSpeed = 0;
  double FV1Speed = 1;
  double FDischargeSpeed = 0;
  double FV2Speed = 1;
  double FDisturbSpeed = 0;
  double FV34Speed = 1;
  double FRealLoad = 0;
  double FPercLoad = 0;
  double FRealMeasLoad = 0;
  double FPercMeasLoad = 0;
  double FCharge = 0;
  double DCharge = 0;
  double FDischarge = 0;
  double DDischarge = 0;
  double FDisturbCharge = 0;
  double DDisturbCharge = 0;
  double FDisturbDischarge = 0;
  double DDisturbDischarge = 0;
  double FDisturbNoise = 0;
  std::array<TValveSettings, 4> FValveSettings{};
  std::uint32_t FValveRevision = 0;  // of FValveSettings
  std::uint32_t FValvesApplied = 0;  // the revision Update gave the valves
  std::array<double, 4> FFlows{};    // each valve's flow fraction, %
  std::array<bool, 4> FStuck{};
  double FOutletCap = NoFlowCap;
  double FLeak = 0;  // % of MaxFlow
  double FSupplyPressure = NominalSupplyPressure;
  double FSupplyFactor = 1;  // SupplyFlowFactor(FSupplyPressure)
  // The valves' own memory (ramp, play, stiction): Update's alone, reset by SetOpenings.
  std::array<TValve, 4> FValves{TValve(TRampKind::DeadBand), TValve(TRampKind::DeadBand), TValve(TRampKind::Exact),
                                TValve(TRampKind::Exact)};
};

}  // namespace vasorel
