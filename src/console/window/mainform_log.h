#pragma once

#include <QString>

#include "console/window/mainform.h"

namespace vasorel {

// The error box's text for a log write that failed; closing tells that the records are lost.
QString LogFailureText(const TLogWriteResult& failure, bool closing);

// The window's side of the sample log: the run's file opened at its start and closed at its stop,
// a record of every refresh while "Guardar" is down, and telling the operator when a write fails
// or the logs had to go to another folder.
class TMainForm::TLogRoom : public TRefreshView {
 public:
  explicit TLogRoom(TMainForm& form);

  void RunStarted() override;
  void RecordRefresh(const TStepSnapshot& snapshot) override;
  // Every record of the run goes to the run's file, whether or not "Guardar" is still down.
  void RunStopped() override;

  // A write's result: a failure is kept to be told once the handler's work is done.
  void NoteLogWrite(const TLogWriteResult& result);
  // Where the logs went when their folder could not be made, to be told with the next report.
  void NoteFolder();
  // Tells what was kept: the folder's note, and a failure once per run.
  void ReportLogFailure();
  // Writes every queued record before the window goes; a failure is always shown.
  void WriteLogAtClose();

 private:
  TMainForm& FForm;
  QString FLogFailure;  // message of a failure not yet shown; empty when none
  bool FLogFailureShown = false;
  QString FLogFolderNote;  // where the logs went when their folder could not be made; not yet shown
};

}  // namespace vasorel
