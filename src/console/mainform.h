#pragma once

#include <QCheckBox>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointF>
#include <QRadioButton>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>

#include "analysis/relay.h"
#include "analysis/steptest.h"
#include "analysis/tuningtable.h"
#include "console/cylgauge.h"
#include "console/ledlamp.h"
#include "console/paintbox.h"
#include "console/pipeview.h"
#include "console/trendgraph.h"
#include "console/widgets.h"
#include "control/controlloop.h"
#include "control/stepmailbox.h"
#include "control/tuningrules.h"
#include "datalog/samplelog.h"
#include "model/plant.h"

class QAction;
class QMenu;

namespace vasorel {

class TEvaluationPanel;
class TLabPanel;

// The wake-up of the step messages: the control step's sink leaves each trend code in the
// window's mailbox and posts this event once every StepsPerWake steps (at every step with the
// manual timer driver); the window then hands each code, in order, to TMainForm::WMSimStep.
inline constexpr QEvent::Type StepEventType = static_cast<QEvent::Type>(QEvent::User + 1);
inline constexpr std::uint32_t StepsPerWake = 4;
// The code that stands for a step whose message found no room: counted, leaves the LEDs.
inline constexpr std::int32_t LostStepCode = 5;

// Client area of the main window.
inline constexpr int ClientWidth = 1030;
inline constexpr int ClientHeight = 665;

// Where a dragged floating panel may go: at least this much of its width, and its top rows
// (the title strip of the tuning panel, its only grab surface) stay inside the client area.
inline constexpr int DragKeepWidth = 40;
inline constexpr int DragKeepHeight = 27;
QPoint KeepPanelReachable(QPoint place, QSize panel, QSize client);

// The error box's text for a log write that failed; closing tells that the records are lost.
QString LogFailureText(const TLogWriteResult& failure, bool closing);

// The operator console: one fixed-size window with six fixed panels, five floating panels and
// the control loop it owns. Controls and handlers are public under their console names; each
// room of the window (a panel or a concern) lives in its own mainform_<room>.cpp. UI thread only,
// except where a method says otherwise.
class TMainForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The controller state, the cycle timer and the two model objects.
  TControlLoop& Loop() { return FLoop; }
  const TControlLoop& Loop() const { return FLoop; }

  // mainform_form.cpp: window events.
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  // mainform_refresh.cpp: the display refresh of every step message.
  void WMSimStep(std::int32_t trendCode);
  std::uint8_t FFpsDivider = 0;

  // mainform_run.cpp: run and control commands.
  void StartBtClick();
  void AutoBtClick();
  void ResetBtClick();

  // mainform_views.cpp: the trend graph and the P&ID view.
  void CheckClick();
  void SpeedLabelClick();
  // Rebuilds the grid for 30 or 15 divisions; with redraw the bare grid is shown at once.
  void DrawGraphGrid(int divisions, bool redraw);
  // Composes the next graph frame from the sample lists and the checked traces, and shows it.
  void DrawTrend();
  // Rebuilds the diagram background for the actuator that "Carga" / "Descarga" choose.
  void DrawPipeBackground();
  // Composes the next P&ID frame with the given valve openings (percent) and shows it; the
  // value labels are read back, so they must be written first.
  void DrawPipeView(double charge, double discharge, double disturbCharge, double disturbDischarge);
  // The trend graph's context menu: the panels beyond the console (also on F2 and F3, anywhere in
  // the window) and the report picture.
  QMenu* GraphMenu;
  QAction* EvaluationAction;   // "Evaluación", F2
  QAction* LabAction;          // "Laboratorio de sintonía", F3
  QAction* ExportGraphAction;  // "Exportar gráfico…"
  QAction* CopyGraphAction;    // "Copiar gráfico"
  // The trend graph (sample lists, grid background, path canvases) and the P&ID view (diagram
  // background): created at window creation, freed at destruction.
  std::unique_ptr<TTrendGraph> Graph;
  std::unique_ptr<TPipeView> Pipe;

  // mainform_sliders.cpp: the operator sliders and the actuator choice.
  void SPTrackChange();
  void ChargeTrackChange();
  void DischargeTrackChange();
  void DisturbNoiseTrackChange();
  void DisturbChargeTrackChange();
  void DisturbDischargeTrackChange();
  void ActChargeRadioClick();
  // The demand of the valve the controller drives, as its slider asks (%); and a move of that valve
  // made by the program through its slider, so thumb, label and process agree.
  double DrivenValveDemand() const;
  void SetDrivenValve(double opening);

  // mainform_panels.cpp: floating panels shown, hidden, brought to front and dragged.
  // A press at grabPoint (global) on a panel's background or on a grab label starts a drag
  // of that panel; it follows the mouse until the button is released.
  void PanelMouseDown(QWidget* Sender, QPointF grabPoint);
  void LabelMouseDown(QWidget* Sender, QPointF grabPoint);
  // The panel being dragged, or null.
  QWidget* DraggedPanel() const { return FDrag.Panel; }

  // mainform_period.cpp
  void PeriodBtClick();
  // mainform_tuning.cpp
  void ShowTuningBtClick();
  void TunEditChange();
  void SetTuningBtClick();
  void AutoKCheckClick();
  // Writes Kp, TI and TD into the tuning panel's fields (not applied).
  void ShowTuning(const TTuning& tuning);
  // Writes a tuning into the panel with "Auto" checked and applies it through its own handlers.
  void UseTuning(const TTuning& tuning);
  // "Auto" checked (running its handler), Ki and Kd derived from the fields, then "Aplicar":
  // how the calculator and the lab hand a tuning to the controller.
  void ApplyWithDerivedGains();
  // mainform_zncalc.cpp
  void ZnShowBtClick();
  void ZnCloseBtClick();
  void ZnCalculateBtClick();
  // mainform_plant.cpp
  void PlantBtClick();
  void TkCloseBtClick();
  void TkApplyBtClick();
  // Writes a plant into the plant panel's fields (not applied).
  void ShowPlant(const TPlant& plant);
  // mainform_about.cpp
  void AboutBtClick();
  void AboutCloseBtClick();

  // mainform_evaluation.cpp: the scorecard of every event of a run, its file and the report picture.
  TEvaluationPanel* EvaluationPanel;
  void EvaluationShowClick();
  void EvaluationCloseClick();
  void EvaluationCopyClick();
  void ExportGraphClick();
  void CopyGraphClick();
  // The events of the current run, or of the last one after its stop, oldest first, and the
  // moment of each one's first refresh.
  const std::vector<struct TEvent>& EvaluationEvents() const;
  const std::vector<QDateTime>& EvaluationStarts() const;
  // The report picture of the trend as it is now, titled with the moment; throws
  // std::runtime_error while the graph shows no curve.
  QImage GraphReportPicture(const QDateTime& moment) const;
  // Asks where to save the report picture, starting from the suggested path; answers the chosen
  // path, empty when cancelled. Unset: the standard save dialog. Tests put their own here.
  std::function<QString(const QString& suggested)> SaveFileDialog;
  // mainform_lab.cpp: the tuning lab.
  TLabPanel* LabPanel;
  void LabShowClick();
  void LabCloseBtClick();
  void LabRelayBtClick();
  void LabStepBtClick();
  // The dead time and τc fields apply on Enter and when they lose the focus.
  void LabDelayEditExit();
  void LabTauCEditExit();
  // "Utilizar" of a row of the rule table.
  void LabUseRow(std::size_t row);

  // mainform_log.cpp: the sample log of a run. AppendLogRecord queues the newest trend samples
  // (the refresh calls it and tells a failed write once it has finished); SaveStrLog writes what
  // is queued and tells a failure at once. A failed write keeps its records queued and is told
  // once per run.
  void AppendLogRecord();
  void SaveStrLog();
  std::unique_ptr<TSampleLog> Log;

  TImageButton* AboutBt;

  TPanel* StartPanel;
  TLedLamp* StartLed;
  TSpeedButton* StartBt;

  TPanel* ControlPanel;
  TTitleStrip* Label22;
  TLabel* Label6;
  TLabel* Label7;
  TLabel* Label9;
  TCylinderGauge* SpValBar;
  TCylinderGauge* InValBar;
  TCylinderGauge* OuValBar;
  TLabel* SpValLabel;
  TLabel* InValLabel;
  TLabel* OuValLabel;
  TSpeedButton* ShowTuningBt;
  TLedLamp* UpLed;
  TLedLamp* ZrLed;
  TLedLamp* DwLed;

  TPanel* GraphPanel;
  TTitleStrip* Label24;
  QCheckBox* SetPointCheck;
  TLabel* Label31;
  QCheckBox* InputCheck;
  TLabel* Label29;
  QCheckBox* OutputCheck;
  TLabel* Label15;
  QCheckBox* ErrorCheck;
  TLabel* Label32;
  TSpeedButton* PauseBt;
  TSpeedButton* SaveBt;
  TBevel* Bevel2;
  TPaintBox32* GraphPaint32;
  TClickLabel* SpeedLabel;

  TPanel* VariablesPanel;
  TTitleStrip* Label1;
  TLabel* Label14;
  TLabel* Label51;
  TTrackBar* SPTrack;
  TLabel* SpVal2Label;
  TBevel* Bevel1;
  TLabel* Label13;
  TLabel* Label52;
  TTrackBar* ChargeTrack;
  TCylinderGauge* ChargeBar;
  TLabel* ChargeLabel;
  TBevel* Bevel4;
  TLabel* Label16;
  TLabel* Label53;
  TTrackBar* DischargeTrack;
  TCylinderGauge* DischargeBar;
  TLabel* DischargeLabel;
  TBevel* Bevel7;
  TLabel* Label26;
  QRadioButton* ActChargeRadio;
  QRadioButton* ActDischargeRadio;
  TSpeedButton* PlantBt;
  TSpeedButton* AutoBt;
  TLedLamp* AutoLed;
  TSpeedButton* PeriodBt;
  TSpeedButton* ResetBt;
  TLabel* Label23;
  TAutoSizeLabel* FrecUpdateLabel;
  TLabel* Label21;
  TAutoSizeLabel* ProcTimeLabel;

  TPanel* DisturbPanel;
  TTitleStrip* Label38;
  TLabel* Label4;
  TLabel* Label43;
  TTrackBar* DisturbNoiseTrack;
  TLabel* DisturbNoiseLabel;
  TBevel* Bevel9;
  TLabel* Label41;
  TLabel* Label49;
  TTrackBar* DisturbChargeTrack;
  TLabel* DisturbChargeLabel;
  TBevel* Bevel3;
  TLabel* Label48;
  TLabel* Label50;
  TTrackBar* DisturbDischargeTrack;
  TLabel* DisturbDischargeLabel;

  TPanel* PipePanel;
  TTitleStrip* Label39;
  TPaintBox32* PipePaint32;

  TPanel* PeriodPanel;
  TAutoSizeLabel* PeriodLabel;
  TAutoSizeLabel* FreqLabel;

  TPanel* TuningPanel;
  TTitleStrip* Label25;
  TLabel* Label3;
  QLineEdit* KpValEdit;
  TSpeedButton* ZnShowBt;
  TLabel* Label8;
  QLineEdit* KiValEdit;
  QCheckBox* AutoKCheck;
  TLabel* Label11;
  QLineEdit* KdValEdit;
  TLabel* Label2;
  QLineEdit* TIValEdit;
  TLabel* Label10;
  TLabel* Label5;
  QLineEdit* TDValEdit;
  TLabel* Label12;
  TSpeedButton* SetTuningBt;

  TPanel* ZnPanel;
  TLabel* ZnLabel;
  TImageButton* ZnCloseBt;
  TBevel* Bevel6;
  QRadioButton* ZnPRadio;
  QRadioButton* ZnPiRadio;
  QRadioButton* ZnPidRadio;
  TLabel* Label33;
  QLineEdit* ZnKuEdit;
  TLabel* Label34;
  QLineEdit* ZnPuEdit;
  TLabel* Label35;
  TLabel* Label37;
  TAutoSizeLabel* ZnKpLabel;
  TLabel* Label40;
  TAutoSizeLabel* ZnTiLabel;
  TLabel* Label42;
  TAutoSizeLabel* ZnTdLabel;
  TSpeedButton* ZnCalculateBt;
  QCheckBox* ZnUseCheck;

  TPanel* TkPanel;
  TTitleStrip* Label19;
  TImageButton* TkCloseBt;
  TLabel* Label30;
  TLabel* Label20;
  QLineEdit* TkVolumeEdit;
  TLabel* Label45;
  TLabel* Label27;
  QLineEdit* TkDiameterEdit;
  TLabel* Label44;
  TLabel* Label47;
  QLineEdit* TkFlowEdit;
  TLabel* Label46;
  TLabel* Label55;
  QRadioButton* TkConstantDischRadio;
  QRadioButton* TkGravityDischRadio;
  TLabel* Label28;
  TAutoSizeLabel* TkHeightLabel;
  TLabel* Label54;
  TAutoSizeLabel* TkPipeAreaLabel;
  TBevel* Bevel8;
  TLabel* Label56;
  TLabel* Label57;
  QLineEdit* V1SpeedEdit;
  TLabel* Label58;
  TLabel* Label60;
  QLineEdit* V2SpeedEdit;
  TLabel* Label59;
  TLabel* Label61;
  QLineEdit* V34SpeedEdit;
  TLabel* Label62;
  TBevel* Bevel10;
  TSpeedButton* TkApplyBt;

  TPanel* AboutPanel;
  TImageButton* AboutCloseBt;
  TBevel* Bevel5;
  QLabel* LogoImage;
  TLabel* Label17;
  TLabel* Label18;
  TLabel* Label36;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct TDrag {
    QWidget* Panel = nullptr;
    QPointF Grab;  // global position of the press
    QPoint Start;  // the panel's place at the press
  };
  struct TGrabSurface {
    QWidget* Panel;
    bool IsLabel;  // a grab label; otherwise the panel's own background
  };

  // mainform_layout.cpp
  void BuildFixedPanels();
  void WireFixedPanels();
  // mainform_panels.cpp and each floating panel's room
  void BuildFloatingPanels();
  void BuildPeriodPanel();
  void BuildTuningPanel();
  void BuildZnPanel();
  void BuildPlantPanel();
  void BuildAboutPanel();
  void BuildEvaluationPanel();
  void BuildLabPanel();
  void BuildGraphMenu();
  void AddGrabSurface(QWidget* surface, QWidget* panel, bool isLabel);
  void AddGrabLabels(std::initializer_list<QWidget*> labels);
  void TogglePanel(QWidget* panel);
  void HidePanel(QWidget* panel);
  void StartDrag(QWidget* panel, QPointF grabPoint);
  void CentreOnScreen();

  // mainform_views.cpp
  void CreateDrawingSurfaces();
  void DrawBackgrounds();
  void ShowGraphBackground();
  void ShowPipeBackground();
  void FreeDrawingSurfaces();

  // mainform_evaluation.cpp: a run's start, each refresh and its stop.
  void StartEvaluationRun();
  void RefreshEvaluation(double output);
  void EndEvaluationRun();
  // Ends the evaluation of the run and queues its events beside the run's log, when the run
  // queued records and had events; true when queued. The run's stop and the window's close.
  bool QueueEvaluationFile();
  struct TEvaluationRun;
  // Shared, so that the window's destructor needs not see the type.
  std::shared_ptr<TEvaluationRun> FEvaluation;
  // mainform_lab.cpp: each refresh of a run, and its stop.
  void RefreshLab(const TControlLoop::TDisplayState& shown);
  void EndLabRun();
  void WatchRelay();
  void ShowLabStep();
  std::array<TTuningRow, TuningRuleCount> LabRows() const;
  void ShowLabRules();
  // A step test's move of the driven valve.
  void MoveDrivenValve(const TStepTest::TAction& action);
  QString FLabDelayText;  // the dead time in effect, as its field shows it
  QString FLabTauCText;   // τc as typed; empty: the rule's default
  bool FLabRelayWatched = false;
  std::optional<TRelayResult> FLabRelay;
  std::optional<TProcessModel> FLabModel;
  std::unique_ptr<TStepTest> FLabStep;
  double FLabStepOpening = 0;  // the driven valve's demand while a step test records

  // mainform_period.cpp: the period panel's texts for a measured period in ms (0: none yet).
  void ShowPeriod(std::uint32_t errPerMax);

  // Timer thread: hands the step's trend code to the window's event queue.
  static void PostStep(void* receiver, std::int32_t trendCode);

  // mainform_log.cpp: failures noted when a write fails, shown at most once per run.
  void CreateLogList();
  void NoteLogWrite(const TLogWriteResult& result);
  void ReportLogFailure();
  // Writes every queued record before the window goes; a failure is always shown.
  void WriteLogAtClose();
  QString FLogFailure;  // message of a failure not yet shown; empty when none
  bool FLogFailureShown = false;

  QHash<QObject*, TGrabSurface> FGrabSurfaces;
  TDrag FDrag;
  bool FShown = false;
  TStepMailbox FStepMailbox;
  // Declared last, so it is destroyed first: its destructor stops the timer before any control
  // or drawing surface a step could reach goes.
  TControlLoop FLoop;
};

}  // namespace vasorel
