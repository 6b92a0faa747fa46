/*
 * Runs the built console as a child process on an X server made for the test and judges it from
 * outside: by its windows, the kernel's socket tables, mbpoll's readings and its stderr. A
 * TListener supplies the port in two ways: closed before the console starts, it leaves a port
 * number that was just free; kept open, it makes the port one in use. The first test reads the
 * simulated time over Modbus before and after the load, so a single number shows that both the run
 * and the server went on.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <random>

#include "fieldbus/netclient.h"
#include "xserver.h"

// `vasorel --modbus PUERTO` on a real X server: the server listens on the loopback only, a real
// client (mbpoll) reads it, the window «Conexión externa» opens, and thousands of random frames
// with abrupt disconnects leave the console stepping and the server answering; a bad value or a
// port in use is told on stderr and the console still opens, without the server.

namespace vasorel {
namespace {

using test::FindWindow;
using test::TChild;
using test::TXServer;

// A listening TCP socket on the loopback at a port the system picks; closed when it goes.
class TListener {
 public:
  TListener() {
    // Close-on-exec keeps the descriptor out of the X server and the console that the tests start,
    // so closing it here really gives the port up.
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port field is still 0 from the initialisation, which asks the kernel for a free port;
    // getsockname then reads back the one it chose. If a step fails, FPort stays 0, which the
    // tests check before they go on.
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(FSocket, 1) == 0 &&
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      FPort = ntohs(address.sin_port);
    }
  }
  ~TListener() { Close(); }
  void Close() {
    if (FSocket >= 0) ::close(FSocket);
    // With -1 here the destructor does nothing after an early Close; FPort keeps the number.
    FSocket = -1;
  }
  std::uint16_t Port() const { return FPort; }

 private:
  int FSocket = -1;
  std::uint16_t FPort = 0;
};

// The local addresses of the sockets listening on port, from /proc/net/tcp and tcp6 (hexadecimal,
// as the kernel writes them).
QStringList ListeningAddresses(std::uint16_t port) {
  QStringList found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile file(QString::fromLatin1(table));
    // A table that cannot be opened adds nothing, as tcp6 on a system without IPv6.
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      // A row's first four fields are its slot, local address, remote address and state. The
      // heading row has a word in the fourth place and the text after the last newline has too few
      // fields, so both drop out here.
      if (fields.size() < 4 || fields[3] != "0A") continue;  // LISTEN
      const QList<QByteArray> local = fields[1].split(':');
      // The local field is address:port, both hexadecimal: for port 8080, 0100007F:1F90 splits in
      // two and 1F90 converts to 8080.
      if (local.size() == 2 && local[1].toUInt(nullptr, 16) == port) found << QString::fromLatin1(local[0]);
    }
  }
  return found;
}

TEST(RealWindowModbusTest, TheOptionServesOnTheLoopbackOnlyAndOpensTheWindow) {
  ASSERT_TRUE(test::HaveXTools());
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  TXServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start: " << xserver.Error().toStdString();
  const QProcessEnvironment& environment = xserver.Environment();
  TListener free;
  const std::uint16_t port = free.Port();
  ASSERT_NE(port, 0);
  // The console can bind the port only once this socket has let it go.
  free.Close();

  TChild console;
  console->setProcessEnvironment(environment);
  console->setWorkingDirectory(scratch.path());
  console->start(QStringLiteral(VASOREL_EXECUTABLE), {QStringLiteral("--modbus"), QString::number(port)});
  ASSERT_TRUE(console->waitForStarted(20000)) << VASOREL_EXECUTABLE;
  ASSERT_FALSE(FindWindow(environment, QStringLiteral("Vasorel - Tanque")).isEmpty());
  ASSERT_FALSE(FindWindow(environment, QStringLiteral("Conexi.*n externa - Vasorel - Tanque")).isEmpty());
  // Comparing the whole list also rules out a second socket: a listener on all IPv4 addresses
  // would show as 00000000, and one on IPv6 as an entry of 32 digits.
  EXPECT_EQ(ListeningAddresses(port), QStringList{QStringLiteral("0100007F")});  // 127.0.0.1

  // One poll (-1) of two input registers (-t 3) from address 8, counted from 0 (-0). It comes
  // before the click that starts the run, while both still read 0.
  const QString read =
      test::RunTool(QStringLiteral("/usr/bin/mbpoll"),
                    {QStringLiteral("-m"), QStringLiteral("tcp"), QStringLiteral("-a"), QStringLiteral("1"),
                     QStringLiteral("-p"), QString::number(port), QStringLiteral("-0"), QStringLiteral("-1"),
                     QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-r"), QStringLiteral("8"),
                     QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("127.0.0.1")},
                    environment);
  EXPECT_TRUE(read.contains(QStringLiteral("[8]: \t0"))) << read.toStdString();
  EXPECT_TRUE(read.contains(QStringLiteral("[9]: \t0"))) << read.toStdString();

  // A run ("Activar"), then garbage and resets from three clients at once.
  const QString main = FindWindow(environment, QStringLiteral("Vasorel - Tanque"));
  const QHash<QString, int> geometry = test::WindowGeometry(environment, main);
  ASSERT_TRUE(test::ClickAt(
      environment, QPoint(geometry.value(QStringLiteral("X")) + 100, geometry.value(QStringLiteral("Y")) + 32)));
  // Reads registers 10 and 11 as one 32-bit integer, high word first (-B). Without a value in the
  // reply it gives -1, which fails the checks below instead of passing for a time.
  const auto simulatedMs = [&] {
    const QString time =
        test::RunTool(QStringLiteral("/usr/bin/mbpoll"),
                      {QStringLiteral("-m"), QStringLiteral("tcp"), QStringLiteral("-p"), QString::number(port),
                       QStringLiteral("-0"), QStringLiteral("-1"), QStringLiteral("-t"), QStringLiteral("3:int"),
                       QStringLiteral("-B"), QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("127.0.0.1")},
                      environment);
    const auto values = test::MbpollValues(time.toStdString());
    return values.count(10) ? values.at(10) : -1L;
  };
  const long before = simulatedMs();
  // Each thread has its own client and a fixed seed, so its random sequence can be repeated,
  // though the order in which the three reach the server cannot.
  auto attack = [port](unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    test::TRawClient client;
    for (int n = 0; n < 1000; ++n) {
      // A failed connection uses up its turn, so the loop ends after 1000 turns even if the server
      // stops accepting.
      if (!client.Connected() && !client.Connect(port)) continue;
      test::TBytes frame(1 + byte(rng) % 30);
      for (auto& b : frame) b = static_cast<std::uint8_t>(byte(rng));
      // Every third turn replaces the noise with a frame built around a random function code,
      // address 0 and count 1, so that requests get past the framing too.
      if (n % 3 == 0) frame = test::Frame(1, 1, {static_cast<std::uint8_t>(byte(rng)), 0, 0, 0, 1});
      if (!client.Send(frame)) client.Close();
      // Turns 24, 49 and so on up to 999 end in an abort, at most 40 for each client.
      if (n % 25 == 24) client.Abort();
    }
  };
  std::thread a(attack, 1), b(attack, 2), c(attack, 3);
  a.join();
  b.join();
  c.join();
  QThread::msleep(300);
  const long after = simulatedMs();
  EXPECT_GT(before, 0);
  // The pause alone lasts 300 ms, so a run at normal speed passes the margin: from 500 the time
  // must reach at least 701. A reading of -1 fails as well.
  EXPECT_GT(after, before + 200) << "the console's run did not go on";
  EXPECT_EQ(console->state(), QProcess::Running);
  console->terminate();
  ASSERT_TRUE(console->waitForFinished(10000));
  // Only sockets in the listening state count, so connections still winding down after the exit do
  // not upset this.
  EXPECT_TRUE(ListeningAddresses(port).isEmpty());
}

TEST(RealWindowModbusTest, ABadValueOrAPortInUseIsToldAndTheConsoleOpensWithoutTheServer) {
  ASSERT_TRUE(test::HaveXTools());
  // Declared outside the loop, so it holds its port while the second case's console tries to bind
  // it.
  TListener taken;
  ASSERT_NE(taken.Port(), 0);
  // The first value fails as a number, being above 65535; the second is a valid port that fails
  // only when the server starts.
  const struct {
    QString Value;
    QString Told;
  } cases[] = {
      {QStringLiteral("70000"),
       QStringLiteral("vasorel: La opción --modbus no es válida: El puerto «70000» no es un número entre 1 y 65535.")},
      {QString::number(taken.Port()),
       QStringLiteral("vasorel: No se pudo iniciar el servidor Modbus: El puerto %1 ya está en uso.")
           .arg(taken.Port())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value.toStdString());
    QTemporaryDir scratch;
    TXServer xserver;
    ASSERT_TRUE(xserver.Start()) << "Xvfb did not start: " << xserver.Error().toStdString();
    const QProcessEnvironment& environment = xserver.Environment();
    TChild console;
    console->setProcessEnvironment(environment);
    console->setWorkingDirectory(scratch.path());
    console->start(QStringLiteral(VASOREL_EXECUTABLE), {QStringLiteral("--modbus"), c.Value});
    ASSERT_TRUE(console->waitForStarted(20000)) << VASOREL_EXECUTABLE;
    ASSERT_FALSE(FindWindow(environment, QStringLiteral("Vasorel - Tanque")).isEmpty());
    QString told;
    // Waits in turns of up to 200 ms, about 10 s in all, and stops at the first line end, since
    // the message may arrive in pieces.
    for (int attempt = 0; attempt < 50 && !told.contains(u'\n'); ++attempt) {
      console->waitForReadyRead(200);
      told += QString::fromUtf8(console->readAllStandardError());
    }
    EXPECT_TRUE(told.contains(c.Told + QStringLiteral(" La consola se abre sin el servidor; puede iniciarlo en "
                                                      "«Conexión externa» (Ctrl+M).\n")))
        << told.toStdString();
    EXPECT_EQ(console->state(), QProcess::Running);
  }
}

}  // namespace
}  // namespace vasorel
