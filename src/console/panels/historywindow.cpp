#include "console/panels/historywindow.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <span>

#include "analysis/runlog.h"
#include "console/panels/toolwindow.h"
#include "console/support.h"
#include "console/views/canvas32.h"
#include "console/widgets/application.h"
#include "console/widgets/theme.h"
#include "console/widgets/windowplace.h"

namespace vasorel {

namespace {

// The trend's colours and stroke.
constexpr QRgb SetpointColor = Opaque(ColorTraceSetpoint);
constexpr QRgb LevelColor = Opaque(ColorTraceLevel);
constexpr QRgb OutputColor = Opaque(ColorTraceOutput);
constexpr QRgb EventColor = Opaque(ColorEventMark);
constexpr QRgb GridGrey = Opaque(ColorPlotGrid);
constexpr QRgb PlotWhite = Opaque(ColorPaper);
constexpr double CurveWidth = 1.5;

constexpr int MarginLeft = 40;
constexpr int MarginRight = 14;
constexpr int MarginTop = 18;
constexpr int MarginBottom = 22;
constexpr double MinSpan = 0.2;       // s: about five refreshes across the whole width
constexpr double ShownSpan = 30;      // s: a young run is shown on the trend's 30 s
constexpr double ZoomPerNotch = 0.8;  // span kept by one wheel notch in
constexpr int LabelSpacing = 70;      // px: the least room between two time labels
// A path cut this many pixels outside a band: a stroke's ends and joins reach at most 0.75 px from
// their point, so the band sees the coverage of the whole path.
constexpr int BandMargin = 3;

// The spans of the time axis while the newest end follows, s: the run from its start on the first
// that holds it, so the picture grows by new columns and is drawn whole only when the run passes
// the right end (then twice as long, or so, as before).
constexpr double FollowSpans[] = {30, 60, 120, 300, 600, 1200, 1800, 3600, 7200, 10800, 21600, 43200, 86400};

double FollowSpan(double length) {
  for (double span : FollowSpans) {
    if (length <= span) return span;
  }
  double span = FollowSpans[std::size(FollowSpans) - 1];
  while (span < length) span *= 2;
  return span;
}

// Dash pattern of each run's lines, in px: solid, dashed, dotted.
const std::array<std::vector<double>, THistoryWindow::MaxRuns> Dashes{{{}, {7, 4}, {2, 3}}};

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

QString Percent(double value) { return FmtFloat1(value); }

QString ClockOf(const TRunStore& store, std::size_t i) {
  const auto ms = static_cast<std::int64_t>(std::llround(store.Time(i) * 1000.0));
  return QString::fromStdString(FormatClock(store.StartClock.value_or(0) + ms));
}

// "yyyy-mm-dd" of sample i, as the log writes it (a run may pass midnight); empty when unknown.
QString DateOf(const TRunStore& store, std::size_t i) {
  if (!store.StartDay) return {};
  constexpr std::int64_t Day = 24LL * 3600 * 1000;
  const std::int64_t ms = store.StartClock.value_or(0) + std::llround(store.Time(i) * 1000.0);
  const std::int64_t day = *store.StartDay + (ms >= 0 ? ms / Day : -((-ms + Day - 1) / Day));
  return QDate(1970, 1, 1).addDays(day).toString(QStringLiteral("yyyy-MM-dd"));
}

// "2024-03-15, 14:05:09.040 a 14:10:12.000 (5 min 3 s)": where a run lies in time.
QString SpanText(const TRunStore& store) {
  const std::size_t last = store.Size() - 1;
  const double seconds = store.EndTime() - store.StartTime();
  const auto whole = static_cast<long long>(std::floor(seconds));
  const QString length = whole >= 60 ? QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60)
                                     : QStringLiteral("%1 s").arg(FmtFloat1(seconds));
  QString date = DateOf(store, 0);
  const QString endDate = DateOf(store, last);
  const QString end = endDate != date ? endDate + u' ' + ClockOf(store, last) : ClockOf(store, last);
  if (!date.isEmpty()) date += QStringLiteral(", ");
  return QStringLiteral("%1%2 a %3 (%4)").arg(date, ClockOf(store, 0), end, length);
}

// A short line of a trace's colour, as the key of the exported picture shows it.
QPixmap ColorSwatch(QRgb color, const std::vector<double>& pattern) {
  QImage image(28, 12, QImage::Format_ARGB32);
  image.fill(Qt::white);
  TCanvas32 canvas;
  canvas.AddStrokeBrush(color, CurveWidth);
  canvas.Attach(image);
  StrokeDashed(canvas, {QPointF(1, 6), QPointF(27, 6)}, pattern);
  return QPixmap::fromImage(image);
}

QString EventText(const TRunEvent& event) {
  const QString kind = event.Kind == "automatico" ? QStringLiteral("automático") : QString::fromStdString(event.Kind);
  const QString change = event.Kind == "consigna"
                             ? QStringLiteral(" %1 → %2 %").arg(FmtFloat1(event.From), FmtFloat1(event.To))
                             : QString();
  return QStringLiteral("N.º %1 · %2%3 · %4 s").arg(event.Number).arg(kind, change, FmtFloat1(event.Time));
}

// A small picture of a run's line style, for the legend.
QPixmap StyleSwatch(std::size_t style, QRgb background = Opaque(ColorPanel)) {
  QImage image(28, 12, QImage::Format_ARGB32);
  image.fill(background);
  TCanvas32 canvas;
  canvas.AddStrokeBrush(Opaque(ColorInk), CurveWidth);
  canvas.Attach(image);
  StrokeDashed(canvas, {QPointF(1, 6), QPointF(27, 6)}, Dashes[style]);
  return QPixmap::fromImage(image);
}

}  // namespace

double NiceStep(double minStep) {
  if (!(minStep > 0)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(minStep)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= minStep * (1 - 1e-9)) return m * power;
  }
  return 10 * power;
}

struct THistoryWindow::TPlotView {
  double T0 = 0, T1 = 0;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int ImageWidth = 0, ImageHeight = 0;
  std::vector<const TRunStore*> Stores;
  std::vector<double> Shifts;
  std::vector<int> Aligned;
  std::vector<std::size_t> Events;  // each run's
  std::vector<std::size_t> Fixed;   // the samples of each run but the live one
  bool operator==(const TPlotView&) const = default;
};

struct THistoryWindow::TDrawing {
  QImage Curves;  // the plot image's plot area, in place, so lines leave it cleanly
  TCanvas32 Setpoint, Level, Output, Events;
  // What the plot image shows; any change of it draws the plot whole.
  std::optional<TPlotView> Shown;
  // Per shown run and channel, the decimation drawn; the live run's is kept as it grows.
  std::vector<std::array<TDecimation, 3>> Decimations;
  std::vector<int> GridRows;     // rows of the grid's lines, in the plot area
  std::vector<int> GridColumns;  // columns of the grid's lines, in the plot area
  std::vector<QPointF> Points;
  TDrawing() {
    Setpoint.AddStrokeBrush(SetpointColor, CurveWidth);
    Level.AddStrokeBrush(LevelColor, CurveWidth);
    Output.AddStrokeBrush(OutputColor, CurveWidth);
    Events.AddStrokeBrush(EventColor, 1.0);
  }
};

// The drawing surface: shows the window's plot image, the pointer's line and the readout box, and
// turns the mouse into zoom, pan, show-all and pointer moves.
class THistoryWindow::TPlot : public QWidget {
 public:
  explicit TPlot(THistoryWindow* owner) : QWidget(owner), FOwner(owner) {
    setObjectName(QStringLiteral("HistoryPlot"));
    setMouseTracking(true);
    setMinimumSize(320, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::CrossCursor);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const QImage& image = FOwner->PlotImage();
    // Its pixels are opaque: read as RGB in place, the copy into the window's buffer is a plain one.
    const QRect area = event->rect() & image.rect();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(
        area.topLeft(),
        QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32), area);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const THistoryFrame& f = FOwner->FFrame;
    if (!FOwner->FPointerX) return;
    const double x = *FOwner->FPointerX;
    if (x < f.Left || x >= f.Left + f.Width) return;
    painter.setPen(QColor::fromRgba(ColorPointerLine));
    painter.drawLine(QPointF(x + 0.5, f.Top), QPointF(x + 0.5, f.Top + f.Height - 1));
    const QStringList lines = FOwner->ReadoutLines();
    if (lines.isEmpty()) return;
    painter.setFont(ConsoleFont(FontPxRegular));
    const QFontMetrics metrics(painter.font());
    int w = 0;
    for (const QString& line : lines) w = std::max(w, metrics.horizontalAdvance(line));
    const int h = static_cast<int>(lines.size()) * metrics.height();
    QRect box(static_cast<int>(x) + 10, f.Top + 8, w + 12, h + 8);
    if (box.right() > f.Left + f.Width - 2) box.moveRight(static_cast<int>(x) - 10);
    painter.fillRect(box, QColor::fromRgba(ColorReadoutBox));
    painter.setPen(QColor::fromRgb(ColorLoopGrey));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) {
      painter.drawText(box.left() + 6, box.top() + 4 + metrics.ascent() + i * metrics.height(), lines[i]);
    }
  }
  void resizeEvent(QResizeEvent*) override {
    FOwner->UpdateFrame();
    FOwner->FPlotDirty = true;
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    FDragging = true;
    FLastX = event->position().x();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const double x = event->position().x();
    if (FDragging && (event->buttons() & Qt::LeftButton)) {
      FOwner->PanBy(x - FLastX);
      FLastX = x;
    }
    FOwner->SetPointer(x);
  }
  void mouseReleaseEvent(QMouseEvent*) override { FDragging = false; }
  void mouseDoubleClickEvent(QMouseEvent*) override { FOwner->ShowAll(); }
  void wheelEvent(QWheelEvent* event) override {
    FOwner->ZoomAt(event->position().x(), event->angleDelta().y() / 120.0);
    event->accept();
  }

 private:
  THistoryWindow* FOwner;
  bool FDragging = false;
  double FLastX = 0;
};

QSize THistoryWindow::FirstSize() { return {900, 430}; }

THistoryWindow::THistoryWindow(QWidget* console)
    : QWidget(console, Qt::Window), FDrawing(std::make_unique<TDrawing>()) {
  setObjectName(QStringLiteral("HistoryWindow"));
  setWindowTitle(QStringLiteral("Historial - %1").arg(ApplicationTitle()));
  setFont(ConsoleFont(FontPxRegular));
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor::fromRgb(ColorPanel));
  setPalette(colours);
  FRuns.resize(1);
  FRuns[0].Live = true;
  FRuns[0].Name = QStringLiteral("Marcha actual");

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);
  auto* bar = new QHBoxLayout;
  OpenBt = new QPushButton(QStringLiteral("Abrir registro…"), this);
  OpenBt->setObjectName(QStringLiteral("HistoryOpenBt"));
  OpenBt->setToolTip(QStringLiteral("Abre un registro guardado (Ctrl+O) y lo superpone a la marcha"));
  OpenBt->setFocusPolicy(Qt::NoFocus);
  bar->addWidget(OpenBt);
  ExportBt = new QPushButton(QStringLiteral("Exportar imagen…"), this);
  ExportBt->setObjectName(QStringLiteral("HistoryExportBt"));
  ExportBt->setToolTip(QStringLiteral("Guarda lo que se ve, con sus ejes y la leyenda, como imagen PNG"));
  ExportBt->setFocusPolicy(Qt::NoFocus);
  bar->addWidget(ExportBt);
  connect(ExportBt, &QPushButton::clicked, this, [this] { RunHandler([this] { ExportImageClick(); }); });
  bar->addStretch(1);
  column->addLayout(bar);
  // The runs on a row of their own, so three of them never widen the window past its screen.
  Legend = new QHBoxLayout;
  Legend->setSpacing(10);
  column->addLayout(Legend);
  Plot = new TPlot(this);
  column->addWidget(Plot, 1);
  connect(OpenBt, &QPushButton::clicked, this, [this] { RunHandler([this] { OpenLogClick(); }); });

  OpenAction = new QAction(QStringLiteral("Abrir registro…"), this);
  OpenAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  OpenAction->setShortcutContext(Qt::WindowShortcut);
  connect(OpenAction, &QAction::triggered, this, [this] { RunHandler([this] { OpenLogClick(); }); });
  addAction(OpenAction);
  CopyAction = new QAction(QStringLiteral("Copiar lectura"), this);
  CopyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  CopyAction->setShortcutContext(Qt::WindowShortcut);
  connect(CopyAction, &QAction::triggered, this, [this] { CopyReading(); });
  addAction(CopyAction);

  resize(FirstSize());
  RebuildLegend();
}

THistoryWindow::~THistoryWindow() = default;

void THistoryWindow::SetLiveRun(const TRunStore* store) {
  FRuns[0].Store = store;
  LiveRunStarted();
}

void THistoryWindow::LiveRunStarted() {
  FRuns[0].Shift = 0;
  FRuns[0].AlignedEvent = 0;
  FFollow = true;
  RebuildLegend();
  Redraw();
}

void THistoryWindow::LiveChanged() {
  const TRunStore* store = FRuns[0].Store;
  if (!store) return;
  // The legend's event list follows the run's events; rebuilt only when their number changes.
  if (FLegendEvents != store->Events.size() || FLegendLive != !store->Empty()) {
    RebuildLegend();
  }
  if (isHidden()) {
    FPlotDirty = true;
    return;
  }
  // A fixed view that does not reach the newest samples has nothing new to draw.
  if (!FFollow && !store->Empty() && store->EndTime() - FRuns[0].Shift < FFrame.T0) return;
  UpdateFrame();
  if (FPlotDirty || !ExtendPlot()) Redraw();
}

std::vector<const THistoryRun*> THistoryWindow::ShownRuns() const {
  std::vector<const THistoryRun*> shown;
  for (const THistoryRun& run : FRuns) {
    if (run.Store && !run.Store->Empty()) shown.push_back(&run);
  }
  return shown;
}

void THistoryWindow::FullRange(double& t0, double& t1) const {
  bool any = false;
  for (const THistoryRun* run : ShownRuns()) {
    const double a = run->Store->StartTime() - run->Shift;
    const double b = run->Store->EndTime() - run->Shift;
    t0 = any ? std::min(t0, a) : a;
    t1 = any ? std::max(t1, b) : b;
    any = true;
  }
  if (!any) t0 = t1 = 0;
  t1 = std::max(t1, t0 + ShownSpan);
}

void THistoryWindow::UpdateFrame() {
  FFrame.Left = MarginLeft;
  FFrame.Top = MarginTop;
  FFrame.Width = std::max(1, Plot->width() - MarginLeft - MarginRight);
  FFrame.Height = std::max(1, Plot->height() - MarginTop - MarginBottom);
  if (FFollow) {
    double t0 = 0, t1 = 0;
    FullRange(t0, t1);
    FFrame.T0 = t0;
    FFrame.T1 = t0 + FollowSpan(t1 - t0);
  }
}

QSize THistoryWindow::PlotSize() const {
  // Room for the plot area and its margins, however small the widget.
  return Plot->size().expandedTo(
      QSize(FFrame.Left + FFrame.Width + MarginRight, FFrame.Top + FFrame.Height + MarginBottom));
}

void THistoryWindow::Redraw() {
  UpdateFrame();
  FPlotDirty = true;
  Plot->update();
}

void THistoryWindow::ShowAll() {
  FFollow = true;
  Redraw();
}

void THistoryWindow::ZoomAt(double x, double notches) {
  if (notches == 0) return;
  UpdateFrame();
  double full0 = 0, full1 = 0;
  FullRange(full0, full1);
  const double span = FFrame.T1 - FFrame.T0;
  const double wanted = std::max(MinSpan, span * std::pow(ZoomPerNotch, notches));
  if (wanted >= full1 - full0) {
    ShowAll();
    return;
  }
  const double at = FFrame.TimeAt(std::clamp(x, double(FFrame.Left), double(FFrame.Left + FFrame.Width)));
  FFrame.T0 = at - (at - FFrame.T0) * wanted / span;
  FFrame.T1 = FFrame.T0 + wanted;
  FFollow = false;
  Redraw();
}

void THistoryWindow::PanBy(double dx) {
  if (dx == 0) return;
  UpdateFrame();
  double full0 = 0, full1 = 0;
  FullRange(full0, full1);
  const double span = FFrame.T1 - FFrame.T0;
  // Some of the runs stays in sight, however far the drag goes.
  const double t0 = std::clamp(FFrame.T0 - dx * span / FFrame.Width, full0 - 0.9 * span, full1 - 0.1 * span);
  FFrame.T0 = t0;
  FFrame.T1 = t0 + span;
  FFollow = false;
  Redraw();
}

void THistoryWindow::SetPointer(std::optional<double> x) {
  FPointerX = x;
  Plot->update();
}

QStringList THistoryWindow::ReadoutLines() const {
  QStringList lines;
  if (!FPointerX) return lines;
  const double t = FFrame.TimeAt(*FPointerX);
  const std::vector<const THistoryRun*> runs = ShownRuns();
  for (const THistoryRun* run : runs) {
    const TRunStore& store = *run->Store;
    const std::size_t i = *store.Nearest(t + run->Shift);
    const QString sp = Percent(store.Value(TChannel::Setpoint, i));
    const QString pv = Percent(store.Value(TChannel::Level, i));
    const QString out = Percent(store.Value(TChannel::Output, i));
    if (runs.size() == 1) {
      lines << ClockOf(store, i) << QStringLiteral("SP: %1 %").arg(sp) << QStringLiteral("Nivel: %1 %").arg(pv)
            << QStringLiteral("Salida: %1 %").arg(out);
    } else {
      lines << QStringLiteral("%1  %2").arg(run->Name, ClockOf(store, i))
            << QStringLiteral("   SP %1 · nivel %2 · salida %3 %").arg(sp, pv, out);
    }
  }
  return lines;
}

QString THistoryWindow::ReadingText() const {
  const std::vector<const THistoryRun*> runs = ShownRuns();
  if (runs.empty()) return {};
  const QChar tab = u'\t';
  QString text = QStringLiteral("marcha\tfecha\thora\tconsigna\tnivel\tsalida\n");
  for (const THistoryRun* run : runs) {
    const TRunStore& store = *run->Store;
    // Without a pointer yet, the newest sample.
    const std::size_t i = FPointerX ? *store.Nearest(FFrame.TimeAt(*FPointerX) + run->Shift) : store.Size() - 1;
    text += run->Name + tab + DateOf(store, i) + tab + ClockOf(store, i) + tab +
            Percent(store.Value(TChannel::Setpoint, i)) + tab + Percent(store.Value(TChannel::Level, i)) + tab +
            Percent(store.Value(TChannel::Output, i)) + u'\n';
  }
  return text;
}

void THistoryWindow::CopyReading() {
  const QString text = ReadingText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void THistoryWindow::AlignRun(int run, int eventNumber) {
  if (run < 0 || run >= static_cast<int>(FRuns.size()) || !FRuns[static_cast<std::size_t>(run)].Store) return;
  THistoryRun& r = FRuns[static_cast<std::size_t>(run)];
  r.AlignedEvent = 0;
  r.Shift = 0;
  for (const TRunEvent& event : r.Store->Events) {
    if (event.Number == eventNumber) {
      r.AlignedEvent = eventNumber;
      r.Shift = event.Time;
    }
  }
  Redraw();
}

bool THistoryWindow::OpenLog(const QString& file) {
  TOpenedRun opened = OpenSavedRun(QFile::encodeName(file).toStdString());
  const QString name = QFileInfo(file).fileName();
  QStringList problems;
  auto tell = [&problems](const QString& what, const std::optional<TFileProblem>& problem, std::size_t bad) {
    if (!problem) return;
    const QString reason = QString::fromStdString(problem->Reason);
    if (problem->Line == 0) {
      problems << QStringLiteral("«%1»: %2.").arg(what, reason);
    } else {
      QString text = QStringLiteral("«%1», línea %2: %3.").arg(what).arg(problem->Line).arg(reason);
      if (bad > 1) text += QStringLiteral(" Hay %1 líneas que no se pudieron leer.").arg(bad);
      problems << text;
    }
  };
  tell(name, opened.Log.Problem, opened.Log.BadLines);
  if (opened.Evaluation) {
    tell(QFileInfo(QString::fromStdString(opened.EvaluationFile)).fileName(), opened.Evaluation->Problem,
         opened.Evaluation->BadLines);
  }
  const bool read = !opened.Log.Store.Empty();
  if (read) {
    THistoryRun run;
    run.Owned = std::make_shared<TRunStore>(std::move(opened.Log.Store));
    run.Store = run.Owned.get();
    run.Name = name;
    // The live slot stays; the oldest opened run gives way.
    if (static_cast<int>(FRuns.size()) >= MaxRuns) FRuns.erase(FRuns.begin() + 1);
    FRuns.push_back(std::move(run));
    FFollow = true;
    RebuildLegend();
    KeepOnScreen();
    Redraw();
    emit logOpened(file);
  }
  if (!problems.isEmpty()) {
    const QString kept =
        read ? QStringLiteral("Se muestra lo que se pudo leer (%1 muestras).").arg(FRuns.back().Store->Size())
             : QStringLiteral("No se pudo leer ninguna muestra; no se abrió.");
    ShowErrorBox(QStringLiteral("No se pudo leer todo el registro:\n%1\n\n%2").arg(problems.join(u'\n'), kept));
  }
  return read;
}

QImage THistoryWindow::ExportPicture() {
  const QImage& plot = PlotImage();
  const std::vector<const THistoryRun*> runs = ShownRuns();
  constexpr int Margin = 16;
  constexpr int LineHeight = 18;
  const QFont font = ConsoleFont(FontPxRegular);
  const QFontMetrics metrics(font);
  // The title, a line per run, the key of the traces, then the plot.
  const int header = 36 + LineHeight * static_cast<int>(runs.size()) + LineHeight + 6;
  QImage picture(plot.width() + 2 * Margin, plot.height() + header + Margin, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(Qt::black);
  painter.setFont(ConsoleFont(FontPxRegular + 4, true));
  painter.drawText(Margin, 24, QStringLiteral("Historial - Vasorel - Tanque"));
  painter.setFont(font);
  int y = 36;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const THistoryRun& run = *runs[r];
    const QPixmap swatch = StyleSwatch(std::min<std::size_t>(r, Dashes.size() - 1), Opaque(ColorPaper));
    painter.drawPixmap(Margin, y, swatch);
    QString line = run.Name + QStringLiteral(": ") + SpanText(*run.Store);
    if (run.AlignedEvent) {
      line +=
          QStringLiteral("; el evento N.º %1 (%2 s) en el segundo 0").arg(run.AlignedEvent).arg(FmtFloat1(run.Shift));
    }
    painter.drawText(Margin + swatch.width() + 6, y + metrics.ascent(), line);
    y += LineHeight;
  }
  // The key: which colour is which trace, and the events' marks.
  struct TKey {
    QRgb Color;
    std::vector<double> Pattern;
    QString Name;
  };
  const std::array<TKey, 4> keys{{{SetpointColor, {}, QStringLiteral("Consigna SP")},
                                  {LevelColor, {}, QStringLiteral("Nivel medido")},
                                  {OutputColor, {}, QStringLiteral("Salida del controlador")},
                                  {EventColor, {3, 3}, QStringLiteral("Evento (con su número)")}}};
  int x = Margin;
  for (const TKey& key : keys) {
    const QPixmap swatch = ColorSwatch(key.Color, key.Pattern);
    painter.drawPixmap(x, y, swatch);
    x += swatch.width() + 4;
    painter.drawText(x, y + metrics.ascent(), key.Name);
    x += metrics.horizontalAdvance(key.Name) + 16;
  }
  painter.drawImage(Margin, header, plot);
  return picture;
}

bool THistoryWindow::ExportImage(const QString& file) {
  if (ExportPicture().save(file, "PNG")) return true;
  ShowErrorBox(QStringLiteral("No se pudo guardar la imagen en «%1».").arg(QDir::toNativeSeparators(file)));
  return false;
}

void THistoryWindow::ExportImageClick() {
  const QString suggested = QDir(LogFolder).filePath(QStringLiteral("historial.png"));
  const QString file = SaveFileDialog ? SaveFileDialog(suggested)
                                      : QFileDialog::getSaveFileName(this, QStringLiteral("Exportar imagen"), suggested,
                                                                     QStringLiteral("Imagen PNG (*.png)"));
  if (file.isEmpty()) return;
  ExportImage(file);
}

void THistoryWindow::OpenLogClick() {
  const QString file = OpenFileDialog ? OpenFileDialog(LogFolder)
                                      : QFileDialog::getOpenFileName(this, QStringLiteral("Abrir registro"), LogFolder,
                                                                     QStringLiteral("Registros (*.csv)"));
  if (file.isEmpty()) return;
  LogFolder = QFileInfo(file).absolutePath();
  if (isHidden()) Toggle();
  OpenLog(file);
}

void THistoryWindow::Toggle() {
  if (isHidden()) {
    show();
    raise();
    activateWindow();
  } else {
    RememberPlace(this);
    hide();
  }
}

void THistoryWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!FPlaced && parentWidget()) {
    FPlaced = true;
    PlaceBesideConsole(this, true);
  }
  Redraw();
}

void THistoryWindow::closeEvent(QCloseEvent* event) {
  RememberPlace(this);
  QWidget::closeEvent(event);
}

void THistoryWindow::KeepOnScreen() {
  if (isHidden()) return;
  if (layout() != nullptr) layout()->activate();
  if (const std::optional<QRect> held = HeldPlace(frameGeometry(), ScreenAreas(this))) {
    if (held->topLeft() != frameGeometry().topLeft()) move(held->topLeft());
  }
}

void THistoryWindow::RebuildLegend() {
  while (QLayoutItem* item = Legend->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  const TRunStore* live = FRuns[0].Store;
  FLegendEvents = live ? live->Events.size() : 0;
  FLegendLive = live && !live->Empty();
  std::size_t style = 0;
  for (std::size_t r = 0; r < FRuns.size(); ++r) {
    const THistoryRun& run = FRuns[r];
    if (!run.Store || run.Store->Empty()) continue;
    auto* swatch = new QLabel(this);
    swatch->setPixmap(StyleSwatch(style++));
    auto* name = new QLabel(run.Name, this);
    name->setFont(ConsoleFont(FontPxRegular, true));
    auto* align = new QComboBox(this);
    align->setObjectName(QStringLiteral("HistoryAlign%1").arg(r));
    align->setToolTip(QStringLiteral("Evento que se coloca en el segundo 0, para superponer las marchas"));
    align->setFocusPolicy(Qt::NoFocus);
    align->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    align->setMinimumContentsLength(16);
    align->addItem(QStringLiteral("Inicio"), 0);
    for (const TRunEvent& event : run.Store->Events) align->addItem(EventText(event), event.Number);
    align->setCurrentIndex(std::max(0, align->findData(run.AlignedEvent)));
    connect(align, &QComboBox::activated, this,
            [this, r, align](int index) { AlignRun(static_cast<int>(r), align->itemData(index).toInt()); });
    Legend->addWidget(swatch);
    Legend->addWidget(name);
    Legend->addWidget(align);
  }
  Legend->addStretch(1);
}

const QImage& THistoryWindow::PlotImage() {
  if (FPlotDirty || FPlotImage.size() != PlotSize()) DrawPlot();
  return FPlotImage;
}

const QImage& THistoryWindow::RedrawPlotImage() {
  DrawPlot();
  return FPlotImage;
}

THistoryWindow::TPlotView THistoryWindow::ShownView() const {
  TPlotView view;
  view.T0 = FFrame.T0;
  view.T1 = FFrame.T1;
  view.Left = FFrame.Left;
  view.Top = FFrame.Top;
  view.Width = FFrame.Width;
  view.Height = FFrame.Height;
  view.ImageWidth = PlotSize().width();
  view.ImageHeight = PlotSize().height();
  for (const THistoryRun* run : ShownRuns()) {
    view.Stores.push_back(run->Store);
    view.Shifts.push_back(run->Shift);
    view.Aligned.push_back(run->AlignedEvent);
    view.Events.push_back(run->Store->Events.size());
    if (!run->Live) view.Fixed.push_back(run->Store->Size());
  }
  return view;
}

void THistoryWindow::DrawCurves(std::optional<TColumnRange> band) {
  TDrawing& d = *FDrawing;
  const THistoryFrame& f = FFrame;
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

  const std::vector<const THistoryRun*> runs = ShownRuns();
  TCanvas32& eventsCanvas = d.Events;
  eventsCanvas.Attach(curves);
  for (const THistoryRun* run : runs) {
    for (const TRunEvent& event : run->Store->Events) {
      const double x = f.X(event.Time - run->Shift) - f.Left;
      if (x < -0.5 || x > f.Width - 0.5 || x < first - BandMargin || x > last + BandMargin) continue;
      StrokeDashed(eventsCanvas, {QPointF(x, 0), QPointF(x, f.Height)}, {3, 3}, clip);
    }
  }

  std::array<TCanvas32*, 3> canvases{&d.Setpoint, &d.Level, &d.Output};
  const std::array<QRgb, 3> canvasColors{SetpointColor, LevelColor, OutputColor};
  const std::array<TChannel, 3> channels{TChannel::Setpoint, TChannel::Level, TChannel::Output};
  std::vector<QPointF>& points = d.Points;
  const auto y = [&f](double v) { return f.Y(v) - f.Top; };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const TRunStore& store = *runs[r]->Store;
    const double shift = runs[r]->Shift;
    const std::vector<double>& dashes = Dashes[std::min<std::size_t>(r, Dashes.size() - 1)];
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const TDecimation& decimation = d.Decimations[r][c];
      if (decimation.Columns) {
        DrawColumnBars(curves, decimation.Spans, y, canvasColors[c], dashes, first, last);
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
        points.emplace_back(f.X(store.Time(i) - shift) - f.Left, y(store.Value(channels[c], i)));
      TCanvas32& canvas = *canvases[c];
      canvas.Attach(curves);
      StrokeDashed(canvas, points, dashes, clip);
    }
  }
}

bool THistoryWindow::ExtendPlot() {
  TDrawing& d = *FDrawing;
  // Drawn whole: another view, or the picture handed out and shared (its pixels are not ours).
  if (!d.Shown || FPlotImage.size() != PlotSize() || !FPlotImage.isDetached() || !(*d.Shown == ShownView()))
    return false;
  const std::vector<const THistoryRun*> runs = ShownRuns();
  if (runs.empty() || !runs.front()->Live) return true;
  const TRunStore& store = *runs.front()->Store;
  const THistoryFrame& f = FFrame;
  const double shift = runs.front()->Shift;
  std::array<TDecimation, 3>& kept = d.Decimations.front();
  const TDecimation before{kept[0].First,   kept[0].Last,   kept[0].Columns, {},
                           kept[0].InFirst, kept[0].InLast, kept[0].Samples};
  const std::array<TChannel, 3> channels{TChannel::Setpoint, TChannel::Level, TChannel::Output};
  // As columns, the bars of the column the first new sample falls in, in rows, as they stand: new
  // samples that leave every bar's rows as they were change no pixel.
  const auto rows = [&f](const TColumnSpan& span) {
    if (!span.Count) return std::pair<long, long>{-1, -1};
    return std::pair<long, long>{std::lround(f.Y(span.Max)), std::lround(f.Y(span.Min))};
  };
  std::size_t firstColumn = 0;
  std::array<std::pair<long, long>, 3> barsBefore{};
  if (before.Columns && before.InLast < store.Size()) {
    firstColumn = store.ColumnOf(before.InLast, f.T0 + shift, f.T1 + shift, f.Width);
    for (std::size_t c = 0; c < channels.size(); ++c) barsBefore[c] = rows(kept[c].Spans[firstColumn]);
  }
  for (std::size_t c = 0; c < channels.size(); ++c) {
    store.Extend(kept[c], channels[c], f.T0 + shift, f.T1 + shift, f.Width);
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
    for (std::size_t c = 0; same && c < channels.size(); ++c) same = rows(kept[c].Spans[firstColumn]) == barsBefore[c];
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
  DrawCurves(TColumnRange{first, last});
  // The readout box may read a new sample: with a pointer, the whole plot is shown again.
  if (FPointerX) {
    Plot->update();
  } else {
    Plot->update(QRect(f.Left + first, f.Top, last - first + 1, f.Height));
  }
  return true;
}

void THistoryWindow::DrawPlot() {
  FPlotDirty = false;
  UpdateFrame();
  const THistoryFrame& f = FFrame;
  TDrawing& d = *FDrawing;
  FPlotImage = QImage(PlotSize(), QImage::Format_ARGB32);
  FPlotImage.fill(QColor::fromRgb(ColorPanel));
  d.Curves = QImage(FPlotImage.bits() + static_cast<std::ptrdiff_t>(f.Top) * FPlotImage.bytesPerLine() +
                        static_cast<std::ptrdiff_t>(f.Left) * 4,
                    f.Width, f.Height, FPlotImage.bytesPerLine(), QImage::Format_ARGB32);

  // Grid: every 10 % across, every time label's step down.
  const double step = NiceStep(LabelSpacing * (f.T1 - f.T0) / f.Width);
  d.GridRows.clear();
  for (int p = 10; p < 100; p += 10) d.GridRows.push_back(static_cast<int>(std::lround(f.Y(p))) - f.Top);
  std::vector<double> ticks;
  for (double t = std::ceil(f.T0 / step) * step; t <= f.T1 + 1e-9; t += step) ticks.push_back(t);
  d.GridColumns.clear();
  for (double t : ticks) {
    const int x = static_cast<int>(std::lround(f.X(t))) - f.Left;
    if (x >= 0 && x < f.Width) d.GridColumns.push_back(x);
  }

  const std::vector<const THistoryRun*> runs = ShownRuns();
  const std::array<TChannel, 3> channels{TChannel::Setpoint, TChannel::Level, TChannel::Output};
  d.Decimations.assign(runs.size(), {});
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (std::size_t c = 0; c < channels.size(); ++c) {
      d.Decimations[r][c] =
          runs[r]->Store->Decimate(channels[c], f.T0 + runs[r]->Shift, f.T1 + runs[r]->Shift, f.Width);
    }
  }
  DrawCurves(std::nullopt);
  d.Shown = ShownView();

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

  QPainter painter(&FPlotImage);
  painter.setPen(QColor::fromRgb(ColorLoopGrey));
  painter.drawRect(f.Left - 1, f.Top - 1, f.Width + 1, f.Height + 1);
  painter.setFont(ConsoleFont(FontPxRegular));
  painter.setPen(Qt::black);
  const QFontMetrics metrics(painter.font());
  for (int p = 0; p <= 100; p += 20) {
    const QString text = QString::number(p);
    const int y = static_cast<int>(std::lround(f.Y(p)));
    painter.drawText(f.Left - 6 - metrics.horizontalAdvance(text), y + metrics.ascent() / 2 - 1, text);
  }
  painter.drawText(4, f.Top - 5, QStringLiteral("%"));
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  QLocale locale;
  // "2700", never "2.700": a group mark reads as a decimal one in the other convention.
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  const bool aligned = std::any_of(runs.begin(), runs.end(), [](const THistoryRun* run) { return run->AlignedEvent; });
  const QString unit = aligned ? QStringLiteral("s desde el evento") : QStringLiteral("s");
  const int unitLeft = f.Left + f.Width + MarginRight - 2 - metrics.horizontalAdvance(unit);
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
