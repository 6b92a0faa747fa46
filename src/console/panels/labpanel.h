#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/relay.h"
#include "analysis/stepfit.h"
#include "analysis/steptest.h"
#include "analysis/tuningtable.h"
#include "console/panels/toolwindow.h"
#include "console/views/plots.h"
#include "console/views/refreshview.h"
#include "control/controlmode.h"
#include "control/labconditions.h"
#include "control/relaystatus.h"
#include "control/stepmessage.h"
#include "control/transmitter.h"
#include "control/tuningrules.h"

namespace vasorel {

// What the tuning lab may ask of the loop and of the console's other panels; the window answers.
// A test's loop is the level's (TLoopId::Level: LC and LT) or the flow loop's (Flow: FC on V1 and FT).
class TLabPort {
 public:
  virtual ~TLabPort() = default;
  virtual bool RunActive() const = 0;
  virtual bool Automatic() const = 0;
  // The noise amplitude N set on the tank, and the loop's steps a second (the noise is per step).
  virtual double NoiseAmplitude() const = 0;
  virtual double StepRate() const = 0;
  // The structure of the loop (simple, cascade, the flow loop alone).
  virtual TCascadeMode Structure() const = 0;
  virtual void StartRelay(TLoopId loop, double d, double h) = 0;
  virtual void StopRelay(TLoopId loop, TRelayEnd reason) = 0;
  // A run's stop: the relay ends at once, with nothing to resume.
  virtual void AbandonRelay(TLoopId loop, TRelayEnd reason) = 0;
  virtual TRelayStatus RelayStatus(TLoopId loop) const = 0;
  // Sets the transmitter's dead time (s); answers the dead time in effect.
  virtual double SetTransportDelay(double seconds) = 0;
  // Moves V1 (charge) or V2 through its slider, as the operator would; answers the demand it now asks.
  virtual double MoveValve(bool charge, double opening) = 0;
  // Shows on V1's (charge) or V2's slider a demand the step test made itself, without announcing it.
  virtual void ShowValve(bool charge, double demand) = 0;
  // The step test, driven from inside the control step (see TLabDriver); false: refused, none started.
  virtual bool StartStepTest(const TLabConditions& conditions, double noiseSpread, TLoopId loop) = 0;
  virtual TStepTest::TAction CancelStepTest(TStepTest::TEnd reason) = 0;
  virtual void FitStepTest() = 0;
  virtual TStepTest StepTest() const = 0;
  virtual std::uint64_t StepTestChanges() const = 0;
  // The level controller output's mean over the last seconds and the output of the newest step, %.
  virtual double OutputMean() const = 0;
  virtual double Output() const = 0;
  // What a test's record belongs to: dead time, driven valve, mode and plant, as they are now.
  virtual TLabConditions LabConditions() const = 0;
  // Hands the relay's Ku and Pu (s) to the Ziegler-Nichols calculator and shows it.
  virtual void UseUltimate(double ku, double puSeconds) = 0;
  // Hands a tuning to the level's tuning panel, which applies it; or applies it to FC as the window
  // «Cascada» does.
  virtual void UseTuning(TLoopId loop, const TTuning& tuning) = 0;
  // The loop's controller's derivative filter N in effect; 0 without a filter.
  virtual double FilterN(TLoopId loop) const = 0;
};

// The tuning lab: where a tuning comes from. The transmitter's dead time, the relay test, the
// step test and the table of tuning rules. It starts the tests through its port, follows them at
// each refresh and shows what they found; their logic lives in the control step and in
// src/analysis. UI thread only.
class TLabPanel : public TToolWindow, public TRefreshView {
 public:
  TLabPanel(QWidget* console, TLabPort& port);
  // Its size when shown first (the console places itself before building it).
  static QSize FirstSize();
  ~TLabPanel() override;

  // One display refresh of a run.
  void Refresh(const TStepSnapshot& snapshot);
  void RecordRefresh(const TStepSnapshot& snapshot) override { Refresh(snapshot); }
  // A run stopped: a test in course ends.
  void RunStopped() override;

  // The buttons' and fields' handlers.
  void LabRelayBtClick();
  void LabStepBtClick();
  // The dead time and τc fields apply on Enter and when they lose the focus.
  void LabDelayEditExit();
  // The dead time in effect set elsewhere (an exercise), shown in its field.
  void ShowDelay(double seconds);
  // While an exercise sets the dead time its field does not change and its hint says why.
  void LockDelay(bool locked);
  void LabTauCEditExit();
  // "Utilizar" of a row of the rule table.
  void LabUseRow(std::size_t row);
  // While an exercise runs, its grade must be the tuning's own: no test and no "Utilizar", and their
  // hints say why.
  void LockForExercise(bool locked);
  // The loop the tests and the rule table act on, each loop keeping its own results. Refused (throws
  // RefusedInput, the choice kept) while a test runs: its record belongs to the loop it started on.
  void ChooseLoop(TLoopId loop);
  TLoopId Loop() const { return FLoop; }

  // The rule table of the loop chosen as it stands.
  std::array<TTuningRow, TuningRuleCount> Rows() const;
  // The loop's relay figures and step test model; the loop chosen's unless named.
  const std::optional<TRelayResult>& Relay() const { return Relay(FLoop); }
  const std::optional<TProcessModel>& Model() const { return Model(FLoop); }
  const std::optional<TRelayResult>& Relay(TLoopId loop) const { return Of(loop).Relay; }
  const std::optional<TProcessModel>& Model(TLoopId loop) const { return Of(loop).Model; }

 private:
  // A row of the rule table: name, Kp, TI and TD as the tuning panel shows them, the loop's gain
  // margin, phase margin and sensitivity peak on the fitted model, and its button.
  struct TRuleRow {
    TLabel* Name;
    TLabel* Kp;
    TLabel* Ti;
    TLabel* Td;
    TLabel* Mg;
    TLabel* Mf;
    TLabel* Ms;
    TSpeedButton* Use;
  };

  // What each loop's tests found, and the lines they wrote, kept while the other loop is chosen.
  struct TLoopResults {
    std::optional<TRelayResult> Relay;
    std::optional<TProcessModel> Model;
    std::optional<TStepTest> Step;  // the loop's step test as last copied from the step
    QString RelayStatus, RelayResult;
  };
  TLoopResults& Of(TLoopId loop) { return FResults[loop == TLoopId::Flow ? 1 : 0]; }
  const TLoopResults& Of(TLoopId loop) const { return FResults[loop == TLoopId::Flow ? 1 : 0]; }
  bool TestRunning() const;
  void ShowLoop();
  void StartRelay();
  void StartStepTest();

  // The relay button's caption follows the test: start it, or stop it while it runs.
  void ShowRelayRunning(bool running);
  void ShowStepRunning(bool running);
  void WatchRelay();
  void ShowStep();
  void ShowLevelModel(const TStepFit& fit);
  void ShowFlowModel(const TStepFit& fit);
  void ShowRules();
  void MoveValve(const TStepTest::TAction& action);
  void ShowRuleButtons();

  TLabPort& FPort;
  QLineEdit* LabDelayEdit;
  QLineEdit* LabRelayDEdit;
  QLineEdit* LabRelayHEdit;
  QComboBox* LabLoopCombo;
  TSpeedButton* LabRelayBt;
  TLabel* LabRelayStatus;
  TLabel* LabRelayResult;
  TSpeedButton* LabStepBt;
  TLabel* LabStepStatus;
  TStepPlot* LabStepPlot;
  TLabel* LabStepModel;
  TLabel* LabStepKind;
  QLineEdit* LabTauCEdit;
  std::array<TRuleRow, TuningRuleCount> LabRules;

  QString FDelayText;  // the dead time in effect, as its field shows it
  QString FTauCText;   // τc as typed; empty: the rule's default
  TLoopId FLoop = TLoopId::Level;
  std::array<TLoopResults, 2> FResults;  // the level's, the flow loop's
  bool FRelayWatched = false;            // a relay test of FLoop's in course
  TLoopId FStepLoop = TLoopId::Level;    // the loop of the newest step test started
  std::uint64_t FStepChanges = 0;        // the driver's count of changes when it was copied
  bool FExerciseLock = false;
  bool FGravity = false;  // the discharge law of the newest refresh
  double FShownN = 0;     // the filter's N the table's margins were figured with
};

}  // namespace vasorel
