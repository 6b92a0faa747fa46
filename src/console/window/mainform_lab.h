#pragma once

#include "console/panels/labpanel.h"
#include "console/window/mainform.h"

namespace vasorel {

// What the tuning lab may ask, answered by the window from its loop and its panels.
class TMainForm::TLabLink : public TLabPort {
 public:
  explicit TLabLink(TMainForm& form) : FForm(form) {}

  bool RunActive() const override;
  bool Automatic() const override;
  double NoiseAmplitude() const override;
  void StartRelay(double d, double h) override;
  void StopRelay(TRelayEnd reason) override;
  void AbandonRelay(TRelayEnd reason) override;
  TControlLoop::TRelayStatus RelayStatus() const override;
  double SetTransportDelay(double seconds) override;
  double MoveValve(bool charge, double opening) override;
  void ShowValve(bool charge, double demand) override;
  void StartStepTest(const TLabConditions& conditions, double noiseSpread) override;
  TStepTest::TAction CancelStepTest(TStepTest::TEnd reason) override;
  void FitStepTest() override;
  TStepTest StepTest() const override;
  std::uint64_t StepTestChanges() const override;
  double OutputMean() const override;
  double Output() const override;
  TLabConditions LabConditions() const override;
  void UseUltimate(double ku, double puSeconds) override;
  void UseTuning(const TTuning& tuning) override;
  double FilterN() const override;

 private:
  TMainForm& FForm;
};

}  // namespace vasorel
