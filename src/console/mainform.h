#pragma once

#include <QCheckBox>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointF>
#include <QRadioButton>
#include <QWidget>

#include <cstdint>

#include <memory>

#include "console/cylgauge.h"
#include "console/ledlamp.h"
#include "console/paintbox.h"
#include "console/pipeview.h"
#include "console/trendgraph.h"
#include "console/widgets.h"
#include "control/controlloop.h"
#include "datalog/samplelog.h"

namespace vasorel {

// The step message: posted by the control step's sink, handled by TMainForm::WMSimStep.
inline constexpr QEvent::Type StepEventType = static_cast<QEvent::Type>(QEvent::User + 1);

class TStepEvent : public QEvent {
 public:
  explicit TStepEvent(std::int32_t trendCode) : QEvent(StepEventType), TrendCode(trendCode) {}
  const std::int32_t TrendCode;
};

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
// the controller state it shares with the control step. Controls and handlers are public under
// their console names. UI thread only, except where a method says otherwise.
class TMainForm : public QWidget, public TControlLoop {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Window events.
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  void WMSimStep(std::int32_t trendCode);

  // Run and control commands.
  void StartBtClick();
  void AutoBtClick();
  void ResetBtClick();
  // Trend graph.
  void CheckClick();
  void SpeedLabelClick();
  // Rebuilds the grid for 30 or 15 divisions; with redraw the bare grid is shown at once.
  void DrawGraphGrid(int divisions, bool redraw);
  // Composes the next graph frame from the sample lists and the checked traces, and shows it.
  void DrawTrend();
  // P&ID view.
  // Rebuilds the diagram background for the actuator that "Carga" / "Descarga" choose.
  void DrawPipeBackground();
  // Composes the next P&ID frame with the given valve openings (percent) and shows it; the
  // value labels are read back, so they must be written first.
  void DrawPipeView(double charge, double discharge, double disturbCharge, double disturbDischarge);
  // Operator sliders and the actuator choice.
  void SPTrackChange();
  void ChargeTrackChange();
  void DischargeTrackChange();
  void DisturbNoiseTrackChange();
  void DisturbChargeTrackChange();
  void DisturbDischargeTrackChange();
  void ActChargeRadioClick();
  // Tuning panel and Ziegler-Nichols calculator.
  void TunEditChange();
  void SetTuningBtClick();
  void AutoKCheckClick();
  void ZnCalculateBtClick();
  // Plant definition panel.
  void TkApplyBtClick();
  // Floating panels: show, hide, bring to front, drag.
  void PeriodBtClick();
  void ShowTuningBtClick();
  void ZnShowBtClick();
  void ZnCloseBtClick();
  void PlantBtClick();
  void TkCloseBtClick();
  void AboutBtClick();
  void AboutCloseBtClick();
  // A press at grabPoint (global) on a panel's background or on a grab label starts a drag
  // of that panel; it follows the mouse until the button is released.
  void PanelMouseDown(QWidget* Sender, QPointF grabPoint);
  void LabelMouseDown(QWidget* Sender, QPointF grabPoint);
  // The panel being dragged, or null.
  QWidget* DraggedPanel() const { return FDrag.Panel; }

  std::uint8_t FFpsDivider = 0;

  // The trend graph (sample lists, grid background, path canvases), the P&ID view (diagram
  // background) and the sample log: created at window creation, freed at destruction.
  std::unique_ptr<TTrendGraph> Graph;
  std::unique_ptr<TPipeView> Pipe;
  std::unique_ptr<TSampleLog> Log;

  // Sample log of a run. AppendLogRecord queues the newest trend samples (the refresh calls it
  // and tells a failed write once it has finished); SaveStrLog writes what is queued and tells a
  // failure at once. A failed write keeps its records queued and is told once per run.
  void AppendLogRecord();
  void SaveStrLog();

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

  void BuildFixedPanels();
  void BuildFloatingPanels();
  void WireFixedPanels();
  void WireFloatingPanels();
  void AddGrabSurface(QWidget* surface, QWidget* panel, bool isLabel);
  void TogglePanel(QWidget* panel);
  void StartDrag(QWidget* panel, QPointF grabPoint);
  void CentreOnScreen();

  // Filled in by the trend graph, the P&ID view and the sample log as they join the window.
  void CreateDrawingSurfaces();
  void DrawBackgrounds();
  void CreateLogList();
  void ShowGraphBackground();
  void ShowPipeBackground();
  void FreeDrawingSurfaces();

  // The period panel's texts for a measured period in ms (0: none yet).
  void ShowPeriod(std::uint32_t errPerMax);

  // Timer thread: hands the step's trend code to the window's event queue.
  static void PostStep(void* receiver, std::int32_t trendCode);

  // Sample log failures: noted when a write fails, shown at most once per run.
  void NoteLogWrite(const TLogWriteResult& result);
  void ReportLogFailure();
  // Writes every queued record before the window goes; a failure is always shown.
  void WriteLogAtClose();
  QString FLogFailure;  // message of a failure not yet shown; empty when none
  bool FLogFailureShown = false;

  QHash<QObject*, TGrabSurface> FGrabSurfaces;
  TDrag FDrag;
  bool FShown = false;
};

}  // namespace vasorel
