#include "model/capacitor.h"

#include "model/globals.h"

namespace vasorel {

namespace {

constexpr double AutoDischargeStep = 0.005;  // % per cycle when the lag drains itself
constexpr double ThauLevel = 86.5;           // about 1 - e^-2: two time constants
constexpr double ThauStepMs = 10.0 / 2;      // a fixed 10 ms cycle, halved for one time constant

// One move of the lag: a rise never passes the request, a fall stops at 0.
double Move(double lagged, double request, double k) {
  const double delta = (request - lagged) * k;
  if (delta > Epsilon) {
    const double t = lagged + delta;
    return request > t ? t : request;
  }
  if (delta < -Epsilon) {
    const double t = lagged + delta;
    return t > Epsilon ? t : 0;
  }
  return lagged;
}

}  // namespace

TCapac::TCapac() = default;
TCapac::~TCapac() = default;

double TCapac::Level() const {
  Guard guard(FCriticalSection1);
  return FActLevel;
}

double TCapac::Request() const {
  Guard guard(FCriticalSection1);
  return FReqLevel;
}

void TCapac::SetLevel(double request) {
  Guard guard(FCriticalSection1);
  FReqLevel = request;
}

void TCapac::SetSettled(double level) {
  Guard guard(FCriticalSection1);
  FReqLevel = level;
  FActLevel = level;
}

double TCapac::Noise() const {
  Guard guard(FCriticalSection1);
  return FNoiseLevel;
}

void TCapac::SetNoise(double value) {
  Guard guard(FCriticalSection1);
  FNoiseLevel = value;
}

double TCapac::K() const {
  Guard guard(FCriticalSection1);
  return FKprop;
}

void TCapac::SetK(double value) {
  Guard guard(FCriticalSection1);
  FKprop = value;
}

void TCapac::Update() {
  double lagged, request, noise, k;
  bool autoDischarge;
  {
    Guard guard(FCriticalSection1);
    lagged = FActLevel;
    request = FReqLevel;
    noise = FNoiseLevel;
    k = FKprop;
    autoDischarge = FAutoDisch.load(std::memory_order_relaxed);
  }

  lagged += (Random() - 0.5) * noise / CycleRate;
  if (!(lagged <= 100)) {
    lagged = 100;  // NaN lands here too
  } else if (lagged < 0) {
    lagged = 0;
  }
  lagged = Move(lagged, request, k);
  if (autoDischarge) lagged -= AutoDischargeStep;

  Guard guard(FCriticalSection1);
  FActLevel = lagged;
  // The request is written back only here, so a slider write made meanwhile is never lost.
  if (autoDischarge) FReqLevel -= AutoDischargeStep;
}

std::uint32_t TCapac::MeasureThau() const {
  double k;
  {
    Guard guard(FCriticalSection1);
    k = FKprop;
  }
  std::uint32_t steps = 0;
  double lagged = 0;
  while (lagged <= ThauLevel) {
    const double next = Move(lagged, 100, k);
    // A factor at or below Epsilon / 13.5 (zero, negative, NaN) stalls short of 86.5 %: no time constant.
    if (!(next > lagged)) return 0;
    lagged = next;
    ++steps;
  }
  return static_cast<std::uint32_t>(steps * ThauStepMs);
}

}  // namespace vasorel
