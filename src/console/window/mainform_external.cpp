/*
 * Runs a Modbus server beside the control loop and lets its client ask for a mode and a setpoint.
 * While the server runs, a timer polls it, and client requests end in the same ChooseMode that the
 * window's own buttons use. ChooseMode sends the loop a command and then brings the sliders, lamp
 * and notes into line. During a run ShowRefresh keeps the trend's line and the window current from
 * each snapshot; between runs ShowMode does it from the loop's mode. The window is built late, so
 * the endpoint, the requests seen and whether they were done are kept in the room and copied into
 * the panel when it is built.
 */
#include <QTimer>

#include "console/panels/externalpanel.h"
#include "console/panels/graphpanel.h"
#include "console/panels/startpanel.h"
#include "console/panels/variablespanel.h"
#include "console/views/pipeview.h"
#include "console/widgets/application.h"
#include "console/window/mainform.h"
#include "console/window/mainform_external.h"
#include "exercise/actions.h"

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
    // Off, like a value outside the enumeration, falls out of the switch to the bare label.
    case TExternalWatchState::Off:
      break;
  }
  return QStringLiteral("Control externo");
}

}  // namespace

TMainForm::TExternalRoom::TExternalRoom(TMainForm& form) : FForm(form), FServerTimer(new QTimer(&form)) {
  FControl.AddTo(*form.FLoop);
  FServerTimer->setInterval(ServerShowMs);
  QObject::connect(FServerTimer, &QTimer::timeout, &form, [this] {
    RunHandler([this] {
      HonourRequests();
      ShowServer();
    });
  });
  FPanel.SetBuild(
      [this] {
        auto* panel = new TExternalPanel(&FForm);
        panel->ShowEndpoint(FEndpoint);
        panel->ShowSafeOpening(FControl.WatchSettings().SafeOpening);
        panel->ShowServer(FServer.Statistics());
        panel->ShowRequests(FServer.LastRequests(), FDone);
        QObject::connect(panel, &TExternalPanel::startAsked, &FForm, [this](const QString& address, quint16 port) {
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
        // The timer stops with the server, so no later tick would show the change: ShowServer is
        // called once more here.
        BindHandler(panel, &TExternalPanel::stopAsked, &FForm, [this] {
          FServer.Stop();
          FServerTimer->stop();
          ShowServer();
        });
        QObject::connect(panel, &TExternalPanel::modeChosen, &FForm,
                         [this](TControlMode mode) { RunHandler([this, mode] { ChooseMode(mode); }); });
        QObject::connect(panel, &TExternalPanel::safeOpeningChosen, &FForm, [this](double percent) {
          RunHandler([this, percent] {
            // The settings are read, changed in one field and written back whole, so the other
            // watch settings keep their values.
            TExternalWatchSettings settings = FControl.WatchSettings();
            settings.SafeOpening = percent;
            FControl.SetWatchSettings(settings);
            FPanel->ShowSafeOpening(percent);
          });
        });
        QObject::connect(panel, &TExternalPanel::honourChanged, &FForm, [this](bool honour) {
          // What the client asked before the switch is not done now.
          FHonour = honour;
          FSeen = FServer.LastRequests();
          FDone = false;
          FPanel->ShowRequests(FSeen, false);
        });
        ShowMode();
        return panel;
      },
      TExternalPanel::FirstSize());
  form.ExternalAction = form.AddTool(FPanel, QStringLiteral("Conexión externa"), QKeySequence(Qt::CTRL | Qt::Key_M),
                                     [this] { ShowServer(); });
  form.AddView(*this);
}

TExternalPanel* TMainForm::ExternalPanel() { return FExternal->Panel(); }

TModbusStart TMainForm::StartModbus(const TModbusEndpoint& endpoint) { return FExternal->StartModbus(endpoint); }

void TMainForm::ChooseControlMode(TControlMode mode) { FExternal->ChooseMode(mode); }

TModbusStart TMainForm::TExternalRoom::StartModbus(const TModbusEndpoint& endpoint) {
  // Kept even when the start fails, so a window built later still shows the address and port last
  // asked for.
  FEndpoint = endpoint;
  TModbusOptions options;
  options.Address = endpoint.Address;
  options.Port = endpoint.Port;
  const TModbusStart start = FServer.Start(options);
  if (start.Ok) FServerTimer->start();
  if (TExternalPanel* panel = FPanel.Built()) {
    panel->ShowEndpoint(endpoint);
    panel->ShowStartError(QString::fromStdString(start.Error));
  }
  ShowServer();
  return start;
}

void TMainForm::TExternalRoom::ChooseMode(TControlMode mode) {
  TControlLoop& loop = *FForm.FLoop;
  TVariablesPanel& variables = *FForm.FVariablesPanel;
  // No slider may keep the focus: the slider handlers act only on a focused one.
  FForm.FStartPanel->setFocus();
  const TControlMode before = loop.Mode();
  // Choosing the mode already in force gives no command, but the widgets below are still set
  // again.
  if (mode != before) {
    FForm.GiveCommand(TStudentAction::InMode(mode));
    // Into manual the step writes the valve's opening as its demand: the next refresh's slider shows it.
    FShowStood = before == TControlMode::External && mode == TControlMode::Manual;
  }
  // The setpoint side has two states for three modes: «Control externo» shows as automatic to
  // ShowAutomatic, yet leaves the button up and the lamp off, which only Automatic turns on.
  variables.SetAutoDown(mode == TControlMode::Automatic);
  variables.ShowAutomatic(mode != TControlMode::Manual);
  variables.SetAutoLamp(mode == TControlMode::Automatic);
  ShowMode();
}

void TMainForm::TExternalRoom::ShowMode() {
  const TControlMode mode = FForm.FLoop->Mode();
  const bool running = FForm.FLoop->Running();
  if (TExternalPanel* panel = FPanel.Built()) {
    panel->ShowMode(mode);
    panel->LockMode(FForm.FVariablesPanel->LockedForExercise());
    // Without a run no snapshot brings a watch state, so it is derived from the mode; during a run
    // ShowRefresh supplies it.
    if (!running) {
      panel->ShowWatch(mode == TControlMode::External ? TExternalWatchState::Waiting : TExternalWatchState::Off, false);
    }
  }
  if (mode != TControlMode::External) {
    FForm.FGraphPanel->ShowNote(QString(), false);
  } else if (!running) {
    FForm.FGraphPanel->ShowNote(
        QStringLiteral("Control externo: la válvula sigue al cliente mientras la marcha está activa"), false);
  }
}

void TMainForm::TExternalRoom::ShowServer() {
  TExternalPanel* panel = FPanel.Built();
  if (panel == nullptr || panel->isHidden()) return;
  panel->ShowServer(FServer.Statistics());
  panel->ShowRequests(FServer.LastRequests(), FDone);
}

void TMainForm::TExternalRoom::HonourRequests() {
  const TModbusRequests requests = FServer.LastRequests();
  // The counters are compared, not the values, so a client writing the same mode again still
  // counts as a new request. Several writes between two ticks are taken as one: from 3 to 5 mode
  // writes, ChooseMode is called once.
  const bool newMode = requests.ModeWrites != FSeen.ModeWrites;
  const bool newSetpoint = requests.SetpointWrites != FSeen.SetpointWrites;
  // Taken before deciding whether to honour them, so a request refused during an exercise is not
  // carried out when the exercise ends.
  FSeen = requests;
  // With nothing new FDone stays as it was, and the window goes on telling what became of the
  // newest request.
  if (!newMode && !newSetpoint) return;
  // An exercise sets the mode and the setpoint itself.
  FDone = FHonour && !FForm.FVariablesPanel->LockedForExercise();
  if (!FDone) return;
  if (newMode) ChooseMode(static_cast<TControlMode>(requests.Mode));
  if (newSetpoint) FForm.FVariablesPanel->MoveSetpoint(requests.SetpointPercent());
}

void TMainForm::TExternalRoom::ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading&) {
  // Snapshots from steps made before the mode changed may still say External; the flag waits for
  // the first one that does not, then is spent, so later refreshes leave the student's slider
  // alone.
  if (FShowStood && !snapshot.External) {
    FShowStood = false;
    const bool charge = snapshot.ChargeDriven;
    // Demand 0 belongs to the charge valve and 1 to the other; the snapshot's own ChargeDriven
    // picks both the slider and the demand, so the two agree.
    FForm.FVariablesPanel->ShowValveDemand(charge, snapshot.Tank.Demands[charge ? 0 : 1]);
  }
  if (snapshot.External) {
    // Only a client that has gone quiet raises the alarm, whether the valve holds or goes to the
    // safe opening; waiting for the first write does not.
    const bool alarm = snapshot.Watch == TExternalWatchState::Holding || snapshot.Watch == TExternalWatchState::Safe;
    FForm.FGraphPanel->ShowNote(ExternalNote(snapshot.Watch, FControl.WatchSettings().SafeOpening), alarm);
  } else {
    FForm.FGraphPanel->ShowNote(QString(), false);
  }
  TExternalPanel* panel = FPanel.Built();
  if (panel != nullptr && !panel->isHidden()) {
    panel->ShowWatch(snapshot.Watch, true);
    // An exercise's timetable may change the mode itself.
    panel->ShowMode(FForm.FLoop->Mode());
    panel->LockMode(FForm.FVariablesPanel->LockedForExercise());
  }
}

}  // namespace vasorel
