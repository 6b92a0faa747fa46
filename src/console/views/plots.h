#pragma once

#include <QRect>
#include <QRgb>
#include <QWidget>

#include <optional>
#include <vector>

#include "analysis/loopanalysis.h"
#include "analysis/loopresponse.h"
#include "analysis/stepfit.h"

// The tool windows' small plots. Each keeps what it was given to show and paints what its frame
// (console/views/plotframe.h) computed. UI thread only.

namespace vasorel {

// The measured response of a step test with the fitted model's curve, in level change (%) over
// time from the valve's move (s).
class TStepPlot : public QWidget {
 public:
  explicit TStepPlot(QWidget* parent);
  // No samples: an empty frame.
  // The model's curve follows the test's valve moves (a step, or a pulse); none: one step of move.
  void Show(const std::vector<TStepSample>& samples, double level0, double move,
            const std::optional<TProcessModel>& model, const std::vector<TValveMove>& moves = {});

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<TStepSample> FSamples;
  double FLevel0 = 0;
  double FMove = 0;
  std::optional<TProcessModel> FModel;
  std::vector<TValveMove> FMoves;
};

// The Bode diagram of L(jω): magnitude in dB above, phase in degrees below, against ω on a log
// axis, with the crossovers and margins marked.
class TBodePlot : public QWidget {
 public:
  explicit TBodePlot(QWidget* parent);
  // No points: an empty frame.
  void Show(const std::vector<TBodePoint>& points, const TLoopFigures& figures);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<TBodePoint> FPoints;
  TLoopFigures FFigures;
};

// The predicted level over the measured one of a setpoint step, with the lagged setpoint.
class TResponsePlot : public QWidget {
 public:
  // The time axis shows at least `leastSpan` s.
  TResponsePlot(QWidget* parent, double leastSpan);
  void Show(const std::vector<TResponsePoint>& measured, const std::vector<TResponsePoint>& predicted);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double FLeastSpan;
  std::vector<TResponsePoint> FMeasured;
  std::vector<TResponsePoint> FPredicted;
};

// One contribution as a horizontal bar around a zero in the middle: −100 % at the left end, +100 %
// at the right; a value beyond the scale fills its half and is drawn with an arrow's tip.
class TContributionBar : public QWidget {
 public:
  TContributionBar(QWidget* parent, QRect place, QRgb color);
  // Nothing to show (the law did not run): an empty scale.
  void Show(bool active, double percent);
  bool Active() const { return FActive; }
  double Value() const { return FValue; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRgb FColor;
  bool FActive = false;
  double FValue = 0;
};

}  // namespace vasorel
