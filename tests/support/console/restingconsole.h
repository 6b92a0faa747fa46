#pragma once

#include <QApplication>
#include <QString>

#include <memory>

#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/testloops.h"

namespace vasorel::test {

// A console shown on its own (real) timer, its log in `logDir`: the tank at rest at 50 % with V1
// and V2 at 30 % and the setpoint at 50 %, the sliders showing them, in manual and not started.
inline std::unique_ptr<TMainForm> RestingConsole(const QString& logDir) {
  auto form = std::make_unique<TMainForm>();
  form->show();
  QApplication::processEvents();
  form->Log->LogDir = logDir + u'/';
  FillTank(form->Loop(), 50);
  form->Loop().SetDemand(TValveId::V1, 30);
  form->Loop().SetDemand(TValveId::V2, 30);
  ChargeTrack(*form)->ShowAmount(30);
  DischargeTrack(*form)->ShowAmount(30);
  SPTrack(*form)->ShowAmount(50);
  form->Loop().SetSetpoint(50);
  return form;
}

}  // namespace vasorel::test
