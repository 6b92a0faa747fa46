#pragma once

#include <QCheckBox>
#include <QObject>
#include <QPoint>

#include <memory>

#include "console/views/trendgraph.h"
#include "console/widgets/paintbox.h"
#include "console/widgets/widgets.h"

namespace vasorel {

// "G R A F I C O": the scrolling trend of the setpoint, level, output and error, the switches
// of its traces, "Pausa", "Guardar" and the scale label. It keeps the trend's samples. UI thread only.
class TGraphPanel : public TPanel {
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
  // A line under the trend's left end (the outside controller's state); empty hides it.
  void ShowNote(const QString& text, bool alarm);

  bool Paused() const { return PauseBt->Down(); }
  bool Saving() const { return SaveBt->Down(); }
  // "Guardar" pressed and held while an exercise runs (its results go beside the log), or freed.
  void HoldSaving(bool held);
  TTraceFlags Traces() const;
  const TTrendGraph& Graph() const { return *FGraph; }
  // The frame the trend shows now, as an image (for tests and pictures).
  QImage Frame() const { return FGraph->Frame(); }
  TTrendGraph& Graph() { return *FGraph; }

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
  std::unique_ptr<TTrendGraph> FGraph;
  QWidget* FFocusPark = nullptr;
};

}  // namespace vasorel
