#include "console/window/mainform_history.h"

#include <QDate>
#include <QTime>

#include "analysis/evaluation.h"
#include "console/panels/historywindow.h"

// The whole current run for the history window: every refresh's snapshot, in the run's own time.

namespace vasorel {

namespace {
// Two hours at 25 refreshes a second, kept without a reallocation.
constexpr std::size_t ReservedRefreshes = 2 * 3600 * 25;
}  // namespace

TMainForm::THistoryRoom::THistoryRoom(TMainForm& form) : FForm(form) {
  FWindow.SetBuild(
      [&form, this] {
        auto* history = new THistoryWindow(&form);
        if (form.Log) history->LogFolder = form.Log->LogDir;
        history->SetLiveRun(&FStore);
        return history;
      },
      THistoryWindow::FirstSize());
  form.HistoryAction = form.AddTool(FWindow, QStringLiteral("Historial"), QKeySequence(Qt::CTRL | Qt::Key_H));
  form.AddView(*this);
}

THistoryWindow* TMainForm::HistoryWindow() { return FHistory->Window(); }

void TMainForm::THistoryRoom::ShowLogFolder() {
  if (THistoryWindow* history = FWindow.Built()) history->LogFolder = FForm.Log->LogDir;
}

void TMainForm::THistoryRoom::RunStarted() {
  FStore.Clear();
  FStore.Reserve(ReservedRefreshes);
  FStore.StartClock = FForm.FRunStart.time().msecsSinceStartOfDay();
  FStore.StartDay = QDate(1970, 1, 1).daysTo(FForm.FRunStart.date());
  FFirstStep = 0;
  FEvents = 0;
  if (THistoryWindow* history = FWindow.Built()) history->LiveRunStarted();
}

void TMainForm::THistoryRoom::RecordRefresh(const TStepSnapshot& snapshot) {
  if (FFirstStep == 0) FFirstStep = snapshot.Step;
  const TRunSample sample = RunSampleOf(snapshot, FFirstStep);
  try {
    FStore.Add(sample);
    if (snapshot.Flow.Active) FStore.HasFlow = true;
  } catch (const std::invalid_argument&) {
    // A value that is not a number is not kept; the evaluation's note tells of it.
    return;
  }
  const std::vector<TEvent>& events = FForm.EvaluationEvents();
  if (events.size() != FEvents) {
    FStore.Events = RunEventsOf(events);
    FEvents = events.size();
  }
}

void TMainForm::THistoryRoom::ShowRefresh(const TStepSnapshot&, const TLoopReading&) {
  if (THistoryWindow* history = FWindow.Built()) history->LiveChanged();
}

}  // namespace vasorel
