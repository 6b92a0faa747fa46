#pragma once

#include "console/panels/externalpanel.h"
#include "console/window/mainform.h"
#include "fieldbus/externalcontrol.h"
#include "fieldbus/modbusserver.h"

class QTimer;

namespace vasorel {

// The outside controller: the Modbus server, «Control externo» as a mode of the loop, the client's
// requests and the window «Conexión externa» (Ctrl+M). The room outlives the loop, whose steps run
// its parts.
class TMainForm::TExternalRoom : public TRefreshView {
 public:
  explicit TExternalRoom(TMainForm& form);

  TExternalPanel* Panel() { return FPanel.get(); }
  TModbusStart StartModbus(const TModbusEndpoint& endpoint);
  void ChooseMode(TControlMode mode);
  // The mode on the window and the trend's line, between runs too.
  void ShowMode();
  // The driven valve's slider after «Control externo», the trend's line and the window's watch.
  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) override;
  void RunStopped() override { ShowMode(); }

 private:
  void ShowServer();
  void HonourRequests();

  TMainForm& FForm;
  TLazyWindow<TExternalPanel> FPanel;
  TModbusServer FServer;
  TExternalControl FControl{FServer};
  TModbusEndpoint FEndpoint;  // the address and port asked for last
  TModbusRequests FSeen;      // the requests already taken (honoured or not)
  bool FHonour = false;
  bool FDone = false;       // the newest request was honoured
  bool FShowStood = false;  // out of «Control externo» into manual: the slider to show where the valve stood
  QTimer* FServerTimer = nullptr;
};

}  // namespace vasorel
