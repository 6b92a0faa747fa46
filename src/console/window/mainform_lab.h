#pragma once

#include <memory>

#include "analysis/labdriver.h"
#include "console/panels/labpanel.h"
#include "console/window/mainform.h"

namespace vasorel {

// The tuning lab's room: the lab «Laboratorio de sintonía» (F3), its tests inside the step, and what
// it may ask, answered by the window from its loop and its panels.
class TMainForm::TLabLink : public TLabPort {
 public:
  explicit TLabLink(TMainForm& form);
  ~TLabLink() override;

  bool RunActive() const override;
  bool Automatic() const override;
  double NoiseAmplitude() const override;
  double StepRate() const override;
  void StartRelay(double d, double h) override;
  void StopRelay(TRelayEnd reason) override;
  void AbandonRelay(TRelayEnd reason) override;
  TRelayStatus RelayStatus() const override;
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
  TLabDriver FDriver;  // the lab's tests inside the step
};

}  // namespace vasorel
