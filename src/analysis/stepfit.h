#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace vasorel {

// The step test of the tuning lab, in manual mode: wait until the level is steady, move the
// driven valve by StepTestSize (down instead when above StepTestHighOpening), record the measured
// level at each display refresh for StepTestDuration or until it leaves the level band.
inline constexpr double StepTestSize = 10;         // % of valve
inline constexpr double StepTestHighOpening = 90;  // %
inline constexpr double StepTestDuration = 60;     // s
inline constexpr double StepTestLowLevel = 5;      // %
inline constexpr double StepTestHighLevel = 95;    // %
// The step test on the flow loop (V1 moved, FT's reading recorded) records for this long, s: the
// flow settles within a second.
inline constexpr double FlowStepTestDuration = 10;
inline constexpr double SteadyWindow = 5;  // s
inline constexpr double SteadyBand = 0.2;  // ± %, the detector's default band
// The step test waits until the level moved less than SteadyMove points over SteadyWindow, or
// SteadyNoiseFactor times the noise's spread when that is larger.
inline constexpr double SteadyMove = 0.05;
inline constexpr double SteadyNoiseFactor = 3;
// A record whose level moved less than MinResponse points from its start, or ResponseNoiseFactor
// times the noise's spread when that is larger, shows no response to fit.
inline constexpr double MinResponse = 1;
inline constexpr double ResponseNoiseFactor = 5;
// A fitted time constant under this is a jump of the record, not a process, s.
inline constexpr double MinFitTau = 0.1;

// The measured level's noise spread (peak to peak, %) for the tank's noise setting N in a loop of
// `cycleRate` steps a second: the transmitter adds ±N / (2 · cycleRate) %.
double NoiseSpread(double noiseAmplitude, double cycleRate);
// What the steady level may move over SteadyWindow with this noise spread: the detector's spread.
double SteadyAllowance(double noiseSpread);
// The least move of the level that makes a record worth fitting, with this noise spread.
double MinStepResponse(double noiseSpread);

// The signed move of the valve for a step test from `opening` (%).
double StepTestMove(double opening);

// Says when the last SteadyWindow of level samples lay within a ±SteadyBand band, that is when
// their spread (largest minus smallest) is at most twice the band. Fed one sample per refresh.
class TSteadyDetector {
 public:
  // sampleInterval: s between samples (the display refresh). Throws std::invalid_argument for an
  // interval, window or band that is not a positive number, or a window shorter than one interval.
  explicit TSteadyDetector(double sampleInterval, double window = SteadyWindow, double band = SteadyBand);

  // A new band (± %); one that is not a positive number is ignored.
  void SetBand(double band);
  // Forgets every sample.
  void Reset();
  // A sample that is not a number breaks the steadiness: the window starts over after it.
  void Add(double level);
  // The window is full (it spans `window` seconds) and within the band.
  bool IsSteady() const;
  // The mean of the window (the steady level while IsSteady); 0 before any sample.
  double Level() const;
  // Samples the window spans: window / sampleInterval + 1, rounded up.
  std::size_t WindowSamples() const { return FSamples.size(); }

 private:
  std::vector<double> FSamples;
  std::size_t FCount = 0;
  std::size_t FNext = 0;
  double FBand;
};

// One level sample of a step test: time from the valve move (s) and the measured level (%).
struct TStepSample {
  double Time = 0;
  double Level = 0;
};

enum class TModelKind { Integrating, Fopdt };

// A process model in the lab's units: levels and openings in %, times in s.
//   Integrating: Δy(t) = Gain·Δu·(t − Theta) after Theta; Gain in %/s per % of valve.
//   Fopdt:       Δy(t) = Gain·Δu·(1 − e^(−(t − Theta)/Tau)) after Theta; Gain in % per %.
// Gain carries the valve's sign: the outlet lowers the level.
struct TProcessModel {
  TModelKind Kind = TModelKind::Integrating;
  double Gain = 0;
  double Tau = 0;    // s; Fopdt only
  double Theta = 0;  // s
};

// The model's level change (%) at time t (s) after a valve move of `move` (%).
double ModelStepResponse(const TProcessModel& model, double move, double t);

// One move of the valve during a test: its time from the first move (s) and its signed size (%).
struct TValveMove {
  double Time = 0;
  double Move = 0;
};
// The model's level change (%) at time t after all these moves (superposed).
double ModelResponse(const TProcessModel& model, std::span<const TValveMove> moves, double t);

struct TModelFit {
  TProcessModel Model;
  double Rms = 0;  // root mean square residual over the whole record, % of level
};

// Both fits of a record and the one kept. The FOPDT fit is kept when it is clearly better: its
// RMS residual is at most FopdtKeepRatio of the integrating one. Otherwise the integrating model
// stays, since a lag that barely beats a ramp is an integrator as far as tuning goes, and FOPDT
// fits an integrating record almost as well with a huge Tau. A kept lag longer than the record
// is flagged (TauBeyondRecord): its Tau is an extrapolation, and a longer test would pin it down.
struct TStepFit {
  TModelFit Integrating;
  TModelFit Fopdt;
  TModelKind Kept = TModelKind::Integrating;
  bool TauBeyondRecord = false;

  const TModelFit& KeptFit() const { return Kept == TModelKind::Integrating ? Integrating : Fopdt; }
};

inline constexpr double FopdtKeepRatio = 0.5;
// Fewer samples than this do not make a fit.
inline constexpr std::size_t StepFitMinSamples = 10;

enum class TStepFitFault {
  None,
  BadStep,          // Δu is zero or not a number
  BadLevel,         // y0 is not a number
  TooFewSamples,    // fewer than StepFitMinSamples
  BadSample,        // a time or level that is not a number, or a time before the move
  TimesOutOfOrder,  // times do not strictly increase
  NoResponse,       // no sample left y0 by MinStepResponse
  TauTooShort,      // the lag clearly wins with a Tau under MinFitTau: a jump, not a process
};

struct TStepFitResult {
  TStepFitFault Fault = TStepFitFault::None;
  TStepFit Fit;  // meaningful when Fault is None
};

// Least-squares fits of both models to a step record (samples in time order, y0 the steady level
// before the move, du the signed valve move in %).
//   Integrating: exact over Theta. For a fixed Theta the gain is linear (closed form); between two
//     sample times the residual's minimiser is itself closed form, so every interval is solved.
//   FOPDT: Gain closed form for fixed (Theta, Tau) (variable projection); (Theta, ln Tau) by a
//     coarse grid on a thinned record, then Nelder-Mead on the whole record, restarted once.
// Theta is searched from 0 while a quarter of the samples (at least StepFitMinSamples) lie after
// it; Tau from 1 ms to 100 times the record.
// noiseSpread: the measured level's noise spread (NoiseSpread), which raises MinStepResponse.
TStepFitResult FitStep(std::span<const TStepSample> samples, double y0, double du, double noiseSpread = 0);
// The same for a valve moved more than once (a pulse): moves in time order, the first at time 0
// and not zero; every sample is fitted against the superposed response.
TStepFitResult FitValveMoves(std::span<const TStepSample> samples, double y0, std::span<const TValveMove> moves,
                             double noiseSpread = 0);

// The lab's note on a kept fit, in UTF-8: "τ mayor que el registro: alargue el ensayo" when its
// Tau outlasts the record; empty otherwise.
std::string_view StepFitNote(const TStepFit& fit);

// The operator's text for a fault, in UTF-8; empty for None.
std::string_view StepFitFaultMessage(TStepFitFault fault);

}  // namespace vasorel
