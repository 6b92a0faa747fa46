#include <QDateTime>
#include <QDir>

#include <utility>

#include "console/support.h"
#include "console/widgets/application.h"
#include "console/window/mainform.h"

// The window's side of the sample log: records from each refresh's snapshot, writes, and telling
// the operator when a write fails or the logs had to go to another folder.

namespace vasorel {

QString LogFailureText(const TLogWriteResult& failure, bool closing) {
  const QString file = QDir::toNativeSeparators(failure.File);
  const QString outcome = closing ? QStringLiteral("Los datos pendientes se pierden al cerrar.")
                                  : QStringLiteral("Los datos quedan en espera y se volverán a escribir más tarde.");
  return QStringLiteral("No se pudo escribir el registro en «%1»:\n%2\n\n%3").arg(file, failure.Error, outcome);
}

void TMainForm::AppendLogRecord(const QDateTime& at, std::int32_t setpoint, std::int32_t level, std::int32_t output) {
  NoteLogWrite(Log->AppendLogRecord(at, FmtFloat1(setpoint / 10.0), FmtFloat1(level / 10.0), FmtFloat1(output / 10.0)));
}

void TMainForm::SaveStrLog() {
  NoteLogWrite(Log->SaveStrLog());
  ReportLogFailure();
}

void TMainForm::NoteLogWrite(const TLogWriteResult& result) {
  if (!result.Ok && FLogFailure.isEmpty() && !ResultsToldUnsaved(result.File)) {
    FLogFailure = LogFailureText(result, false);
  }
  if (QString note = Log->TakeFolderNote(); !note.isEmpty()) FLogFolderNote = note;
  NoteResultsWrites(false);
}

void TMainForm::ReportLogFailure() {
  if (!FLogFolderNote.isEmpty()) ShowErrorBox(std::exchange(FLogFolderNote, QString()));
  if (FLogFailure.isEmpty()) return;
  const QString message = FLogFailure;
  FLogFailure.clear();
  if (FLogFailureShown) return;
  // Marked before the box: its event loop may run further refreshes, which must not show it again.
  FLogFailureShown = true;
  ShowErrorBox(message);
}

void TMainForm::WriteLogAtClose() {
  if (!Log) return;
  // A run cut short by the close still gets its evaluation file beside its log.
  if (FLoop->Running()) QueueEvaluationFile();
  // Outside a run only batches of earlier runs can still wait.
  const TLogWriteResult result = FLoop->Running() ? Log->EndRun() : Log->SaveStrLog();
  FLogFailure.clear();
  if (QString note = Log->TakeFolderNote(); !note.isEmpty()) ShowErrorBox(note);
  if (!result.Ok) ShowErrorBox(LogFailureText(result, true));
}

}  // namespace vasorel
