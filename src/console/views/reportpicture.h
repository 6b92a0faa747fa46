#pragma once

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

#include "analysis/evaluation.h"
#include "console/views/trendgraph.h"
#include "control/tuningrules.h"
#include "model/plant.h"

namespace vasorel {

// What the report picture shows: the trend as the console holds it, and the words around it.
struct TReportInputs {
  // Tenths of a percent, newest first, as the trend lists keep them.
  TSampleList Setpoint;
  TSampleList Level;
  TSampleList Output;
  TTraceFlags Traces;
  int Speed = 1;                                // the trend's pixels per sample: 1 shows 30 s, 2 shows 15 s
  double RefreshPeriod = DefaultRefreshPeriod;  // s between samples
  QDateTime Moment;                             // of the newest sample
  TPlant Plant;
  TTuningInEffect Tuning;  // the tuning in effect now
  bool Automatic = false;
  std::optional<TEvent> Newest;  // the run's newest event, if any
};

// The picture for a lab report: the trend at twice the console's size with a time axis in
// seconds (0 at the newest sample), a 0-100 % axis and a legend of the shown traces, under a
// title with the moment, the plant, the tuning and the newest event's figures. Pure function of
// its inputs; the decimal mark is that of QLocale(). UI thread only (fonts).
QImage ReportPicture(const TReportInputs& inputs);

inline constexpr QSize ReportSize{1620, 800};
// Where the trend lies in the picture: 2 pixels for each pixel of the console's graph.
inline constexpr QRect ReportPlot{90, 170, 2 * GraphBmpWidth, 2 * GraphBmpHeight};

// The column of a moment `age` seconds before the newest sample and the row of a percentage,
// as real pixel coordinates inside ReportPlot (0 % on its bottom edge, 100 % on its top).
double ReportX(double age, int speed);
double ReportY(double percent);

// The title's lines: "Vasorel - Tanque · 15/03/2024 14:05:09", then the plant and the tuning.
QString ReportTitle(const QDateTime& moment);
QString ReportPlantText(const TPlant& plant);
QString ReportTuningText(const TTuningInEffect& tuning);

// Writes the picture as a PNG file, replacing the file whole or leaving it as it was. Answers
// the operator's error text, empty when saved.
QString SaveReportPicture(const QImage& picture, const QString& file);

}  // namespace vasorel
