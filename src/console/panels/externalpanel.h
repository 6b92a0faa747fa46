#pragma once

#include <QString>

#include <array>
#include <cstdint>

#include "console/panels/toolwindow.h"
#include "control/controlmode.h"
#include "fieldbus/endpoint.h"
#include "fieldbus/modbusserver.h"
#include "fieldbus/registermap.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace vasorel {

class TLedLamp;

// The window «Conexión externa»: the Modbus TCP server of an outside controller (where it listens,
// its switch, its clients, their requests a second and the last error), the control mode (manual,
// automático, control externo), the watchdog's state and its safe position, and whether the
// client's mode and setpoint requests are honoured. It parses what the student typed and
// announces values; the window starts the server, changes the mode and shows the results back.
// UI thread only.
class TExternalPanel : public TToolWindow {
  Q_OBJECT

 public:
  explicit TExternalPanel(QWidget* console);
  static QSize FirstSize();

  // The address and port in the fields (editable only while the server is stopped).
  void ShowEndpoint(const TModbusEndpoint& endpoint);
  // The server as it stands: its switch, where it listens, its clients, rate and last error.
  void ShowServer(const TModbusStatistics& stats);
  // A start that failed, in Spanish: shown as the last error until the next start.
  void ShowStartError(const QString& error);
  void ShowMode(TControlMode mode);
  // While an exercise sets the mode, the switch does not move.
  void LockMode(bool locked);
  // The watchdog of a refresh; `running`: a run is active (else the watch waits for one).
  void ShowWatch(TExternalWatchState state, bool running);
  void ShowSafeOpening(double percent);
  // The client's newest requests and whether the console did what they asked.
  void ShowRequests(const TModbusRequests& requests, bool done);
  bool HonourRequests() const;

  // The handlers. ServerBtClick parses the address and port (throws EConvertError, Spanish, and
  // announces nothing when they are not valid); SafeEditDone parses the safe position.
  void ServerBtClick();
  void SafeEditDone();
  void ModeClick(TControlMode mode);
  void HonourClick();

 signals:
  void startAsked(const QString& address, quint16 port);
  void stopAsked();
  void modeChosen(TControlMode mode);
  void safeOpeningChosen(double percent);
  void honourChanged(bool honour);

 private:
  QLineEdit* FAddressEdit;
  QLineEdit* FPortEdit;
  TSpeedButton* FServerBt;
  TLabel* FStatusLabel;
  TLabel* FRateLabel;
  std::array<std::array<TLabel*, 3>, MaxModbusClients> FClientLabels{};
  TLabel* FNoClientsLabel;
  TLabel* FErrorLabel;
  std::array<QRadioButton*, 3> FModeRadios{};
  TLedLamp* FWatchLed;
  TLabel* FWatchLabel;
  QLineEdit* FSafeEdit;
  QCheckBox* FHonourCheck;
  TLabel* FRequestsLabel;
  QString FStartError;
  double FSafeOpening = 0;
  bool FShowing = false;  // controls being set from values, not by the student
};

// The text of a client's time connected: "12 s", "3 min 05 s", "1 h 02 min".
QString ConnectedText(double seconds);

}  // namespace vasorel
