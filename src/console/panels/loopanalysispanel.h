#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "analysis/analysedloop.h"
#include "analysis/loopanalysis.h"
#include "analysis/loopmodel.h"
#include "analysis/loopresponse.h"
#include "analysis/stepfit.h"
#include "console/panels/toolwindow.h"
#include "console/views/plots.h"
#include "control/pidlaw.h"
#include "control/tuningrules.h"

namespace vasorel {

// What the loop analysis takes from the loop, as values the window reads at a refresh.
struct TLoopAnalysisInputs {
  std::optional<TOperatingPoint> Point;  // none while there is no tank
  std::optional<TProcessModel> StepFit;  // the lab's last fit; none before a step test
  TAppliedTuning Tuning;
  TPidOptions Options;
  // The structure and the flow controller, for the flow loop and the level's over it.
  TCascadeMode Structure = TCascadeMode::Simple;
  TAppliedTuning FlowTuning;
  TPidOptions FlowOptions;
};

// The newest setpoint event of the evaluation as the window kept it: the loop at the refresh before
// the event (Step) and the refreshes since, the first at time 0 being that refresh before.
struct TMeasuredStep {
  int Event = 0;  // the event's number in its run; 0: none yet
  TSetpointStep Step;
  std::vector<TResponsePoint> Points;  // Time, Setpoint (lagged), Level (the tank's), Output
};

// The most refreshes a measured step keeps: two minutes at 25 refreshes a second.
inline constexpr std::size_t MaxMeasuredPoints = 3000;

// The panel "Análisis del lazo": the process model (from the plant, the lab's step test or typed),
// the loop's margins with the tuning and options in effect, the Bode diagram of L and the
// predicted response of the newest setpoint step over the measured one. The window feeds it; the
// figures are recomputed only when the model or the controller changes. UI thread only.
class TLoopAnalysisPanel : public TToolWindow {
 public:
  explicit TLoopAnalysisPanel(QWidget* console);
  // Its size when shown first (the console places itself before building it).
  static QSize FirstSize();

  // The loop as it stands; recomputes when the model or the controller it gives changed.
  void ShowInputs(const TLoopAnalysisInputs& inputs);
  // The newest setpoint event's measured response; redraws the response plot.
  void ShowMeasured(const TMeasuredStep& measured);

  // The model's source, chosen with the radio buttons. Manual with no typed model yet takes the
  // fields as they stand; refused text throws EConvertError and keeps the source it had.
  void ChooseSource(TLoopModelSource source);
  // "Aplicar": the typed model, checked whole; refused text throws and changes nothing.
  void LoopManualApplyClick();
  // "Copiar cifras": LoopFiguresHeader, a line feed and the line of values with the locale's mark.
  void LoopCopyClick();
  QString FiguresText() const;

  TLoopModelSource Source() const { return FSource; }
  // The loop analysed: the level's (the default) or the flow loop's, from the plant's model.
  void ChooseLoop(TAnalysedLoop loop);
  TAnalysedLoop Loop() const { return FLoop; }
  // The model in use; none when its source has none (no fit yet, a plant it cannot take).
  const std::optional<TLoopModel>& Model() const { return FModel; }
  TLoopController Controller() const { return FController; }
  bool ChargeDriven() const { return FChargeDriven; }
  const TLoopFigures& Figures() const { return FFigures; }
  const std::vector<TResponsePoint>& Predicted() const { return FPredicted; }
  // How many times the figures were computed: the refreshes that changed nothing add none.
  int AnalysisCount() const { return FAnalysisCount; }

 private:
  struct TManualModel {
    TModelKind Kind = TModelKind::Integrating;
    double Gain = 0, Tau = 0, Theta = 0, Tv = 0;
  };

  void Update();
  void ShowSourceRadio();
  void ShowModelText(const QString& fault);
  void ShowFigures();
  void Predict();

  QRadioButton* LoopPlantRadio;
  QRadioButton* LoopStepRadio;
  QRadioButton* LoopManualRadio;
  QComboBox* LoopChoiceCombo;
  TLabel* LoopModelLabel;
  QRadioButton* LoopIntegratorRadio;
  QRadioButton* LoopFirstOrderRadio;
  QLineEdit* LoopGainEdit;
  QLineEdit* LoopTauEdit;
  QLineEdit* LoopThetaEdit;
  QLineEdit* LoopTvEdit;
  TLabel* LoopGainCaption;
  TSpeedButton* LoopManualApplyBt;
  TLabel* LoopGainMarginLabel;
  TLabel* LoopPhaseMarginLabel;
  TLabel* LoopDelayMarginLabel;
  TLabel* LoopMsLabel;
  TLabel* LoopBandwidthLabel;
  TLabel* LoopStatusLabel;
  TSpeedButton* LoopCopyBt;
  TBodePlot* LoopBodePlot;
  TResponsePlot* LoopResponsePlot;
  TLabel* LoopResponseNote;

  TLoopModelSource FSource = TLoopModelSource::Plant;
  TAnalysedLoop FLoop = TAnalysedLoop::Level;
  TLoopAnalysisInputs FInputs;
  std::optional<TManualModel> FManual;
  std::optional<TLoopModel> FModel;
  TLoopController FController;
  bool FChargeDriven = true;
  TLoopFigures FFigures;
  bool FAnalysed = false;  // FFigures belong to FModel and FController
  int FAnalysisCount = 0;
  TMeasuredStep FMeasured;
  std::vector<TResponsePoint> FPredicted;
};

// Two models alike enough to share their figures: the same kind and sign, every parameter within
// 0.5 % (a gravity tank's level drifts a little at every refresh).
bool SameLoopModel(const TLoopModel& a, const TLoopModel& b);

}  // namespace vasorel
