#pragma once

#include <QCheckBox>
#include <QObject>
#include <QPoint>

#include <array>
#include <memory>

#include "console/views/refreshview.h"
#include "console/views/trendgraph.h"
#include "console/widgets/paintbox.h"
#include "console/widgets/widgets.h"

namespace vasorel {

// Who tells a line under the trend: the outside controller's state, the process's alarms and faults.
enum class TGraphNote { Control, Process };

// "G R A F I C O": the scrolling trend of the setpoint, level, output and error, the switches
// of its traces, "Pausa", "Guardar" and the scale label. It keeps the trend's samples, and the
// switches' states as values. UI thread only.
class TGraphPanel : public TPanel, public TRefreshView {
  Q_OBJECT

 public:
  explicit TGraphPanel(QWidget* window);
  ~TGraphPanel() override;

  // Where the focus goes after a trace is switched (the console's start panel).
  void SetFocusPark(QWidget* park) { FFocusPark = park; }

  // One refresh's samples (setpoint, level and output, %), unless "Pausa" is down.
  void PushSamples(double setpoint, double level, double output);
  // Draws the next frame from the samples and the checked traces, and shows it.
  void DrawTrend();
  // The bare grid, without samples: the first showing and a run's stop.
  void ShowBackground();
  void ClearSamples();
  // The line under the trend's left end: each source's text, the controller's first, in red when
  // any shown is an alarm; an empty text hides its source's.
  void ShowNote(const QString& text, bool alarm, TGraphNote source = TGraphNote::Control);

  bool Paused() const { return FPaused; }
  bool Saving() const { return FSaving; }
  // "Guardar" pressed and held while an exercise runs (its results go beside the log), or freed.
  void HoldSaving(bool held);
  TTraceFlags Traces() const { return FTraces; }
  const TTrendGraph& Graph() const { return *FGraph; }
  // The frame the trend shows now, as an image (for tests and pictures).
  QImage Frame() const { return FGraph->Frame(); }
  TTrendGraph& Graph() { return *FGraph; }

  // A run's refreshes: each one's samples, the trend drawn when shown with the level transmitter's
  // alarm on the line under it, the bare grid and no alarm at rest.
  void RecordRefresh(const TStepSnapshot& snapshot) override;
  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading&) override;
  void RunStopped() override;

  // The scale label's click: 30 s and 15 s in turn.
  void SpeedLabelClick();
  // A trace switched: shown from the next frame.
  void CheckClick();

 signals:
  // A right click on the trend, at a global position.
  void menuRequested(QPoint global);

 private:
  QCheckBox* SetPointCheck;
  QCheckBox* InputCheck;
  QCheckBox* OutputCheck;
  QCheckBox* ErrorCheck;
  TSpeedButton* PauseBt;
  TSpeedButton* SaveBt;
  TPaintBox32* GraphPaint32;
  TClickLabel* SpeedLabel;
  TLabel* NoteLabel;
  std::array<QString, 2> FNotes;
  std::array<bool, 2> FNoteAlarms{};
  std::unique_ptr<TTrendGraph> FGraph;
  QWidget* FFocusPark = nullptr;
  TTraceFlags FTraces;
  bool FPaused = false;
  bool FSaving = false;
};

}  // namespace vasorel
