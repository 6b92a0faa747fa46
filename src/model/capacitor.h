#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vasorel {

// First-order lag through which the operator's setpoint reaches the controller.
// Update() runs on the timer thread; the setpoint slider writes Level on the UI thread.
class TCapac {
 public:
  TCapac();
  virtual ~TCapac();
  TCapac(const TCapac&) = delete;
  TCapac& operator=(const TCapac&) = delete;

  // Reading gives the lagged level; writing sets the request.
  double Level() const;
  void SetLevel(double request);
  // The level asked for, which the lagged level approaches.
  double Request() const;
  // Request and lagged level both at `level`: a run that starts with the setpoint reached.
  // UI thread, timer stopped.
  void SetSettled(double level);
  double Noise() const;
  void SetNoise(double value);
  double K() const;
  void SetK(double value);
  void SetAutoDischarge(bool value) { FAutoDisch.store(value, std::memory_order_relaxed); }

  // Advances the lag by one cycle. Timer thread only.
  void Update();
  // The time constant in ms, estimated by simulating the move rule from 0 towards 100.
  std::uint32_t MeasureThau() const;

 private:
  using Guard = std::lock_guard<std::recursive_mutex>;

  mutable std::recursive_mutex FCriticalSection1;
  double FReqLevel = 0;
  double FActLevel = 0;
  double FNoiseLevel = 0;
  double FKprop = 0.01;
  std::atomic<bool> FAutoDisch{false};
};

}  // namespace vasorel
