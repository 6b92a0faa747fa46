#pragma once

#include <cstdint>

#include "control/stepmessage.h"

namespace vasorel {

// What the loop tells beside a refresh's snapshot when the refresh is shown: the process's time
// and the transmitter's dead time, as the loop stands at that moment.
struct TLoopReading {
  int Speed = 1;
  bool Paused = false;
  std::uint32_t UsedCycle = 0;  // steps in the last second
  double UsedTime = 0;          // mean time of a step, ms
  double TransportDelay = 0;    // s
};

// A part of the console that follows a run, as the window hands it to every view registered, in
// the order registered: the run's start; every refresh's snapshot to record (the trend's samples,
// the log, the evaluation, the history, the lab's tests); the newest of the refreshes handed over
// together to show; and the run's stop, which leaves the view at rest. A tool window the student
// shows or hides is handed the newest refresh to show again. UI thread only.
class TRefreshView {
 public:
  virtual ~TRefreshView() = default;
  virtual void RunStarted() {}
  virtual void RecordRefresh(const TStepSnapshot&) {}
  virtual void ShowRefresh(const TStepSnapshot&, const TLoopReading&) {}
  virtual void RunStopped() {}
  // A command of the student's reached the loop (TMainForm::GiveCommand), from any panel: between
  // runs no refresh follows to show what it changed.
  virtual void CommandGiven(bool running) { (void)running; }
};

}  // namespace vasorel
