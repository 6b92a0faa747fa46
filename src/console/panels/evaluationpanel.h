#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

#include "analysis/evaluation.h"
#include "console/panels/toolwindow.h"

class QTableWidget;

namespace vasorel {

// The scorecard's columns as the evaluation file and the clipboard name them.
QStringList EvaluationHeader();

// Where an event began: the moment of its first refresh (the log's clock) and the same as seconds
// of simulated time from the run's start.
struct TEventStart {
  QDateTime Moment;
  double Seconds = 0;
};

// One event as the file and the clipboard write it: number, start (hh:nn:ss.zzz of its first
// refresh with the log's time separator; empty for an invalid moment), the start in seconds from
// the run's start (a number a spreadsheet subtracts), kind, r0, r1, Kp as the tuning panel shows
// it, TI and TD in whole ms, then the figures. Reals in the 0.0## pattern with the decimal mark of
// QLocale(); an undefined figure is an empty field.
QStringList EvaluationFields(const TEvent& event, const TEventStart& start);

// The panel "Evaluación": the run's events in a table, newest on top, the open one highlighted
// and updated live, and "Copiar" for a spreadsheet. The window feeds it. UI thread only.
class TEvaluationPanel : public TToolWindow {
 public:
  explicit TEvaluationPanel(QWidget* console);
  // Its size when shown first (the console places itself before building it).
  static QSize FirstSize();

  // Shows the events, oldest first as the evaluator keeps them; starts[i] is the moment of
  // events[i]'s first refresh. Rewrites only the rows of events new or open since the last call;
  // a shorter list than the last one starts the table again.
  void ShowEvents(const std::vector<TEvent>& events, const std::vector<TEventStart>& starts);
  // A line under the table, for what the window must tell besides the events; empty: the usual hint.
  void SetNote(const QString& note);

  // The table as a spreadsheet takes it: the file's header, then one line per row as shown,
  // fields separated by tabs, each line ended by a line feed.
  QString TableText() const;
  int EventCount() const { return static_cast<int>(FRows.size()); }
  // "Copiar": the table on the clipboard.
  void EvaluationCopyClick();

 private:
  QTableWidget* Table;
  TLabel* NoteLabel;
  TSpeedButton* CopyBt;

  void ShowRow(std::size_t index, const TEvent& event);
  void ShowNote();

  std::vector<QStringList> FRows;  // the file's fields of each shown event, oldest first
  std::size_t FFirstLive = 0;      // the first event that may still change
  QString FNote;
};

}  // namespace vasorel
