/*
 * Draws the current run and up to two opened logs on one time axis, and turns the mouse into zoom,
 * pan and a readout. Each run keeps its own times; its Shift is subtracted to place it on the
 * shared axis and added back to look a sample up. Changes to the view mark the plot dirty, and the
 * next paint draws it through PlotImage, while new live samples first try to extend the image
 * already drawn. FFollow decides whether UpdateFrame refits the time range or leaves it where the
 * user put it. ShownRuns gives plot, readout, copied text and exported picture the same runs in
 * the same order.
 */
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

// UpdateFrame takes these off the widget's size and PlotSize adds them back, so both have to use
// the same values.
constexpr int MarginLeft = HistoryMarginLeft;
constexpr int MarginRight = HistoryMarginRight;
constexpr int MarginTop = HistoryMarginTop;
constexpr int MarginBottom = HistoryMarginBottom;
constexpr double MinSpan = 0.2;       // s: about five refreshes across the whole width
constexpr double ShownSpan = 30;      // s: a young run is shown on the trend's 30 s
constexpr double ZoomPerNotch = 0.8;  // span kept by one wheel notch in
QString Percent(double value) { return FmtFloat1(value); }

// Rounds the run time to whole milliseconds before adding the start clock: 2.0406 s becomes 2041
// ms. Without a StartClock it counts from 0, so the text is the time since the run's zero.
QString ClockOf(const TRunStore& store, std::size_t i) {
  const auto ms = static_cast<std::int64_t>(std::llround(store.Time(i) * 1000.0));
  return QString::fromStdString(FormatClock(store.StartClock.value_or(0) + ms));
}

// "yyyy-mm-dd" of sample i, as the log writes it (a run may pass midnight); empty when unknown.
QString DateOf(const TRunStore& store, std::size_t i) {
  // Without a start day there is no date at all; callers treat the empty string as "unknown" and
  // leave the date out.
  if (!store.StartDay) return {};
  constexpr std::int64_t Day = 24LL * 3600 * 1000;
  const std::int64_t ms = store.StartClock.value_or(0) + std::llround(store.Time(i) * 1000.0);
  // Whole days from the start day, rounded down on both sides of zero. A run started at 23:59:59
  // has 86401000 ms two seconds later, which gives day +1; -1 ms gives day -1, where plain
  // division would give 0.
  const std::int64_t day = *store.StartDay + (ms >= 0 ? ms / Day : -((-ms + Day - 1) / Day));
  return QDate(1970, 1, 1).addDays(day).toString(QStringLiteral("yyyy-MM-dd"));
}

// "2024-03-15, 14:05:09.040 a 14:10:12.000 (5 min 3 s)": where a run lies in time.
QString SpanText(const TRunStore& store) {
  // Needs at least one sample, since Size() - 1 would wrap around on an empty store. The caller
  // takes its runs from ShownRuns, which leaves empty ones out.
  const std::size_t last = store.Size() - 1;
  const double seconds = store.EndTime() - store.StartTime();
  const auto whole = static_cast<long long>(std::floor(seconds));
  // From one minute on the fraction is dropped: 303.7 s reads "5 min 3 s", while 12.3 s keeps its
  // decimal.
  const QString length = whole >= 60 ? QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60)
                                     : QStringLiteral("%1 s").arg(FmtFloat1(seconds));
  QString date = DateOf(store, 0);
  const QString endDate = DateOf(store, last);
  // The end carries a date only when it differs from the start's. With an unknown start day both
  // dates are empty and equal, so just the clocks remain.
  const QString end = endDate != date ? endDate + u' ' + ClockOf(store, last) : ClockOf(store, last);
  if (!date.isEmpty()) date += QStringLiteral(", ");
  return QStringLiteral("%1%2 a %3 (%4)").arg(date, ClockOf(store, 0), end, length);
}

// Only a "consigna" event has a change worth showing, from its old to its new value; for other
// kinds that part is empty.
QString EventText(const TRunEvent& event) {
  const QString kind = event.Kind == "automatico" ? QStringLiteral("automático") : QString::fromStdString(event.Kind);
  const QString change = event.Kind == "consigna"
                             ? QStringLiteral(" %1 → %2 %").arg(FmtFloat1(event.From), FmtFloat1(event.To))
                             : QString();
  // The number goes in first, then the three strings in a single pass, so nothing inside them is
  // taken for a place marker.
  return QStringLiteral("N.º %1 · %2%3 · %4 s").arg(event.Number).arg(kind, change, FmtFloat1(event.Time));
}

}  // namespace

// The drawing surface: shows the window's plot image, the pointer's line and the readout box, and
// turns the mouse into zoom, pan, show-all and pointer moves.
class THistoryWindow::TPlot : public QWidget {
 public:
  explicit TPlot(THistoryWindow* owner) : QWidget(owner), FOwner(owner) {
    setObjectName(QStringLiteral("HistoryPlot"));
    // Without tracking, Qt sends moves only while a button is held, and the readout would follow
    // the pointer only during a drag.
    setMouseTracking(true);
    setMinimumSize(320, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::CrossCursor);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    // Asked for before the frame is used: when the plot is dirty this call draws it and updates
    // FFrame, which places the line and the box below.
    const QImage& image = FOwner->PlotImage();
    // Its pixels are opaque: read as RGB in place, the copy into the window's buffer is a plain one.
    const QRect area = event->rect() & image.rect();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // This image borrows the plot's pixels without copying them, so it must not outlive the call.
    // Only the exposed area is copied.
    painter.drawImage(
        area.topLeft(),
        QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32), area);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const THistoryFrame& f = FOwner->FFrame;
    if (!FOwner->FPointerX) return;
    const double x = *FOwner->FPointerX;
    // The right edge is outside: with Left 50 and Width 400, x = 449 gets a line and x = 450 none.
    // In the margins neither line nor box appears.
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
    // The box flips to the pointer's other side when it would pass the plot's right edge. With
    // Left 50, Width 400, x = 400 and text 100 px wide, its right edge would be 521, beyond 448,
    // so it is moved to 390.
    if (box.right() > f.Left + f.Width - 2) box.moveRight(static_cast<int>(x) - 10);
    painter.fillRect(box, QColor::fromRgba(ColorReadoutBox));
    painter.setPen(QColor::fromRgb(ColorLoopGrey));
    // With a one-pixel pen drawRect reaches one pixel past the rectangle's size, hence the
    // adjustment that keeps the border on the filled box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(QColor::fromRgb(ColorInk));
    for (int i = 0; i < lines.size(); ++i) {
      // drawText takes the baseline, so the ascent is added to the top of each line. The 6 and 4
      // are half of the 12 and 8 added to the box's size.
      painter.drawText(box.left() + 6, box.top() + 4 + metrics.ascent() + i * metrics.height(), lines[i]);
    }
  }
  // The frame is updated at once, not at the next paint, so pointer positions are already
  // converted with the new width.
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
    // The button state is checked as well as the flag, so a drag whose release never arrived does
    // not go on panning.
    if (FDragging && (event->buttons() & Qt::LeftButton)) {
      // Passes just the step since the last move, because PanBy shifts the frame it finds; the
      // total distance would be counted again on every move.
      FOwner->PanBy(x - FLastX);
      FLastX = x;
    }
    FOwner->SetPointer(x);
  }
  void mouseReleaseEvent(QMouseEvent*) override { FDragging = false; }
  // Qt sends this in place of the second press, so no drag starts here.
  void mouseDoubleClickEvent(QMouseEvent*) override { FOwner->ShowAll(); }
  void wheelEvent(QWheelEvent* event) override {
    // One wheel notch is 120 units. A finer device sending 30 gives a quarter notch, and a purely
    // sideways scroll gives 0, which ZoomAt ignores.
    FOwner->ZoomAt(event->position().x(), event->angleDelta().y() / 120.0);
    event->accept();
  }

 private:
  THistoryWindow* FOwner;
  bool FDragging = false;
  // The pointer's x at the last press or drag step, in plot pixels; it means something only while
  // FDragging is set.
  double FLastX = 0;
};

QSize THistoryWindow::FirstSize() { return {900, 430}; }

THistoryWindow::THistoryWindow(QWidget* console)
    : TToolWindow(console, QStringLiteral("Historial"), FirstSize(), ColorPanel, TResizable{}) {
  setObjectName(QStringLiteral("HistoryWindow"));
  setFont(ConsoleFont(FontPxRegular));
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor::fromRgb(ColorPanel));
  setPalette(colours);
  // Slot 0 is made here and never removed, so the other methods use FRuns[0] without checking the
  // size. Its store stays null until SetLiveRun.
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

  // Needs the Legend layout built above. No run has samples yet, so it leaves just the stretch.
  RebuildLegend();
}

THistoryWindow::~THistoryWindow() = default;

// The store is borrowed, not owned: it has to stay alive until another one, or nullptr, is set
// here. The view is reset as for a new run, since an alignment refers to the old store's events.
void THistoryWindow::SetLiveRun(const TRunStore* store) {
  FRuns[0].Store = store;
  LiveRunStarted();
}

// Shift is the time of an event of the previous run and would misplace the new one, so it goes
// back to the start. Opened runs keep their alignment.
void THistoryWindow::LiveRunStarted() {
  FRuns[0].Shift = 0;
  FRuns[0].AlignedEvent = 0;
  FFollow = true;
  RebuildLegend();
  Redraw();
}

// Does the least work a refresh allows: nothing but a mark when hidden, nothing when the live run
// lies outside a fixed view, the new columns when the view still fits, and a whole redraw
// otherwise.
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
  // A following view may change its range with the new sample, so the frame is brought up to date
  // before ExtendPlot compares it with what is drawn.
  UpdateFrame();
  if (FPlotDirty || !ExtendPlot()) Redraw();
}

// The pointers go into FRuns and hold only until a run is added or removed, so callers use them at
// once. Every store returned has a sample, which is what lets callers dereference Nearest and take
// Size() - 1.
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
    // On the shared axis an aligned run can begin below zero: 0 to 100 s with its event at 40 s
    // covers -40 to 60.
    const double a = run->Store->StartTime() - run->Shift;
    const double b = run->Store->EndTime() - run->Shift;
    t0 = any ? std::min(t0, a) : a;
    t1 = any ? std::max(t1, b) : b;
    any = true;
  }
  if (!any) t0 = t1 = 0;
  // A run 12 s old gives 0 to 30, and no run at all gives 0 to 30 too, so the span is never zero.
  t1 = std::max(t1, t0 + ShownSpan);
}

void THistoryWindow::UpdateFrame() {
  FFrame.Left = MarginLeft;
  FFrame.Top = MarginTop;
  // At least one pixel each way, because PanBy divides by the width.
  FFrame.Width = std::max(1, Plot->width() - MarginLeft - MarginRight);
  FFrame.Height = std::max(1, Plot->height() - MarginTop - MarginBottom);
  // When not following, T0 and T1 stay as ZoomAt or PanBy left them and only the pixel area
  // changes.
  if (FFollow) {
    double t0 = 0, t1 = 0;
    FullRange(t0, t1);
    FFrame.T0 = t0;
    FFrame.T1 = t0 + HistoryFollowSpan(t1 - t0);
  }
}

QSize THistoryWindow::PlotSize() const {
  // Room for the plot area and its margins, however small the widget.
  return Plot->size().expandedTo(
      QSize(FFrame.Left + FFrame.Width + MarginRight, FFrame.Top + FFrame.Height + MarginBottom));
}

// Draws nothing itself: the next paint sees the mark and draws, so several calls before it cost
// one drawing.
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
  // Two notches in keep 0.8 × 0.8 = 0.64 of the span, so 10 s become 6.4 s; one notch out divides
  // by 0.8 and gives 12.5 s.
  const double wanted = std::max(MinSpan, span * std::pow(ZoomPerNotch, notches));
  // Zooming out to the full range or beyond turns following on again instead of fixing a view
  // wider than the data.
  if (wanted >= full1 - full0) {
    ShowAll();
    return;
  }
  const double at = FFrame.TimeAt(std::clamp(x, double(FFrame.Left), double(FFrame.Left + FFrame.Width)));
  // Keeps the time under the pointer at the same place. In a view of 0 to 100 s, one notch in at
  // 25 s gives a span of 80, T0 = 25 - 25 × 0.8 = 5 and T1 = 85, and 25 s is still a quarter of
  // the way across.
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

// Only repaints; the plot image stays as it is, since line and box are painted over it. An empty
// value removes both.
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
    // The axis time plus Shift is the run's own time, so aligned runs are each read at their
    // matching moment.
    const std::size_t i = *store.Nearest(t + run->Shift);
    const QString sp = Percent(store.Value(TChannel::Setpoint, i));
    const QString pv = Percent(store.Value(TChannel::Level, i));
    const QString out = Percent(store.Value(TChannel::Output, i));
    // A single run needs no name and gets a line per value. With more, each run takes two lines
    // headed by its name.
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
    // An unknown date leaves its column empty but keeps the tab, so the later columns stay in
    // place.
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

// `run` is the position in FRuns, not among the shown runs. The view's range is kept when the user
// has fixed it.
void THistoryWindow::AlignRun(int run, int eventNumber) {
  if (run < 0 || run >= static_cast<int>(FRuns.size()) || !FRuns[static_cast<std::size_t>(run)].Store) return;
  THistoryRun& r = FRuns[static_cast<std::size_t>(run)];
  // Reset before the search, so 0 or a number that no event has puts the run back on its start.
  // Event 3 at 42.5 s gives Shift 42.5, and that moment lands on 0.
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
  // Taken before the store is moved out below, because the answer is needed again for the message
  // and the result.
  const bool read = !opened.Log.Store.Empty();
  if (read) {
    THistoryRun run;
    // The samples live on the heap and the run shares their ownership, so the plain Store pointer
    // stays right when the vector moves its elements.
    run.Owned = std::make_shared<TRunStore>(std::move(opened.Log.Store));
    run.Store = run.Owned.get();
    run.Name = name;
    // The live slot stays; the oldest opened run gives way.
    if (static_cast<int>(FRuns.size()) >= MaxRuns) FRuns.erase(FRuns.begin() + 1);
    FRuns.push_back(std::move(run));
    FFollow = true;
    // Rebuilt at once because the removal shifts the positions that the old alignment boxes hold.
    // It may also widen the window, so KeepOnScreen comes after it.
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
  // The view as zoomed or panned. The pointer's line and box belong to the widget's paint and are
  // not in this image.
  const QImage& plot = PlotImage();
  const std::vector<const THistoryRun*> runs = ShownRuns();
  constexpr int Margin = 16;
  constexpr int LineHeight = 18;
  const QFont font = ConsoleFont(FontPxRegular);
  const QFontMetrics metrics(font);
  // The title, a line per run, the key of the traces (a second line with the flow loop's), then the plot.
  const bool flow = std::any_of(runs.begin(), runs.end(), [](const THistoryRun* run) { return run->Store->HasFlow; });
  // Two runs without flow give 36 + 18 × 3 + 6 = 96 px above the plot; with a flow loop in either
  // run it is 114.
  const int header = 36 + LineHeight * static_cast<int>(runs.size() + (flow ? 2 : 1)) + 6;
  QImage picture(plot.width() + 2 * Margin, plot.height() + header + Margin, QImage::Format_RGB32);
  picture.fill(QColor::fromRgb(ColorPaper));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(QColor::fromRgb(ColorInk));
  painter.setFont(ConsoleFont(FontPxRegular + 4, true));
  painter.drawText(Margin, 24, QStringLiteral("Historial - Vasorel - Tanque"));
  painter.setFont(font);
  int y = 36;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const THistoryRun& run = *runs[r];
    // The index counts shown runs, as the legend's style counter does, so a run has the same line
    // style in both.
    const QPixmap swatch = HistoryStyleSwatch(r, Opaque(ColorPaper));
    painter.drawPixmap(Margin, y, swatch);
    QString line = run.Name + QStringLiteral(": ") + SpanText(*run.Store);
    if (run.AlignedEvent) {
      line +=
          QStringLiteral("; el evento N.º %1 (%2 s) en el segundo 0").arg(run.AlignedEvent).arg(FmtFloat1(run.Shift));
    }
    painter.drawText(Margin + swatch.width() + 6, y + metrics.ascent(), line);
    y += LineHeight;
  }
  DrawHistoryKey(painter, {Margin, y}, LineHeight, flow);
  painter.drawImage(Margin, header, plot);
  return picture;
}

bool THistoryWindow::ExportImage(const QString& file) {
  // The format is named, so the file is a PNG whatever its suffix.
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
  // Remembered before reading, so the next dialog starts here even if this file turns out
  // unreadable.
  LogFolder = QFileInfo(file).absolutePath();
  // Comes before OpenLog, because KeepOnScreen does nothing while the window is hidden.
  if (isHidden()) Toggle();
  OpenLog(file);
}

void THistoryWindow::showEvent(QShowEvent* event) {
  TToolWindow::showEvent(event);
  // While hidden, LiveChanged only marks the plot, so the frame is brought up to date here.
  Redraw();
}

void THistoryWindow::KeepOnScreen() {
  if (isHidden()) return;
  // The layout is worked out now; otherwise frameGeometry would still give the size from before
  // the legend changed.
  if (layout() != nullptr) layout()->activate();
  if (const std::optional<QRect> held = HeldPlace(frameGeometry(), ScreenAreas(this))) {
    if (held->topLeft() != frameGeometry().topLeft()) move(held->topLeft());
  }
}

void THistoryWindow::RebuildLegend() {
  while (QLayoutItem* item = Legend->takeAt(0)) {
    // Taking an item out of a layout does not delete its widget, so the two are released
    // separately. The widget goes with deleteLater, after events under way have finished with it.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  const TRunStore* live = FRuns[0].Store;
  // What LiveChanged compares with to tell whether the legend is out of date.
  FLegendEvents = live ? live->Events.size() : 0;
  FLegendLive = live && !live->Empty();
  // The style counts shown runs while r counts slots. With an empty live slot and one log, that
  // log has style 0, as in the plot, but r = 1 for AlignRun.
  std::size_t style = 0;
  for (std::size_t r = 0; r < FRuns.size(); ++r) {
    const THistoryRun& run = FRuns[r];
    if (!run.Store || run.Store->Empty()) continue;
    auto* swatch = new QLabel(this);
    swatch->setPixmap(HistoryStyleSwatch(style++, Opaque(ColorPanel)));
    auto* name = new QLabel(run.Name, this);
    name->setFont(ConsoleFont(FontPxRegular, true));
    auto* align = new QComboBox(this);
    align->setObjectName(QStringLiteral("HistoryAlign%1").arg(r));
    align->setToolTip(QStringLiteral("Evento que se coloca en el segundo 0, para superponer las marchas"));
    align->setFocusPolicy(Qt::NoFocus);
    align->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The width rests on 16 characters and not on the longest event, so long event texts do not
    // widen the window.
    align->setMinimumContentsLength(16);
    align->addItem(QStringLiteral("Inicio"), 0);
    for (const TRunEvent& event : run.Store->Events) align->addItem(EventText(event), event.Number);
    // findData gives -1 when the aligned event is not in the list; the box then shows "Inicio",
    // whose data is 0.
    align->setCurrentIndex(std::max(0, align->findData(run.AlignedEvent)));
    // `activated` comes only from the user's choice, so setting the index above does not trigger
    // an alignment.
    connect(align, &QComboBox::activated, this,
            [this, r, align](int index) { AlignRun(static_cast<int>(r), align->itemData(index).toInt()); });
    Legend->addWidget(swatch);
    Legend->addWidget(name);
    Legend->addWidget(align);
  }
  Legend->addStretch(1);
}

const QImage& THistoryWindow::PlotImage() {
  // The size is checked too, so a resized widget never gets an image made for its old size.
  if (FPlotDirty || FPlotImage.size() != PlotSize()) DrawPlot();
  return FPlotImage;
}

const QImage& THistoryWindow::RedrawPlotImage() {
  DrawPlot();
  return FPlotImage;
}

bool THistoryWindow::ExtendPlot() {
  std::optional<TColumnRange> changed;
  // False means the drawn image cannot be continued and the caller has to redraw it whole. Success
  // with no range means that no column changed.
  if (!FPlotter.Extend(FPlotImage, PlotSize(), FFrame, ShownRuns(), changed)) return false;
  if (!changed) return true;
  // The readout box may read a new sample: with a pointer, the whole plot is shown again.
  if (FPointerX) {
    Plot->update();
  } else {
    // Columns count from the plot area's left edge and both ends are included: First 10 and Last
    // 12 repaint 3 px starting at Left + 10.
    Plot->update(QRect(FFrame.Left + changed->First, FFrame.Top, changed->Last - changed->First + 1, FFrame.Height));
  }
  return true;
}

void THistoryWindow::DrawPlot() {
  FPlotDirty = false;
  // Before PlotSize, which reads the frame's size. The image alone is redrawn here; showing it is
  // up to the caller.
  UpdateFrame();
  FPlotter.Draw(FPlotImage, PlotSize(), FFrame, ShownRuns());
}

}  // namespace vasorel
