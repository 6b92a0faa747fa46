#include "console/window/mainform_log.h"

#include <QDateTime>
#include <QDir>

#include <utility>

#include "console/panels/graphpanel.h"
#include "console/support.h"
#include "console/widgets/application.h"
#include "console/window/mainform_evaluation.h"
#include "console/window/mainform_exercise.h"

// The window's side of the sample log: records from each refresh's snapshot, writes, and telling
// the operator when a write fails or the logs had to go to another folder.

namespace vasorel {

QString LogFailureText(const TLogWriteResult& failure, bool closing) {
  const QString file = QDir::toNativeSeparators(failure.File);
  const QString outcome = closing ? QStringLiteral("Los datos pendientes se pierden al cerrar.")
                                  : QStringLiteral("Los datos quedan en espera y se volverán a escribir más tarde.");
  return QStringLiteral("No se pudo escribir el registro en «%1»:\n%2\n\n%3").arg(file, failure.Error, outcome);
}

TMainForm::TLogRoom::TLogRoom(TMainForm& form) : FForm(form) { form.AddView(*this); }

void TMainForm::TLogRoom::RunStarted() {
  FForm.Log->StartRun(FForm.FRunStart);
  FLogFailureShown = false;
}

void TMainForm::TLogRoom::RecordRefresh(const TStepSnapshot& snapshot) {
  // The record is the process's, whether the chart is paused or not.
  if (!FForm.FGraphPanel->Saving()) return;
  NoteLogWrite(FForm.Log->AppendLogRecord(FForm.SimulatedMoment(snapshot), FmtFloat1(Tenths(snapshot.SpVal) / 10.0),
                                          FmtFloat1(Tenths(snapshot.InVal) / 10.0),
                                          FmtFloat1(Tenths(snapshot.OuVal) / 10.0)));
}

void TMainForm::TLogRoom::RunStopped() { NoteLogWrite(FForm.Log->EndRun()); }

void TMainForm::SaveStrLog() {
  FLogRoom->NoteLogWrite(Log->SaveStrLog());
  FLogRoom->ReportLogFailure();
}

void TMainForm::TLogRoom::NoteLogWrite(const TLogWriteResult& result) {
  if (!result.Ok && FLogFailure.isEmpty() && !(FForm.FExercise && FForm.FExercise->ResultsToldUnsaved(result.File))) {
    FLogFailure = LogFailureText(result, false);
  }
  NoteFolder();
  if (FForm.FExercise) FForm.FExercise->NoteResultsWrites(false);
}

void TMainForm::TLogRoom::NoteFolder() {
  if (QString note = FForm.Log->TakeFolderNote(); !note.isEmpty()) FLogFolderNote = note;
}

void TMainForm::TLogRoom::ReportLogFailure() {
  if (!FLogFolderNote.isEmpty()) ShowErrorBox(std::exchange(FLogFolderNote, QString()));
  if (FLogFailure.isEmpty()) return;
  const QString message = FLogFailure;
  FLogFailure.clear();
  if (FLogFailureShown) return;
  // Marked before the box: its event loop may run further refreshes, which must not show it again.
  FLogFailureShown = true;
  ShowErrorBox(message);
}

void TMainForm::TLogRoom::WriteLogAtClose() {
  TSampleLog* log = FForm.Log.get();
  if (!log) return;
  // A run cut short by the close still gets its evaluation file beside its log.
  if (FForm.FLoop->Running()) FForm.FEvaluation->QueueFile();
  // Outside a run only batches of earlier runs can still wait.
  const TLogWriteResult result = FForm.FLoop->Running() ? log->EndRun() : log->SaveStrLog();
  FLogFailure.clear();
  if (QString note = log->TakeFolderNote(); !note.isEmpty()) ShowErrorBox(note);
  if (!result.Ok) ShowErrorBox(LogFailureText(result, true));
}

}  // namespace vasorel
