#pragma once

#include <memory>

#include "analysis/labdriver.h"
#include "console/panels/labpanel.h"
#include "console/window/mainform.h"

namespace vasorel {

// The tuning lab's room: the lab «Laboratorio de sintonía» (F3), its tests inside the step, and what
// it may ask, answered by the window from its loop and its panels: the level's tuning goes to the
// tuning panel, FC's to the loop as the window «Cascada» gives it.
class TMainForm::TLabLink : public TLabPort {
 public:
  explicit TLabLink(TMainForm& form);
  ~TLabLink() override;

  bool RunActive() const override;
  bool Automatic() const override;
  double NoiseAmplitude() const override;
  double StepRate() const override;
  TCascadeMode Structure() const override;
  void StartRelay(TLoopId loop, double d, double h) override;
  void StopRelay(TLoopId loop, TRelayEnd reason) override;
  void AbandonRelay(TLoopId loop, TRelayEnd reason) override;
  TRelayStatus RelayStatus(TLoopId loop) const override;
  double SetTransportDelay(double seconds) override;
  double MoveValve(bool charge, double opening) override;
  void ShowValve(bool charge, double demand) override;
  bool StartStepTest(const TLabConditions& conditions, double noiseSpread, TLoopId loop) override;
  TStepTest::TAction CancelStepTest(TStepTest::TEnd reason) override;
  void FitStepTest() override;
  TStepTest StepTest() const override;
  std::uint64_t StepTestChanges() const override;
  double OutputMean() const override;
  double Output() const override;
  TLabConditions LabConditions() const override;
  void UseUltimate(double ku, double puSeconds) override;
  void UseTuning(TLoopId loop, const TTuning& tuning) override;
  double FilterN(TLoopId loop) const override;

 private:
  TMainForm& FForm;
  TLabDriver FDriver;  // the lab's tests inside the step
};

}  // namespace vasorel
