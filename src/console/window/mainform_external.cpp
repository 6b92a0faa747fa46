#include <QTimer>

#include "console/panels/externalpanel.h"
#include "console/panels/graphpanel.h"
#include "console/panels/startpanel.h"
#include "console/panels/variablespanel.h"
#include "console/views/pipeview.h"
#include "console/widgets/application.h"
#include "console/window/mainform.h"
#include "exercise/actions.h"
#include "fieldbus/externalcontrol.h"
#include "fieldbus/modbusserver.h"

// The outside controller: the Modbus server, «Control externo» as a mode of the loop, the client's
// requests and the window «Conexión externa».

namespace vasorel {

namespace {

// How often the window tells the server's clients and figures while the server runs.
constexpr int ServerShowMs = 250;

// The line under the trend in «Control externo».
QString ExternalNote(TExternalWatchState state, double safeOpening) {
  switch (state) {
    case TExternalWatchState::Waiting:
      return QStringLiteral("Control externo: la válvula espera la primera escritura del cliente");
    case TExternalWatchState::Active:
      return QStringLiteral("Control externo: activo");
    case TExternalWatchState::Holding:
      return QStringLiteral("Control externo: sin escrituras, la válvula mantiene la última demanda");
    case TExternalWatchState::Safe:
      return QStringLiteral("Control externo: sin escrituras, válvula en la posición segura (%1)")
          .arg(PercentText(safeOpening));
    case TExternalWatchState::Off:
      break;
  }
  return QStringLiteral("Control externo");
}

}  // namespace

struct TMainForm::TExternalRoom {
  TModbusServer Server;
  TExternalControl Control{Server};
  TModbusEndpoint Endpoint;  // the address and port asked for last
  TModbusRequests Seen;      // the requests already taken (honoured or not)
  bool Honour = false;
  bool Done = false;       // the newest request was honoured
  bool ShowStood = false;  // out of «Control externo» into manual: the slider to show where the valve stood
  QTimer* ServerTimer = nullptr;
};

void TMainForm::BuildExternal() {
  FExternal = std::make_shared<TExternalRoom>();
  FExternal->Control.AddTo(*FLoop);
  FExternal->ServerTimer = new QTimer(this);
  FExternal->ServerTimer->setInterval(ServerShowMs);
  connect(FExternal->ServerTimer, &QTimer::timeout, this, [this] {
    RunHandler([this] {
      HonourRequests();
      ShowExternalServer();
    });
  });
  FExternalPanel.SetBuild(
      [this] {
        TExternalPanel* panel = AdoptToolWindow(new TExternalPanel(this));
        TExternalRoom& room = *FExternal;
        panel->ShowEndpoint(room.Endpoint);
        panel->ShowSafeOpening(room.Control.WatchSettings().SafeOpening);
        panel->ShowServer(room.Server.Statistics());
        panel->ShowRequests(room.Server.LastRequests(), room.Done);
        connect(panel, &TExternalPanel::startAsked, this, [this](const QString& address, quint16 port) {
          RunHandler([&] {
            TModbusEndpoint endpoint;
            endpoint.Ok = true;
            endpoint.Address = address.toStdString();
            endpoint.Port = port;
            const TModbusStart start = StartModbus(endpoint);
            if (!start.Ok)
              ShowErrorBox(QString::fromStdString("No se pudo iniciar el servidor Modbus. " + start.Error));
          });
        });
        BindHandler(panel, &TExternalPanel::stopAsked, this, [this] {
          FExternal->Server.Stop();
          FExternal->ServerTimer->stop();
          ShowExternalServer();
        });
        connect(panel, &TExternalPanel::modeChosen, this,
                [this](TControlMode mode) { RunHandler([this, mode] { ChooseControlMode(mode); }); });
        connect(panel, &TExternalPanel::safeOpeningChosen, this, [this](double percent) {
          RunHandler([this, percent] {
            TExternalWatchSettings settings = FExternal->Control.WatchSettings();
            settings.SafeOpening = percent;
            FExternal->Control.SetWatchSettings(settings);
            FExternalPanel->ShowSafeOpening(percent);
          });
        });
        connect(panel, &TExternalPanel::honourChanged, this, [this](bool honour) {
          // What the client asked before the switch is not done now.
          FExternal->Honour = honour;
          FExternal->Seen = FExternal->Server.LastRequests();
          FExternal->Done = false;
          FExternalPanel->ShowRequests(FExternal->Seen, false);
        });
        ShowExternalMode();
        return panel;
      },
      TExternalPanel::FirstSize());
}

TExternalPanel* TMainForm::ExternalPanel() { return FExternalPanel.get(); }

TModbusStart TMainForm::StartModbus(const TModbusEndpoint& endpoint) {
  TExternalRoom& room = *FExternal;
  room.Endpoint = endpoint;
  TModbusOptions options;
  options.Address = endpoint.Address;
  options.Port = endpoint.Port;
  const TModbusStart start = room.Server.Start(options);
  if (start.Ok) room.ServerTimer->start();
  if (TExternalPanel* panel = FExternalPanel.Built()) {
    panel->ShowEndpoint(endpoint);
    panel->ShowStartError(QString::fromStdString(start.Error));
  }
  ShowExternalServer();
  return start;
}

void TMainForm::ChooseControlMode(TControlMode mode) {
  // No slider may keep the focus: the slider handlers act only on a focused one.
  FStartPanel->setFocus();
  const TControlMode before = FLoop->Mode();
  if (mode != before) {
    GiveCommand(TStudentAction::InMode(mode));
    // Into manual the step writes the valve's opening as its demand: the next refresh's slider shows it.
    FExternal->ShowStood = before == TControlMode::External && mode == TControlMode::Manual;
  }
  FVariablesPanel->SetAutoDown(mode == TControlMode::Automatic);
  FVariablesPanel->ShowAutomatic(mode != TControlMode::Manual);
  FVariablesPanel->SetAutoLamp(mode == TControlMode::Automatic);
  ShowExternalMode();
}

void TMainForm::ShowExternalMode() {
  const TControlMode mode = FLoop->Mode();
  if (TExternalPanel* panel = FExternalPanel.Built()) {
    panel->ShowMode(mode);
    panel->LockMode(FVariablesPanel->LockedForExercise());
    if (!FLoop->Running()) {
      panel->ShowWatch(mode == TControlMode::External ? TExternalWatchState::Waiting : TExternalWatchState::Off, false);
    }
  }
  if (mode != TControlMode::External) {
    FGraphPanel->ShowNote(QString(), false);
  } else if (!FLoop->Running()) {
    FGraphPanel->ShowNote(QStringLiteral("Control externo: la válvula sigue al cliente mientras la marcha está activa"),
                          false);
  }
}

void TMainForm::ShowExternalServer() {
  TExternalPanel* panel = FExternalPanel.Built();
  if (panel == nullptr || panel->isHidden()) return;
  panel->ShowServer(FExternal->Server.Statistics());
  panel->ShowRequests(FExternal->Server.LastRequests(), FExternal->Done);
}

void TMainForm::HonourRequests() {
  TExternalRoom& room = *FExternal;
  const TModbusRequests requests = room.Server.LastRequests();
  const bool newMode = requests.ModeWrites != room.Seen.ModeWrites;
  const bool newSetpoint = requests.SetpointWrites != room.Seen.SetpointWrites;
  room.Seen = requests;
  if (!newMode && !newSetpoint) return;
  // An exercise sets the mode and the setpoint itself.
  room.Done = room.Honour && !FVariablesPanel->LockedForExercise();
  if (!room.Done) return;
  if (newMode) ChooseControlMode(static_cast<TControlMode>(requests.Mode));
  if (newSetpoint) FVariablesPanel->MoveSetpoint(requests.SetpointPercent());
}

void TMainForm::RefreshExternal(const TStepSnapshot& snapshot) {
  if (FExternal->ShowStood && !snapshot.External) {
    FExternal->ShowStood = false;
    const bool charge = snapshot.ChargeDriven;
    FVariablesPanel->ShowValveDemand(charge, snapshot.Tank.Demands[charge ? 0 : 1]);
  }
  if (snapshot.External) {
    const bool alarm = snapshot.Watch == TExternalWatchState::Holding || snapshot.Watch == TExternalWatchState::Safe;
    FGraphPanel->ShowNote(ExternalNote(snapshot.Watch, FExternal->Control.WatchSettings().SafeOpening), alarm);
  } else {
    FGraphPanel->ShowNote(QString(), false);
  }
  TExternalPanel* panel = FExternalPanel.Built();
  if (panel != nullptr && !panel->isHidden()) {
    panel->ShowWatch(snapshot.Watch, true);
    // An exercise's timetable may change the mode itself.
    panel->ShowMode(FLoop->Mode());
    panel->LockMode(FVariablesPanel->LockedForExercise());
  }
}

}  // namespace vasorel
