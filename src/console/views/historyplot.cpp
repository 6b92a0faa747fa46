#include "console/views/historyplot.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <span>

#include "console/widgets/palette.h"
#include "console/widgets/theme.h"

namespace vasorel {

namespace {

// The trend's colours and stroke.
constexpr QRgb SetpointColor = Opaque(ColorTraceSetpoint);
constexpr QRgb LevelColor = Opaque(ColorTraceLevel);
constexpr QRgb OutputColor = Opaque(ColorTraceOutput);
constexpr QRgb FlowMeasurementColor = Opaque(ColorTraceFlowMeasurement);
constexpr QRgb FlowSetpointColor = Opaque(ColorTraceFlowSetpoint);
constexpr QRgb FlowOutputColor = Opaque(ColorTraceFlowOutput);
constexpr QRgb PressureColor = Opaque(ColorTracePressure);
constexpr QRgb EventColor = Opaque(ColorEventMark);
constexpr QRgb GridGrey = Opaque(ColorPlotGrid);
constexpr QRgb PlotWhite = Opaque(ColorPaper);
constexpr double CurveWidth = 1.5;
// A path cut this many pixels outside a band: a stroke's ends and joins reach at most 0.75 px from
// their point, so the band sees the coverage of the whole path.
constexpr int BandMargin = 3;

// Renders the canvas's path whole, or changing only the pixels of `clip`'s columns.
void Render(TCanvas32& canvas, std::span<const TColumnRange> clip) {
  if (clip.empty()) {
    canvas.DrawPath();
  } else {
    canvas.DrawPath(clip);
  }
}

// Strokes a polyline with a dash pattern (empty: solid), the pattern running on across points;
// with a clip, only the pixels of its columns change.
void StrokeDashed(TCanvas32& canvas, const std::vector<QPointF>& points, const std::vector<double>& pattern,
                  std::span<const TColumnRange> clip = {}) {
  if (points.size() < 2) return;
  if (pattern.empty()) {
    canvas.MoveTo(points[0].x(), points[0].y());
    for (std::size_t i = 1; i < points.size(); ++i) canvas.LineTo(points[i].x(), points[i].y());
    Render(canvas, clip);
    return;
  }
  std::size_t dash = 0;
  double left = pattern[0];
  bool on = true;
  canvas.MoveTo(points[0].x(), points[0].y());
  for (std::size_t i = 1; i < points.size(); ++i) {
    QPointF from = points[i - 1];
    const QPointF to = points[i];
    double length = std::hypot(to.x() - from.x(), to.y() - from.y());
    while (length > left) {
      const double f = left / length;
      from = from + (to - from) * f;
      length -= left;
      if (on) {
        canvas.LineTo(from.x(), from.y());
      } else {
        canvas.MoveTo(from.x(), from.y());
      }
      on = !on;
      dash = (dash + 1) % pattern.size();
      left = pattern[dash];
    }
    left -= length;
    if (on) {
      canvas.LineTo(to.x(), to.y());
    } else {
      canvas.MoveTo(to.x(), to.y());
    }
  }
  Render(canvas, clip);
}

// A decimated curve as bars, one per pixel column from its min to its max, each reaching to the
// previous column's range so the line stays whole; plain pixel runs, since at a column per several
// samples an anti-aliased zigzag costs far more and shows nothing more. The bar is the trend's
// 1.5 px: a full column and half of the next. Dashes skip columns. Only pixel columns first to
// last change, each as the whole curve's drawing leaves it.
void DrawColumnBars(QImage& image, const std::vector<TColumnSpan>& spans, const std::function<double(double)>& y,
                    QRgb color, const std::vector<double>& pattern, int first, int last) {
  const int height = image.height();
  const int width = image.width();
  const QRgb half = qRgb((qRed(color) + 255) / 2, (qGreen(color) + 255) / 2, (qBlue(color) + 255) / 2);
  double period = 0;
  for (double dash : pattern) period += dash;
  const auto rangeOf = [&y](const TColumnSpan& span) {
    return std::pair<int, int>{static_cast<int>(std::lround(y(span.Max))), static_cast<int>(std::lround(y(span.Min)))};
  };
  // A pixel column takes its own bar and the half of the one before it.
  const int start = std::max(0, first - 1);
  std::optional<std::pair<int, int>> previous;
  for (int x = std::min(start, static_cast<int>(spans.size())) - 1; x >= 0; --x) {
    if (spans[static_cast<std::size_t>(x)].Count) {
      previous = rangeOf(spans[static_cast<std::size_t>(x)]);
      break;
    }
  }
  for (int x = start; x < static_cast<int>(spans.size()) && x < width && x <= last; ++x) {
    const TColumnSpan& span = spans[static_cast<std::size_t>(x)];
    if (!span.Count) continue;
    const std::pair<int, int> range = rangeOf(span);
    int top = range.first;
    int bottom = range.second;
    if (previous) {
      if (bottom < previous->first) bottom = previous->first;
      if (top > previous->second) top = previous->second;
    }
    previous = range;
    if (period > 0 && std::fmod(x, period) >= pattern[0]) continue;
    top = std::clamp(top, 0, height - 1);
    bottom = std::clamp(bottom, 0, height - 1);
    for (int row = top; row <= bottom; ++row) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
      if (x >= first) line[x] = color;
      if (x + 1 < width && x + 1 <= last && line[x + 1] != color) line[x + 1] = half;
    }
  }
}

// The channels drawn, the level loop's first; a run that had the flow loop active draws all.
constexpr std::array<TChannel, HistoryChannelCount> Channels{
    TChannel::Setpoint,     TChannel::Level,      TChannel::Output,  TChannel::FlowMeasurement,
    TChannel::FlowSetpoint, TChannel::FlowOutput, TChannel::Pressure};
constexpr std::array<QRgb, HistoryChannelCount> ChannelColors{
    SetpointColor, LevelColor, OutputColor, FlowMeasurementColor, FlowSetpointColor, FlowOutputColor, PressureColor};
std::size_t ChannelsOf(const TRunStore& store) { return store.HasFlow ? HistoryChannelCount : 3; }

}  // namespace

const std::array<std::vector<double>, 3> HistoryDashes{{{}, {7, 4}, {2, 3}}};

// A short line of a trace's colour, as the key of the exported picture shows it.
QPixmap HistoryColorSwatch(QRgb color, const std::vector<double>& pattern) {
  QImage image(28, 12, QImage::Format_ARGB32);
  image.fill(QColor::fromRgb(ColorPaper));
  TCanvas32 canvas;
  canvas.AddStrokeBrush(color, CurveWidth);
  canvas.Attach(image);
  StrokeDashed(canvas, {QPointF(1, 6), QPointF(27, 6)}, pattern);
  return QPixmap::fromImage(image);
}

void DrawHistoryKey(QPainter& painter, QPoint at, int lineHeight, bool flow) {
  struct TKey {
    QRgb Color;
    std::vector<double> Pattern;
    QString Name;
  };
  const std::array<TKey, 8> keys{{{SetpointColor, {}, QStringLiteral("Consigna SP")},
                                  {LevelColor, {}, QStringLiteral("Nivel medido")},
                                  {OutputColor, {}, QStringLiteral("Salida del controlador")},
                                  {EventColor, {3, 3}, QStringLiteral("Evento (con su número)")},
                                  {FlowMeasurementColor, {}, QStringLiteral("Caudal FT")},
                                  {FlowSetpointColor, {}, QStringLiteral("Consigna FC")},
                                  {FlowOutputColor, {}, QStringLiteral("Salida FC")},
                                  {PressureColor, {}, QStringLiteral("Presión p")}}};
  const QFontMetrics metrics(painter.font());
  const int left = at.x();
  for (std::size_t k = 0; k < (flow ? keys.size() : 4); ++k) {
    if (k == 4) at = QPoint(left, at.y() + lineHeight);
    const TKey& key = keys[k];
    const QPixmap swatch = HistoryColorSwatch(key.Color, key.Pattern);
    painter.drawPixmap(at, swatch);
    painter.drawText(at.x() + swatch.width() + 4, at.y() + metrics.ascent(), key.Name);
    at.rx() += swatch.width() + 4 + metrics.horizontalAdvance(key.Name) + 16;
  }
}

// A small picture of a run's line style, for the legend.
QPixmap HistoryStyleSwatch(std::size_t style, QRgb background) {
  QImage image(28, 12, QImage::Format_ARGB32);
  image.fill(background);
  TCanvas32 canvas;
  canvas.AddStrokeBrush(Opaque(ColorInk), CurveWidth);
  canvas.Attach(image);
  StrokeDashed(canvas, {QPointF(1, 6), QPointF(27, 6)}, HistoryDashes[std::min(style, HistoryDashes.size() - 1)]);
  return QPixmap::fromImage(image);
}

struct THistoryPlot::TDrawing {
  QImage Curves;  // the plot image's plot area, in place, so lines leave it cleanly
  std::array<TCanvas32, HistoryChannelCount> Traces;
  TCanvas32 Events;
  // What the plot image shows; any change of it draws the plot whole.
  std::optional<TView> Shown;
  // Per shown run and channel, the decimation drawn; the live run's is kept as it grows.
  std::vector<std::array<TDecimation, HistoryChannelCount>> Decimations;
  std::vector<int> GridRows;     // rows of the grid's lines, in the plot area
  std::vector<int> GridColumns;  // columns of the grid's lines, in the plot area
  std::vector<QPointF> Points;
  TDrawing() {
    for (std::size_t c = 0; c < HistoryChannelCount; ++c) Traces[c].AddStrokeBrush(ChannelColors[c], CurveWidth);
    Events.AddStrokeBrush(EventColor, 1.0);
  }
};

THistoryPlot::THistoryPlot() : FDrawing(std::make_unique<TDrawing>()) {}

THistoryPlot::~THistoryPlot() = default;

THistoryPlot::TView THistoryPlot::View(const THistoryFrame& f, QSize size,
                                       const std::vector<const THistoryRun*>& runs) {
  TView view;
  view.T0 = f.T0;
  view.T1 = f.T1;
  view.Left = f.Left;
  view.Top = f.Top;
  view.Width = f.Width;
  view.Height = f.Height;
  view.ImageWidth = size.width();
  view.ImageHeight = size.height();
  for (const THistoryRun* run : runs) {
    view.Stores.push_back(run->Store);
    view.Shifts.push_back(run->Shift);
    view.Aligned.push_back(run->AlignedEvent);
    view.Events.push_back(run->Store->Events.size());
    view.Flow.push_back(run->Store->HasFlow);
    if (!run->Live) view.Fixed.push_back(run->Store->Size());
  }
  return view;
}

void THistoryPlot::DrawCurves(const THistoryFrame& f, const std::vector<const THistoryRun*>& runs,
                              std::optional<TColumnRange> band) {
  TDrawing& d = *FDrawing;
  QImage& curves = d.Curves;
  const int first = band ? band->First : 0;
  const int last = band ? band->Last : f.Width - 1;
  const std::vector<TColumnRange> clip = band ? std::vector<TColumnRange>{*band} : std::vector<TColumnRange>{};

  // Paper and grid: every 10 % across, every time label's step down.
  for (int y = 0; y < f.Height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(curves.scanLine(y));
    const bool grid = std::find(d.GridRows.begin(), d.GridRows.end(), y) != d.GridRows.end();
    std::fill(row + first, row + last + 1, grid ? GridGrey : PlotWhite);
    for (int x : d.GridColumns) {
      if (x >= first && x <= last) row[x] = GridGrey;
    }
  }

  TCanvas32& eventsCanvas = d.Events;
  eventsCanvas.Attach(curves);
  for (const THistoryRun* run : runs) {
    for (const TRunEvent& event : run->Store->Events) {
      const double x = f.X(event.Time - run->Shift) - f.Left;
      if (x < -0.5 || x > f.Width - 0.5 || x < first - BandMargin || x > last + BandMargin) continue;
      StrokeDashed(eventsCanvas, {QPointF(x, 0), QPointF(x, f.Height)}, {3, 3}, clip);
    }
  }

  std::vector<QPointF>& points = d.Points;
  const auto y = [&f](double v) { return f.Y(v) - f.Top; };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const TRunStore& store = *runs[r]->Store;
    const double shift = runs[r]->Shift;
    const std::vector<double>& dashes = HistoryDashes[std::min<std::size_t>(r, HistoryDashes.size() - 1)];
    // The flow loop's traces under the level's, which stay on top.
    for (std::size_t c = ChannelsOf(store); c-- > 0;) {
      const TDecimation& decimation = d.Decimations[r][c];
      if (decimation.Columns) {
        DrawColumnBars(curves, decimation.Spans, y, ChannelColors[c], dashes, first, last);
        continue;
      }
      std::size_t from = decimation.First;
      std::size_t to = decimation.Last;
      // A solid line in a band: only the samples near it, from the last one left of its left cut
      // to the first one right of its right cut. A dashed one keeps its pattern's phase: whole.
      if (band && dashes.empty() && from < to) {
        from = std::clamp(store.LowerBound(f.TimeAt(f.Left + first - BandMargin) + shift), from + 1, to) - 1;
        to = std::clamp(store.LowerBound(f.TimeAt(f.Left + last + BandMargin) + shift) + 1, from + 1, to);
      }
      points.clear();
      for (std::size_t i = from; i < to; ++i)
        points.emplace_back(f.X(store.Time(i) - shift) - f.Left, y(store.Value(Channels[c], i)));
      TCanvas32& canvas = d.Traces[c];
      canvas.Attach(curves);
      StrokeDashed(canvas, points, dashes, clip);
    }
  }
}

bool THistoryPlot::Extend(QImage& image, QSize size, const THistoryFrame& f,
                          const std::vector<const THistoryRun*>& runs, std::optional<TColumnRange>& changed) {
  changed.reset();
  TDrawing& d = *FDrawing;
  // Drawn whole: another view, or the picture handed out and shared (its pixels are not ours).
  if (!d.Shown || image.size() != size || !image.isDetached() || !(*d.Shown == View(f, size, runs))) return false;
  if (runs.empty() || !runs.front()->Live) return true;
  const TRunStore& store = *runs.front()->Store;
  const double shift = runs.front()->Shift;
  std::array<TDecimation, HistoryChannelCount>& kept = d.Decimations.front();
  const TDecimation before{kept[0].First,   kept[0].Last,   kept[0].Columns, {},
                           kept[0].InFirst, kept[0].InLast, kept[0].Samples};
  const std::size_t channels = ChannelsOf(store);
  // As columns, the bars of the column the first new sample falls in, in rows, as they stand: new
  // samples that leave every bar's rows as they were change no pixel.
  const auto rows = [&f](const TColumnSpan& span) {
    if (!span.Count) return std::pair<long, long>{-1, -1};
    return std::pair<long, long>{std::lround(f.Y(span.Max)), std::lround(f.Y(span.Min))};
  };
  std::size_t firstColumn = 0;
  std::array<std::pair<long, long>, HistoryChannelCount> barsBefore{};
  if (before.Columns && before.InLast < store.Size()) {
    firstColumn = store.ColumnOf(before.InLast, f.T0 + shift, f.T1 + shift, f.Width);
    for (std::size_t c = 0; c < channels; ++c) barsBefore[c] = rows(kept[c].Spans[firstColumn]);
  }
  for (std::size_t c = 0; c < channels; ++c) {
    store.Extend(kept[c], Channels[c], f.T0 + shift, f.T1 + shift, f.Width);
    // From lines to columns: every column changes.
    if (kept[c].Columns != before.Columns) return false;
  }
  // The columns the new samples reach: their own (and the half of the last one's bar), or from the
  // newest sample drawn before (its end becomes a join) to the newest one now.
  int first = 0, last = -1;
  const TDecimation& now = kept[0];
  if (now.Columns) {
    if (now.InLast == before.InLast) return true;
    const std::size_t lastColumn = store.ColumnOf(now.InLast - 1, f.T0 + shift, f.T1 + shift, f.Width);
    bool same = lastColumn == firstColumn;
    for (std::size_t c = 0; same && c < channels; ++c) same = rows(kept[c].Spans[firstColumn]) == barsBefore[c];
    if (same) return true;
    first = static_cast<int>(firstColumn);
    last = static_cast<int>(lastColumn) + 1;
  } else {
    if (now.Last == before.Last || before.Last == 0) return now.Last == before.Last;
    const double from = f.X(store.Time(before.Last - 1) - shift) - f.Left;
    const double to = f.X(store.Time(now.Last - 1) - shift) - f.Left;
    first = static_cast<int>(std::floor(std::min(from, to))) - 2;
    last = static_cast<int>(std::ceil(std::max(from, to))) + 2;
  }
  first = std::max(first, 0);
  last = std::min(last, f.Width - 1);
  if (first > last) return true;
  changed = TColumnRange{first, last};
  DrawCurves(f, runs, changed);
  return true;
}

void THistoryPlot::Draw(QImage& image, QSize size, const THistoryFrame& f,
                        const std::vector<const THistoryRun*>& runs) {
  TDrawing& d = *FDrawing;
  image = QImage(size, QImage::Format_ARGB32);
  image.fill(QColor::fromRgb(ColorPanel));
  d.Curves = QImage(image.bits() + static_cast<std::ptrdiff_t>(f.Top) * image.bytesPerLine() +
                        static_cast<std::ptrdiff_t>(f.Left) * 4,
                    f.Width, f.Height, image.bytesPerLine(), QImage::Format_ARGB32);

  // Grid: every 10 % across, every time label's step down.
  const THistoryGrid grid = HistoryGrid(f, HistoryLabelSpacing);
  const double step = grid.Step;
  const std::vector<double>& ticks = grid.Ticks;
  d.GridRows = grid.Rows;
  d.GridColumns = grid.Columns;

  d.Decimations.assign(runs.size(), {});
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (std::size_t c = 0; c < ChannelsOf(*runs[r]->Store); ++c) {
      d.Decimations[r][c] =
          runs[r]->Store->Decimate(Channels[c], f.T0 + runs[r]->Shift, f.T1 + runs[r]->Shift, f.Width);
    }
  }
  DrawCurves(f, runs, std::nullopt);
  d.Shown = View(f, size, runs);

  struct TMark {
    double X;
    int Number;
  };
  std::vector<TMark> marks;
  for (const THistoryRun* run : runs) {
    for (const TRunEvent& event : run->Store->Events) {
      const double x = f.X(event.Time - run->Shift) - f.Left;
      if (x < -0.5 || x > f.Width - 0.5) continue;
      marks.push_back({x + f.Left, event.Number});
    }
  }

  QPainter painter(&image);
  painter.setPen(QColor::fromRgb(ColorLoopGrey));
  painter.drawRect(f.Left - 1, f.Top - 1, f.Width + 1, f.Height + 1);
  painter.setFont(ConsoleFont(FontPxRegular));
  painter.setPen(QColor::fromRgb(ColorInk));
  const QFontMetrics metrics(painter.font());
  for (int p = 0; p <= 100; p += 20) {
    const QString text = QString::number(p);
    const int y = static_cast<int>(std::lround(f.Y(p)));
    painter.drawText(f.Left - 6 - metrics.horizontalAdvance(text), y + metrics.ascent() / 2 - 1, text);
  }
  painter.drawText(4, f.Top - 5, QStringLiteral("%"));
  const int decimals = grid.Decimals;
  QLocale locale;
  // "2700", never "2.700": a group mark reads as a decimal one in the other convention.
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  const bool aligned = std::any_of(runs.begin(), runs.end(), [](const THistoryRun* run) { return run->AlignedEvent; });
  const QString unit = aligned ? QStringLiteral("s desde el evento") : QStringLiteral("s");
  const int unitLeft = f.Left + f.Width + HistoryMarginRight - 2 - metrics.horizontalAdvance(unit);
  for (double t : ticks) {
    const double x = f.X(t);
    const QString text = locale.toString(std::abs(t) < step * 1e-6 ? 0.0 : t, 'f', decimals);
    const int w = metrics.horizontalAdvance(text);
    // No label under the unit's text, which would read as one word with it.
    if (x - w / 2.0 < f.Left - 10 || x + w / 2.0 > unitLeft - 4) continue;
    painter.drawText(QPointF(x - w / 2.0, f.Top + f.Height + 3 + metrics.ascent()), text);
  }
  painter.drawText(unitLeft, f.Top + f.Height + 3 + metrics.ascent(), unit);
  painter.setPen(QColor::fromRgb(EventColor));
  for (const TMark& mark : marks) {
    const QString text = QString::number(mark.Number);
    painter.drawText(QPointF(mark.X - metrics.horizontalAdvance(text) / 2.0, f.Top - 4), text);
  }
  if (runs.empty()) {
    painter.setPen(QColor::fromRgb(ColorEventMark));
    painter.drawText(QRect(f.Left, f.Top, f.Width, f.Height), Qt::AlignCenter,
                     QStringLiteral("Sin muestras: la marcha se guarda aquí mientras corre.\n"
                                    "«Abrir registro…» (Ctrl+O) muestra una marcha guardada."));
  }
}

}  // namespace vasorel
