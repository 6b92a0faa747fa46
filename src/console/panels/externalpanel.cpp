/*
 * Builds the window at fixed coordinates, copies state handed to the Show methods into its
 * controls, and turns clicks and edits into signals. A handler that asks for a change does not
 * apply it: the panel takes the new state when the matching Show method is called. FShowing is
 * raised while switches are set from values, so that the click handlers ignore it. FStartError and
 * FSafeOpening are kept between calls, the first to outlast refreshes, the second to restore a
 * rejected entry. Typed input that cannot be used leaves the handler as an EConvertError before
 * any signal is emitted.
 */
#include "console/panels/externalpanel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string>

#include "console/support.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/ledlamp.h"
#include "console/widgets/theme.h"
#include "fieldbus/demandwatch.h"

// The window «Conexión externa»: the Modbus TCP server, the control mode and the watchdog.

namespace vasorel {

using namespace layout;

namespace {

constexpr int PanelWidth = 430;
constexpr int PanelHeight = 448;
constexpr int RowStep = 16;
constexpr int ClientsTop = 150;
constexpr int ControlTop = 262;

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

template <class Widget>
void SetText(Widget* widget, const QString& text) {
  // The comparison lets the Show methods be called at every refresh without touching widgets whose
  // text has not changed.
  if (widget->text() != text) widget->setText(text);
}

// A style sheet each time would restyle the label at every refresh.
void Recolor(TLabel* label, QRgb color) {
  // A label with no colour of its own yet is coloured whatever OwnColor returns; the comparison
  // counts only after that.
  if (!label->HasOwnColor() || label->OwnColor() != QColor(color)) label->SetOwnColor(color);
}

}  // namespace

QString ConnectedText(double seconds) {
  // Fractions are dropped and negative times become 0. With 0.0 as the first argument of max, a
  // NaN also ends as 0, so the cast to an integer stays defined.
  const auto whole = static_cast<long long>(std::max(0.0, std::floor(seconds)));
  const long long hours = whole / 3600;
  // Evaluated left to right: 3725 s gives 62 whole minutes, then 2 past the hour, and the text is
  // "1 h 02 min" with the last 5 s left out. Hours do not roll over into days: 90000 s reads "25 h
  // 00 min".
  const long long minutes = whole / 60 % 60;
  const long long rest = whole % 60;
  const auto two = [](long long n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  if (hours > 0) return QStringLiteral("%1 h %2 min").arg(hours).arg(two(minutes));
  if (minutes > 0) return QStringLiteral("%1 min %2 s").arg(minutes).arg(two(rest));
  return QStringLiteral("%1 s").arg(rest);
}

QSize TExternalPanel::FirstSize() { return {PanelWidth, PanelHeight}; }

// Controls come first, then the tab order and the handlers, and last the Show calls, which write
// through the pointers set above. A new control that a Show method uses must be created before
// that last block.
TExternalPanel::TExternalPanel(QWidget* console)
    : TToolWindow(console, QStringLiteral("Conexión externa"), {PanelWidth, PanelHeight}, ColorFloatPanel,
                  QStringLiteral("C O N E X I Ó N   E X T E R N A"), ColorStripExternal) {
  setObjectName(QStringLiteral("ExternalPanel"));

  Caption(this, {10, 36, 300, 13}, QStringLiteral("Servidor Modbus TCP (unidad 1)"), Left, TFace::Bold);
  FAddressEdit = Named(Edit(this, {74, 56, 110, 21}), "ModbusAddressEdit");
  BuddyCaption(this, {10, 60, 62, 14}, QStringLiteral("&Dirección"), FAddressEdit, "ModbusAddressCaption");
  FPortEdit = Named(Edit(this, {238, 56, 52, 21}), "ModbusPortEdit");
  BuddyCaption(this, {194, 60, 42, 14}, QStringLiteral("P&uerto"), FPortEdit, "ModbusPortCaption");
  FServerBt = Named(SpeedButton(this, {300, 55, 120, 23}, QStringLiteral("&Iniciar servidor"), true), "ModbusServerBt");
  FStatusLabel = Named(Caption(this, {10, 86, PanelWidth - 20, 28}, QString()), "ModbusStatus");
  FStatusLabel->KeepLetterSpacing();
  FStatusLabel->setWordWrap(true);

  Caption(this, {10, 120, 200, 13}, QStringLiteral("Clientes (hasta 4)"), Left, TFace::Bold);
  FRateLabel = Named(Caption(this, {220, 120, PanelWidth - 230, 13}, QString(), Right), "ModbusRate");
  FRateLabel->KeepLetterSpacing();
  Caption(this, {10, ClientsTop - 16, 200, 13}, QStringLiteral("Dirección"), Left, TFace::Regular, ColorLoopGrey);
  Caption(this, {214, ClientsTop - 16, 90, 13}, QStringLiteral("Peticiones"), Right, TFace::Regular, ColorLoopGrey);
  Caption(this, {314, ClientsTop - 16, 106, 13}, QStringLiteral("Conectado"), Right, TFace::Regular, ColorLoopGrey);
  // This table, the "hasta 4" heading and the error label's 4 * RowStep all count on
  // MaxModbusClients being four. A larger value would leave null names here and run rows into the
  // error label; a smaller one would not compile.
  static constexpr const char* Names[MaxModbusClients][3] = {{"ModbusClient1", "ModbusRequests1", "ModbusTime1"},
                                                             {"ModbusClient2", "ModbusRequests2", "ModbusTime2"},
                                                             {"ModbusClient3", "ModbusRequests3", "ModbusTime3"},
                                                             {"ModbusClient4", "ModbusRequests4", "ModbusTime4"}};
  for (std::size_t row = 0; row < MaxModbusClients; ++row) {
    // The rows stand at 150, 166, 182 and 198, each 14 high within a step of 16.
    const int y = ClientsTop + static_cast<int>(row) * RowStep;
    FClientLabels[row][0] = Named(Caption(this, {10, y, 200, 14}, QString()), Names[row][0]);
    FClientLabels[row][1] = Named(Caption(this, {214, y, 90, 14}, QString(), Right), Names[row][1]);
    FClientLabels[row][2] = Named(Caption(this, {314, y, 106, 14}, QString(), Right), Names[row][2]);
    for (TLabel* label : FClientLabels[row]) label->KeepLetterSpacing();
  }
  // Shares the place of the first client row. The two never show together, because ShowServer
  // makes this label visible only when the client list is empty and the rows are blank.
  FNoClientsLabel =
      Named(Caption(this, {10, ClientsTop, 300, 14}, QStringLiteral("Ningún cliente conectado.")), "ModbusNoClients");
  // Starts at 150 + 64 + 6 = 220 and ends at 248, just above the dividing bevel at 252.
  FErrorLabel = Named(Caption(this, {10, ClientsTop + 4 * RowStep + 6, PanelWidth - 20, 28}, QString()), "ModbusError");
  FErrorLabel->KeepLetterSpacing();
  // «Último error»: the face's accent on a capital rises above the box's top line.
  FErrorLabel->setContentsMargins(0, 2, 0, 0);
  FErrorLabel->setWordWrap(true);
  FErrorLabel->SetOwnColor(ColorWarning);

  Bevel(this, {1, ControlTop - 10, PanelWidth - 2, 2});
  Caption(this, {10, ControlTop, 200, 13}, QStringLiteral("Control"), Left, TFace::Bold);
  static constexpr const char* ModeTexts[3] = {"&Manual", "&Automático", "&Control externo"};
  static constexpr const char* ModeNames[3] = {"ModeManualRadio", "ModeAutomaticRadio", "ModeExternalRadio"};
  static constexpr int ModeLefts[3] = {10, 110, 230};
  for (int k = 0; k < 3; ++k) {
    FModeRadios[k] = Named(RadioButton(this, {ModeLefts[k], ControlTop + 18, k == 2 ? 150 : 110, 20},
                                       QString::fromUtf8(ModeTexts[k]), k == 0),
                           ModeNames[k]);
    // The radio's index is the mode's numeric value, here and in ShowMode, so the texts, names and
    // positions above must keep the order of TControlMode.
    const auto mode = static_cast<TControlMode>(k);
    // The clicked signal comes from the user and not from setChecked, and it also comes when the
    // radio already selected is clicked again, so modeChosen may repeat the current mode.
    BindHandler(FModeRadios[k], &QRadioButton::clicked, this, [this, mode] { ModeClick(mode); });
  }

  Caption(this, {10, ControlTop + 46, 80, 14}, QStringLiteral("Vigilancia"));
  FWatchLed = Named(Led(this, {90, ControlTop + 45, 16, 16}, {12, 12}, ColorLampWatch), "WatchLed");
  FWatchLabel =
      Named(Caption(this, {112, ControlTop + 46, PanelWidth - 122, 14}, QString(), Left, TFace::Bold), "WatchState");
  FWatchLabel->KeepLetterSpacing();

  FSafeEdit = Named(Edit(this, {160, ControlTop + 68, 52, 21}), "SafeOpeningEdit");
  BuddyCaption(this, {10, ControlTop + 72, 148, 14}, QStringLiteral("Posición &segura [%]"), FSafeEdit,
               "SafeOpeningCaption");
  TLabel* watchHint =
      Caption(this, {10, ControlTop + 94, PanelWidth - 20, 28},
              QStringLiteral("Sin escrituras durante 1 s, la válvula mantiene la última demanda; 1 s después va a la "
                             "posición segura. Una escritura nueva devuelve el control al cliente."));
  watchHint->KeepLetterSpacing();
  watchHint->setWordWrap(true);

  FHonourCheck = Named(CheckBox(this, {10, ControlTop + 126, PanelWidth - 20, 20},
                                QStringLiteral("Atender las &peticiones de modo y consigna del cliente"), false),
                       "HonourRequestsCheck");
  FRequestsLabel = Named(Caption(this, {28, ControlTop + 148, PanelWidth - 38, 28}, QString()), "ModbusRequests");
  FRequestsLabel->KeepLetterSpacing();
  FRequestsLabel->setContentsMargins(0, 2, 0, 0);  // «Última petición», as the error's
  FRequestsLabel->setWordWrap(true);

  setTabOrder(FAddressEdit, FPortEdit);
  setTabOrder(FPortEdit, FServerBt);
  setTabOrder(FServerBt, FModeRadios[0]);
  setTabOrder(FModeRadios[2], FSafeEdit);
  setTabOrder(FSafeEdit, FHonourCheck);

  BindHandler(FServerBt, &QPushButton::clicked, this, &TExternalPanel::ServerBtClick);
  // Qt emits editingFinished on Enter and also when the field loses the focus, so the handler runs
  // for an untouched field too.
  BindHandler(FSafeEdit, &QLineEdit::editingFinished, this, &TExternalPanel::SafeEditDone);
  BindHandler(FHonourCheck, &QCheckBox::clicked, this, &TExternalPanel::HonourClick);

  // Default values fill the fields and labels until the window shows real ones. The mode needs no
  // call, since the first radio was created checked.
  ShowEndpoint({});
  ShowServer({});
  ShowWatch(TExternalWatchState::Off, false);
  ShowSafeOpening(0);
  ShowRequests({}, false);
}

// Writes unconditionally and so replaces anything half typed; it is not meant for every refresh,
// unlike ShowServer. The port is formatted without digit grouping, so ServerBtClick can read it
// back.
void TExternalPanel::ShowEndpoint(const TModbusEndpoint& endpoint) {
  FAddressEdit->setText(Utf8(endpoint.Address));
  FPortEdit->setText(QString::number(endpoint.Port));
}

void TExternalPanel::ShowServer(const TModbusStatistics& stats) {
  FShowing = true;
  FServerBt->setChecked(stats.Running);
  FShowing = false;
  // The caption names what the next click will do, not the present state.
  SetText(FServerBt, stats.Running ? QStringLiteral("Det&ener servidor") : QStringLiteral("&Iniciar servidor"));
  FAddressEdit->setEnabled(!stats.Running);
  FPortEdit->setEnabled(!stats.Running);
  // The text and colour follow what the server reports, including its address, not what stands in
  // the edit fields. Being reachable from the network is shown in the warning colour even when all
  // works.
  if (!stats.Running) {
    SetText(FStatusLabel, QStringLiteral("Detenido."));
    Recolor(FStatusLabel, ColorLoopGrey);
  } else if (stats.ReachableFromNetwork) {
    SetText(FStatusLabel,
            QStringLiteral("En marcha en %1: accesible desde la red. Modbus no tiene contraseña: cualquiera que llegue "
                           "al puerto puede mover la válvula.")
                .arg(Utf8(stats.Address)));
    Recolor(FStatusLabel, ColorWarning);
  } else {
    SetText(FStatusLabel,
            QStringLiteral("En marcha en %1: solo lo alcanzan los programas de este equipo.").arg(Utf8(stats.Address)));
    Recolor(FStatusLabel, ColorAllWell);
  }
  SetText(FRateLabel,
          stats.Running ? QStringLiteral("%1 peticiones/s").arg(FmtFloat1(stats.RequestsPerSecond)) : QString());
  for (std::size_t row = 0; row < MaxModbusClients; ++row) {
    // Every row is written each time, so a client that has gone leaves no stale text: with two
    // clients, rows 0 and 1 are filled and rows 2 and 3 are emptied. Clients beyond the last row
    // are not shown.
    const bool used = row < stats.Clients.size();
    const TModbusClient client = used ? stats.Clients[row] : TModbusClient{};
    SetText(FClientLabels[row][0], used ? Utf8(client.Address) : QString());
    SetText(FClientLabels[row][1], used ? QString::number(client.Requests) : QString());
    SetText(FClientLabels[row][2], used ? ConnectedText(client.ConnectedSeconds) : QString());
  }
  FNoClientsLabel->setVisible(stats.Running && stats.Clients.empty());
  // A failed start takes precedence over the server's own last error; otherwise the next refresh
  // would wipe the message that explains why the switch went back.
  const QString error = !FStartError.isEmpty() ? FStartError : Utf8(stats.LastError);
  SetText(FErrorLabel, error.isEmpty() ? QString() : QStringLiteral("Último error: ") + error);
}

void TExternalPanel::ShowStartError(const QString& error) {
  // Kept as well as shown, because ShowServer rewrites the same label. An empty text drops the
  // start error and lets the server's own error return at the next ShowServer.
  FStartError = error;
  SetText(FErrorLabel, error.isEmpty() ? QString() : QStringLiteral("Último error: ") + error);
}

void TExternalPanel::ShowMode(TControlMode mode) {
  FShowing = true;
  // The mode is an unchecked index and must be 0 to 2. Checking one radio releases the others, and
  // it works on disabled radios too, so LockMode does not stop the display from following the
  // mode.
  FModeRadios[static_cast<std::size_t>(mode)]->setChecked(true);
  FShowing = false;
}

void TExternalPanel::LockMode(bool locked) {
  for (QRadioButton* radio : FModeRadios) {
    // Equality here means the radio is in the opposite state to the one wanted: enabled while
    // locked is true, or disabled while it is false.
    if (radio->isEnabled() == locked) radio->setEnabled(!locked);
    radio->setToolTip(locked ? ExerciseLockHint() : QString());
  }
}

void TExternalPanel::ShowWatch(TExternalWatchState state, bool running) {
  QString text = Utf8(ExternalWatchText(state));
  // When the watch is off nothing is waiting for a run, so the remark is left out.
  if (state != TExternalWatchState::Off && !running) text += QStringLiteral(" (la marcha está detenida)");
  SetText(FWatchLabel, text);
  const bool alarm = state == TExternalWatchState::Holding || state == TExternalWatchState::Safe;
  // Holding and Safe warn, Active is shown as well, and any other state takes the plain ink. The
  // lamp lights for Active alone.
  Recolor(FWatchLabel, alarm ? ColorWarning : state == TExternalWatchState::Active ? ColorAllWell : ColorInk);
  FWatchLed->SetLedOn(state == TExternalWatchState::Active);
}

void TExternalPanel::ShowSafeOpening(double percent) {
  // Field and stored value change together: SafeEditDone compares typed input with FSafeOpening
  // and puts it back after a bad entry.
  FSafeOpening = percent;
  FSafeEdit->setText(QLocale().toString(percent, 'g', 6));
}

void TExternalPanel::ShowRequests(const TModbusRequests& requests, bool done) {
  QString text;
  // The write counts decide what is mentioned, since a mode or setpoint value alone does not tell
  // whether the client ever wrote it.
  if (requests.ModeWrites == 0 && requests.SetpointWrites == 0) {
    text = QStringLiteral("El cliente no ha pedido nada.");
  } else {
    static constexpr const char* Modes[3] = {"manual", "automático", "control externo"};
    QStringList parts;
    if (requests.ModeWrites > 0) {
      // The remainder keeps the index inside the three names whatever number Mode holds.
      parts << QStringLiteral("modo %1").arg(QString::fromUtf8(Modes[static_cast<std::size_t>(requests.Mode) % 3]));
    }
    if (requests.SetpointWrites > 0) {
      // The second percent sign is printed as it is, because arg replaces only a percent sign
      // followed by a digit.
      parts << QStringLiteral("consigna %1 %").arg(QLocale().toString(requests.SetpointPercent(), 'f', 2));
    }
    text = QStringLiteral("Última petición: ") + parts.join(QStringLiteral(", ")) +
           (done ? QStringLiteral(".") : QStringLiteral(" (no atendida)."));
  }
  SetText(FRequestsLabel, text);
}

// The check box is itself the store of this setting; no Show method writes it.
bool TExternalPanel::HonourRequests() const { return FHonourCheck->isChecked(); }

void TExternalPanel::ServerBtClick() {
  if (FShowing) return;
  // Qt has already flipped the button when clicked arrives, so its state is what the user asks
  // for. From stopped, a click gives start = true and the button is then put back to unpressed
  // until ShowServer reports a running server. Because this happens before parsing, a rejected
  // address also leaves the switch right.
  const bool start = FServerBt->isChecked();
  // The switch shows what the server does, which the window tells back.
  FShowing = true;
  FServerBt->setChecked(!start);
  FShowing = false;
  if (!start) {
    emit stopAsked();
    return;
  }
  const QString address = FAddressEdit->text().trimmed();
  const QString port = FPortEdit->text().trimmed();
  const QString text = address.contains(u':') ? u'[' + address + QStringLiteral("]:") + port : address + u':' + port;
  const TModbusEndpoint endpoint = ParseModbusEndpoint(text.toStdString());
  if (!endpoint.Ok) {
    // An empty address or port is told as such, not as a malformed whole.
    if (address.isEmpty()) throw EConvertError(Utf8(InvalidAddressMessage("")));
    throw EConvertError(Utf8(endpoint.Error));
  }
  // Cleared before the signal: a directly connected slot runs inside the emit and may call
  // ShowStartError, whose new message a later clear would erase.
  FStartError.clear();
  emit startAsked(Utf8(endpoint.Address), endpoint.Port);
}

void TExternalPanel::SafeEditDone() {
  // Taken before anything is restored, since ShowSafeOpening overwrites the field and the error
  // message still has to quote what was typed.
  const QString text = FSafeEdit->text().trimmed();
  double percent = 0;
  try {
    percent = ParseTypedReal(text);
  } catch (const EConvertError&) {
    ShowSafeOpening(FSafeOpening);
    throw EConvertError(
        QStringLiteral("La posición segura «%1» no es un número: escriba un valor entre 0 y 100 %.").arg(text));
  }
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well. Both
  // 0 and 100 are accepted.
  if (!(percent >= 0 && percent <= 100)) {
    ShowSafeOpening(FSafeOpening);
    throw EConvertError(QStringLiteral("La posición segura debe estar entre 0 y 100 %."));
  }
  // Leaving the field without a change announces nothing. FSafeOpening is not updated here; it
  // changes when the window answers with ShowSafeOpening.
  if (percent == FSafeOpening) return;
  emit safeOpeningChosen(percent);
}

void TExternalPanel::ModeClick(TControlMode mode) {
  if (FShowing) return;
  emit modeChosen(mode);
}

void TExternalPanel::HonourClick() { emit honourChanged(FHonourCheck->isChecked()); }

}  // namespace vasorel
