// The window «Conexión externa» in the console: its key and menu entry, the server's switch, the
// mode switch with «Control externo» driven by a real Modbus client, the watchdog told on the
// trend and in the window, bumpless changes at the valve, and the client's requests honoured only
// when the student says so.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include "console/panels/externalpanel.h"
#include "fieldbus/netclient.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

namespace vasorel::test {
namespace {

class ExternalTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    panel = form.ExternalPanel();
    form.ExternalAction->trigger();
    ASSERT_FALSE(panel->isHidden());
  }
  void TearDown() override {
    if (form.Loop().Running()) Stop();
    RunFixture::TearDown();
  }

  // Starts the server from the window on a port the system picks; answers it as the window says it.
  std::uint16_t StartServer() {
    TModbusEndpoint endpoint;
    endpoint.Ok = true;
    endpoint.Port = 0;
    EXPECT_TRUE(form.StartModbus(endpoint).Ok);
    const QString status = Control<TLabel>(*panel, "ModbusStatus")->text();
    const auto match = QRegularExpression(QStringLiteral("^En marcha en 127\\.0\\.0\\.1:(\\d+): solo lo alcanzan "
                                                         "los programas de este equipo\\.$"))
                           .match(status);
    EXPECT_TRUE(match.hasMatch()) << status.toStdString();
    return static_cast<std::uint16_t>(match.captured(1).toUInt());
  }
  void Write(std::uint16_t address, std::uint16_t value) {
    if (!client.Connected()) {
      ASSERT_TRUE(client.Connect(port));
    }
    ASSERT_EQ(ExceptionOf(client, 1, WriteSinglePdu(address, value)), 0);
  }
  QString Note() { return Control<TLabel>(*GraphPanel(form), "GraphNote")->text(); }
  QString Watch() { return Control<TLabel>(*panel, "WatchState")->text(); }
  void Click(const char* radio) {
    auto* button = Control<QRadioButton>(*panel, radio);
    button->setChecked(true);
    panel->ModeClick(static_cast<TControlMode>(std::string_view(radio) == "ModeManualRadio"      ? 0
                                               : std::string_view(radio) == "ModeAutomaticRadio" ? 1
                                                                                                 : 2));
  }

  TExternalPanel* panel = nullptr;
  std::uint16_t port = 0;
  TRawClient client;
};

TEST_F(ExternalTest, OpensOnCtrlMAndFromTheTrendsMenuAndNoOtherKeyIsCtrlM) {
  EXPECT_EQ(form.ExternalAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
  EXPECT_TRUE(form.GraphMenu->actions().contains(form.ExternalAction));
  EXPECT_EQ(form.ExternalAction->text(), QStringLiteral("Conexión externa"));
  form.BuildToolWindows();
  for (QAction* action : form.findChildren<QAction*>()) {
    if (action != form.ExternalAction) {
      EXPECT_NE(action->shortcut(), form.ExternalAction->shortcut()) << action->text().toStdString();
    }
  }
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Conexión externa - Vasorel - Tanque"));
  form.ExternalAction->trigger();
  EXPECT_TRUE(panel->isHidden());
}

TEST_F(ExternalTest, TheSwitchStartsTheServerOnTheLoopbackAndLocksTheAddressUntilItStops) {
  EXPECT_EQ(Control<QLineEdit>(*panel, "ModbusAddressEdit")->text(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(Control<QLineEdit>(*panel, "ModbusPortEdit")->text(), QStringLiteral("1502"));
  EXPECT_EQ(Control<TLabel>(*panel, "ModbusStatus")->text(), QStringLiteral("Detenido."));
  port = StartServer();
  ASSERT_NE(port, 0);
  EXPECT_FALSE(Control<QLineEdit>(*panel, "ModbusAddressEdit")->isEnabled());
  auto* serverBt = Control<TSpeedButton>(*panel, "ModbusServerBt");
  EXPECT_TRUE(serverBt->isChecked());
  EXPECT_EQ(serverBt->text(), QStringLiteral("Det&ener servidor"));
  ASSERT_TRUE(client.Connect(port));
  ASSERT_TRUE(ReadRegisters(client, 4, 0, 1));
  QTest::qWait(1300);  // the server counts its clients' requests once a second
  EXPECT_TRUE(Control<TLabel>(*panel, "ModbusClient1")->text().startsWith(QStringLiteral("127.0.0.1:")));
  EXPECT_EQ(Control<TLabel>(*panel, "ModbusRequests1")->text(), QStringLiteral("1"));

  serverBt->setChecked(false);
  panel->ServerBtClick();
  EXPECT_EQ(Control<TLabel>(*panel, "ModbusStatus")->text(), QStringLiteral("Detenido."));
  EXPECT_TRUE(Control<QLineEdit>(*panel, "ModbusAddressEdit")->isEnabled());
  EXPECT_TRUE(client.ClosedByServer(std::chrono::milliseconds(2000)));

  // A port already taken is told in the window and in a box; a bad one is refused before.
  TModbusServer other;
  const std::uint16_t taken = StartOnFreePort(other);
  TErrorBoxRecorder box;
  Control<QLineEdit>(*panel, "ModbusPortEdit")->setText(QString::number(taken));
  serverBt->setChecked(true);
  panel->ServerBtClick();
  ASSERT_EQ(box.Messages.size(), 1);
  EXPECT_EQ(box.Messages[0],
            QStringLiteral("No se pudo iniciar el servidor Modbus. El puerto %1 ya está en uso.").arg(taken));
  EXPECT_EQ(Control<TLabel>(*panel, "ModbusError")->text(),
            QStringLiteral("Último error: El puerto %1 ya está en uso.").arg(taken));
  EXPECT_FALSE(serverBt->isChecked());
  Control<QLineEdit>(*panel, "ModbusPortEdit")->setText(QStringLiteral("70000"));
  serverBt->setChecked(true);
  RunHandler([&] { panel->ServerBtClick(); });
  ASSERT_EQ(box.Messages.size(), 2);
  EXPECT_EQ(box.Messages[1], QStringLiteral("El puerto «70000» no es un número entre 1 y 65535."));
  EXPECT_FALSE(serverBt->isChecked());
}

TEST_F(ExternalTest, AClientDrivesTheValveInControlExternoAndTheWatchdogIsToldOnTheTrendAndInTheWindow) {
  port = StartServer();
  Start();
  Move(DischargeTrack(form), 140);  // 30 %: the slider's top is its maximum
  Move(ChargeTrack(form), 140);
  Seconds(2);
  EXPECT_EQ(Note(), QString());
  Click("ModeExternalRadio");
  EXPECT_EQ(form.Loop().Mode(), TControlMode::External);
  EXPECT_FALSE(ChargeTrack(form)->isEnabled());
  EXPECT_FALSE(AutoBt(form)->isChecked());
  Seconds(0.2);
  EXPECT_EQ(Note(), QStringLiteral("Control externo: la válvula espera la primera escritura del cliente"));
  EXPECT_EQ(Watch(), QStringLiteral("Esperando la primera escritura"));
  EXPECT_EQ(ChargeTrack(form)->Amount(), 30);

  Write(THoldingRegisters::Demand, 4000);
  Seconds(0.5);
  EXPECT_EQ(Note(), QStringLiteral("Control externo: activo"));
  EXPECT_EQ(Watch(), QStringLiteral("Activo"));
  EXPECT_EQ(ChargeTrack(form)->Amount(), 40);  // the slider follows the demand
  EXPECT_NEAR(form.Loop().Process().Tank.Openings[0], 40, 1e-9);

  // The outside controller lives in real time: a second without a write holds, another one
  // sends the valve to the safe position the window names.
  Control<QLineEdit>(*panel, "SafeOpeningEdit")->setText(QStringLiteral("12,5"));
  panel->SafeEditDone();
  QThread::msleep(1100);
  Seconds(0.1);
  EXPECT_EQ(Note(), QStringLiteral("Control externo: sin escrituras, la válvula mantiene la última demanda"));
  EXPECT_EQ(Watch(), QStringLiteral("Sin escrituras: mantiene la última demanda"));
  QThread::msleep(1000);
  Seconds(3);
  EXPECT_EQ(Note(), QStringLiteral("Control externo: sin escrituras, válvula en la posición segura (12.5%)"));
  EXPECT_EQ(Watch(), QStringLiteral("Sin escrituras: válvula en posición segura"));
  EXPECT_NEAR(form.Loop().Process().Tank.Openings[0], 12.5, 1e-9);
  Write(THoldingRegisters::Demand, 3000);
  Seconds(0.5);
  EXPECT_EQ(Note(), QStringLiteral("Control externo: activo"));
  EXPECT_NEAR(form.Loop().Process().Tank.Openings[0], 30, 1e-9);

  // Into automatic without a bump, then manual: the valve stays where it stands.
  Click("ModeAutomaticRadio");
  EXPECT_TRUE(AutoBt(form)->isChecked());
  Step(1);
  EXPECT_NEAR(form.Loop().LastSnapshot().OuVal, 30, 0.05);
  EXPECT_EQ(Note(), QString());
  Click("ModeExternalRadio");
  Seconds(0.5);
  const double held = form.Loop().Process().Tank.Openings[0];
  Write(THoldingRegisters::Demand, 9000);
  Seconds(0.2);
  Click("ModeManualRadio");
  Seconds(2);
  const double stood = form.Loop().Process().Tank.Openings[0];
  EXPECT_GT(stood, held + 2);
  EXPECT_LT(stood, 80);
  EXPECT_TRUE(ChargeTrack(form)->isEnabled());
  EXPECT_NEAR(ChargeTrack(form)->Amount(), stood, 0.25);
  // The ACTIVAR CONTROL button and the window's switch are one mode.
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  EXPECT_TRUE(Control<QRadioButton>(*panel, "ModeAutomaticRadio")->isChecked());
}

TEST_F(ExternalTest, TheClientsModeAndSetpointRequestsAreHonouredOnlyWithTheSwitchOn) {
  port = StartServer();
  Start();
  Seconds(0.5);
  Write(THoldingRegisters::ModeRequest, 1);
  Write(THoldingRegisters::SetpointRequest, 6000);
  QTest::qWait(600);
  EXPECT_EQ(form.Loop().Mode(), TControlMode::Manual);
  EXPECT_EQ(Control<TLabel>(*panel, "ModbusRequests")->text(),
            QStringLiteral("Última petición: modo automático, consigna 60.00 % (no atendida)."));

  // What was asked before the switch is not done on it; what comes after is.
  auto* honour = Control<QCheckBox>(*panel, "HonourRequestsCheck");
  honour->setChecked(true);
  panel->HonourClick();
  QTest::qWait(400);
  EXPECT_EQ(form.Loop().Mode(), TControlMode::Manual);
  Write(THoldingRegisters::ModeRequest, 2);
  Write(THoldingRegisters::SetpointRequest, 5537);
  QTest::qWait(600);
  EXPECT_EQ(form.Loop().Mode(), TControlMode::External);
  EXPECT_TRUE(Control<QRadioButton>(*panel, "ModeExternalRadio")->isChecked());
  EXPECT_EQ(SPTrack(form)->Amount(), 55.5);  // 55.37 % to the slider's half percents
  Seconds(0.1);
  EXPECT_NEAR(form.Loop().Process().SetpointRequest, 55.5, 1e-9);
  EXPECT_EQ(Control<TLabel>(*panel, "ModbusRequests")->text(),
            QStringLiteral("Última petición: modo control externo, consigna 55.37 %."));
}

}  // namespace
}  // namespace vasorel::test
