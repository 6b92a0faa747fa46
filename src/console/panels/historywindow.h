#pragma once

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/runhistory.h"
#include "console/panels/toolwindow.h"
#include "console/views/historyplot.h"
#include "console/views/plotframe.h"

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace vasorel {

// "Historial - Vasorel - Tanque": the whole current run and up to two saved ones laid over it, in the
// trend's colours, drawn with the console's AGG canvas. Wheel zooms time around the pointer, a drag
// pans, a double click shows everything (and the newest end follows again); a vertical line and a box
// read the runs at the pointer; Ctrl+C copies that reading for a spreadsheet; Ctrl+O ("Abrir registro…") opens a saved
// log with its evaluation file. It reads values only: the console's store of the current run, as a const reference. UI
// thread only.
class THistoryWindow : public TToolWindow {
  Q_OBJECT

 public:
  static constexpr int MaxRuns = 3;

  // A window of its own (parent: the console, so it closes with it), resizable, hidden.
  explicit THistoryWindow(QWidget* console = nullptr);
  // Its size when shown first (the console places itself before building it).
  static QSize FirstSize();
  ~THistoryWindow() override;

  // The store of the current run, kept by the console; the window only reads it. nullptr: none.
  void SetLiveRun(const TRunStore* store);
  // The console added a refresh (or events) to the live store: redraw when shown; the newest end
  // follows unless the student zoomed or moved.
  void LiveChanged();
  // A new run began (the store was cleared): show everything again.
  void LiveRunStarted();

  // Opens a saved log and its evaluation file beside it as one more run (the oldest opened one
  // gives way beyond MaxRuns). A damaged file shows what could be read and a Spanish box names its
  // first bad line. False when nothing could be read.
  bool OpenLog(const QString& file);
  // The file dialog of "Abrir registro…".
  void OpenLogClick();

  // Where "Abrir registro…" starts (the console's log folder); then the folder of the last file.
  QString LogFolder;
  // The file dialog, swapped by tests; returns the chosen file or empty.
  std::function<QString(const QString& folder)> OpenFileDialog;

  // "Exportar imagen…": the visible view with its axes under a title, a line per run (its line
  // style, name, date and time span, the event it is aligned on) and a key of the traces' colours,
  // as a PNG on white paper in the report picture's manner, so a printed one reads alone. False, with a box, when it
  // cannot be written.
  bool ExportImage(const QString& file);
  void ExportImageClick();
  // The save dialog of "Exportar imagen…", swapped by tests; returns the chosen file or empty.
  std::function<QString(const QString& suggested)> SaveFileDialog;
  // The picture ExportImage writes.
  QImage ExportPicture();

  // Copies ReadingText() to the clipboard (Ctrl+C); nothing when there is no sample.
  void CopyReading();
  // The reading at the pointer as every copy of ours is: the header line
  // "marcha\tfecha\thora\tconsigna\tnivel\tsalida", then one line per run shown with its sample
  // nearest the pointer's time (the newest without a pointer), tab-separated, values with the
  // locale's decimal mark, each line ended by a line feed; empty without samples.
  QString ReadingText() const;
  // The box's lines at the pointer, for every run.
  QStringList ReadoutLines() const;

  // Chooses the event of run `run` that sits at 0 of the time axis (0: the run's start).
  void AlignRun(int run, int eventNumber);

  // For tests and the lead: the runs, the frame, the pointer, the drawn plot.
  const std::vector<THistoryRun>& Runs() const { return FRuns; }
  const THistoryFrame& Frame() const { return FFrame; }
  bool Following() const { return FFollow; }
  void SetPointer(std::optional<double> x);
  const QImage& PlotImage();
  // The plot drawn whole now, as a zoom, scroll or resize draws it (the reference its growth by
  // new columns follows).
  const QImage& RedrawPlotImage();

  // Mouse, as the plot widget receives it (x in plot pixels).
  void ZoomAt(double x, double notches);
  void PanBy(double dx);
  void ShowAll();

 signals:
  // A log was opened (the console may name it in its title, say); file as given.
  void logOpened(const QString& file);

 protected:
  void showEvent(class QShowEvent* event) override;

 private:
  class TPlot;
  friend class TPlot;

  // Runs in drawing order: the live one first when it has samples, then the opened ones.
  std::vector<const THistoryRun*> ShownRuns() const;
  void FullRange(double& t0, double& t1) const;
  void UpdateFrame();
  // The plot image's size: the widget's, or more where its margins need it.
  QSize PlotSize() const;
  void Redraw();
  void RebuildLegend();
  // The plot drawn whole, for the view as it is.
  void DrawPlot();
  // The same view with the live run's new samples: draws only the columns they reach and shows
  // them; false when the view changed and the plot must be drawn whole.
  bool ExtendPlot();
  // Moves the shown window back wholly onto its screen when its content widened it.
  void KeepOnScreen();

  std::vector<THistoryRun> FRuns;  // FRuns[0] is the live slot (Store may be null)
  THistoryFrame FFrame;
  bool FFollow = true;
  std::optional<double> FPointerX;
  QImage FPlotImage;
  bool FPlotDirty = true;
  THistoryPlot FPlotter;

  TPlot* Plot = nullptr;
  QPushButton* OpenBt = nullptr;
  QPushButton* ExportBt = nullptr;
  QHBoxLayout* Legend = nullptr;
  QAction* OpenAction = nullptr;
  QAction* CopyAction = nullptr;
  std::size_t FLegendEvents = 0;  // the live run's events when the legend was built
  bool FLegendLive = false;       // whether the live run was in it
};

}  // namespace vasorel
