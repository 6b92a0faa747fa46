#include <QDate>
#include <QTime>

#include "analysis/evaluation.h"
#include "console/panels/historywindow.h"
#include "console/window/mainform.h"

// The whole current run for the history window: every refresh's snapshot, in the run's own time.

namespace vasorel {

namespace {
// Two hours at 25 refreshes a second, kept without a reallocation.
constexpr std::size_t ReservedRefreshes = 2 * 3600 * 25;
}  // namespace

void TMainForm::StartHistory() {
  FHistory.Clear();
  FHistory.Reserve(ReservedRefreshes);
  FHistory.StartClock = FRunStart.time().msecsSinceStartOfDay();
  FHistory.StartDay = QDate(1970, 1, 1).daysTo(FRunStart.date());
  FHistoryFirstStep = 0;
  FHistoryEvents = 0;
  if (THistoryWindow* history = FHistoryWindow.Built()) history->LiveRunStarted();
}

void TMainForm::RecordHistory(const TStepSnapshot& snapshot) {
  if (FHistoryFirstStep == 0) FHistoryFirstStep = snapshot.Step;
  const TRunSample sample = RunSampleOf(snapshot, FHistoryFirstStep);
  try {
    FHistory.Add(sample);
  } catch (const std::invalid_argument&) {
    // A value that is not a number is not kept; the evaluation's note tells of it.
    return;
  }
  const std::vector<TEvent>& events = EvaluationEvents();
  if (events.size() != FHistoryEvents) {
    FHistory.Events = RunEventsOf(events);
    FHistoryEvents = events.size();
  }
}

}  // namespace vasorel
