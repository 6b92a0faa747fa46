/*
 * Runs a Modbus TCP server on one thread that polls a wake event, the listening socket and the
 * client sockets. Start fills in the shared fields before it launches Serve; from then on
 * ReadClient cuts received bytes into frames and HandleFrame checks each one and answers it,
 * through libmodbus or with an exception. Published values and client writes cross threads under
 * DataLock, counters and the client list under StatsLock, and no function holds both. Stop wakes
 * the thread and joins it before releasing what it uses.
 */
#include "fieldbus/modbusserver.h"

#include <arpa/inet.h>
#include <modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "fieldbus/modbusframe.h"

namespace vasorel {

namespace {

using TClock = std::chrono::steady_clock;

// The most bytes taken from one client per poll round, so a busy client cannot keep the thread
// from the others.
constexpr std::size_t ReadChunk = 4096;
// The longest wait in poll. Timeouts and the request rate are checked after each wait, so this is
// also how late they may be noticed on a quiet network.
constexpr auto PollPeriod = std::chrono::milliseconds(50);
constexpr auto AcceptPause = std::chrono::milliseconds(100);

std::string SystemText(int error) { return std::system_category().message(error); }

// Seconds as the window writes them: "60", "0,5".
std::string SecondsText(double seconds) {
  // to_chars ignores the locale and writes the shortest text that reads back as the same double,
  // at most 24 characters, so 32 are enough.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, seconds).ptr;
  std::string out(text, end);
  for (char& c : out) {
    if (c == '.') c = ',';
  }
  return out;
}

// IPv6 goes in brackets because its own colons would run into the one before the port.
std::string SocketAddressText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    std::string out = "[";
    out += text;
    out += "]:";
    out += std::to_string(ntohs(v6.sin6_port));
    return out;
  }
  return "?";
}

std::uint16_t SocketPort(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

// The cast drops whatever is smaller than one clock tick.
TClock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(seconds));
}

// libmodbus' own exception answer adds 0x80 to the function code, which turns a request with a
// code of 128 or more into what looks like a normal answer; the standard keeps the high bit set.
int SendException(int socket, const std::uint8_t* adu, TModbusException exception) {
  const std::uint8_t answer[9] = {adu[0],
                                  adu[1],
                                  0,
                                  0,
                                  0,
                                  3,
                                  adu[6],
                                  static_cast<std::uint8_t>(adu[7] | 0x80),
                                  static_cast<std::uint8_t>(exception)};
  // No SIGPIPE if the client has gone, and no wait if its buffer is full. A partial send counts as
  // a failure too: the client would take the next answer for the rest of this one.
  const ssize_t sent = ::send(socket, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
  return sent == static_cast<ssize_t>(sizeof answer) ? 0 : -1;
}

struct TConnection {
  int Socket = -1;
  std::string Address;
  // Bytes received that do not yet make a whole frame; between reads it holds at most the start of
  // one.
  std::vector<std::uint8_t> Pending;
  TClock::time_point ConnectedAt{};
  // Moved by any received bytes, even part of a frame; the idle limit counts from here.
  TClock::time_point LastReceived{};
  TClock::time_point FrameBegun{};  // when the pending partial frame began; meaningful if Pending is not empty
  std::uint64_t Requests = 0;
};

}  // namespace

struct TModbusServer::TImpl {
  // Shared with the control step and the window.
  mutable std::mutex DataLock;
  TModbusState State;
  TModbusDemand Demand;
  TModbusRequests Requests;

  // Shared with the window. Stats.Clients stays empty: Statistics() makes it from ClientEntries.
  mutable std::mutex StatsLock;
  TModbusStatistics Stats;
  // What the window may see of a connection. Connections itself has no lock, so the server thread
  // copies it here.
  struct TClientEntry {
    std::string Address;
    std::uint64_t Requests = 0;
    TClock::time_point ConnectedAt{};
  };
  std::vector<TClientEntry> ClientEntries;

  std::atomic<bool> Running{false};
  std::thread Thread;
  int ListenSocket = -1;
  // An eventfd that Stop writes to, so that poll returns at once.
  int WakeEvent = -1;
  TModbusOptions Options;

  // Server thread only, while it runs.
  modbus_t* Context = nullptr;
  // The register tables libmodbus answers from. Input registers are refreshed before each read of
  // them; holding registers keep what clients wrote.
  modbus_mapping_t* Mapping = nullptr;
  std::list<TConnection> Connections;
  TClock::time_point RateSince{};
  std::uint64_t RateCount = 0;
  // Until this moment the listening socket is left out of the poll; set after a failed accept.
  TClock::time_point AcceptAgain{};

  void Serve();
  void AcceptClients(TClock::time_point now);
  // False when the connection must be closed.
  bool ReadClient(TConnection& client, TClock::time_point now);
  bool HandleFrame(TConnection& client, const std::uint8_t* adu, std::size_t length, TClock::time_point now);
  void Close(std::list<TConnection>::iterator client, const std::string& why);
  void CheckTimeouts(TClock::time_point now);
  void UpdateRate(TClock::time_point now);
  void PublishClients();
  void PublishClientsLocked();  // StatsLock held
  void Note(const std::string& error, bool refusedFrame);
};

// Takes StatsLock, which is not recursive, so it must not be called with that lock held. An empty
// error leaves the last message in place.
void TModbusServer::TImpl::Note(const std::string& error, bool refusedFrame) {
  const std::lock_guard guard(StatsLock);
  if (!error.empty()) Stats.LastError = error;
  if (refusedFrame) ++Stats.RefusedFrames;
}

void TModbusServer::TImpl::PublishClients() {
  const std::lock_guard guard(StatsLock);
  PublishClientsLocked();
}

void TModbusServer::TImpl::PublishClientsLocked() {
  ClientEntries.clear();
  for (const TConnection& client : Connections) {
    ClientEntries.push_back({client.Address, client.Requests, client.ConnectedAt});
  }
}

// Erases the connection, so the iterator and any reference to the client are dead afterwards. An
// empty reason closes without touching LastError.
void TModbusServer::TImpl::Close(std::list<TConnection>::iterator client, const std::string& why) {
  if (!why.empty()) Note("Cliente " + client->Address + ": " + why, false);
  ::close(client->Socket);
  Connections.erase(client);
  PublishClients();
}

// Takes every waiting connection until accept would block, which needs the listening socket to be
// non-blocking.
void TModbusServer::TImpl::AcceptClients(TClock::time_point now) {
  for (;;) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    const int socket =
        ::accept4(ListenSocket, reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket < 0) {
      // Nothing waiting, or a passing failure: poll reports the socket again if a connection is
      // still queued.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return;
      // Out of descriptors or memory: the listening socket stays readable, so look again later.
      Note("No se pudo aceptar una conexión: " + SystemText(errno) + ".", false);
      AcceptAgain = now + AcceptPause;
      return;
    }
    const std::string text = SocketAddressText(address);
    if (Connections.size() >= MaxModbusClients) {
      ::close(socket);
      // LastError is set directly here because Note would lock StatsLock a second time.
      const std::lock_guard guard(StatsLock);
      ++Stats.RefusedConnections;
      Stats.LastError = "Se rechazó la conexión de " + text + ": ya hay " + std::to_string(MaxModbusClients) +
                        " clientes conectados.";
      continue;
    }
    const int one = 1;
    // Answers are small; without this the system could hold one back to join it with later data.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Answers a client leaves unread pile up here; when they no longer fit, it is closed.
    const int sendBuffer = 64 * 1024;
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    TConnection client;
    client.Socket = socket;
    client.Address = text;
    client.ConnectedAt = now;
    client.LastReceived = now;
    // Room for one longest frame and one read, so appending a chunk should not have to reallocate.
    client.Pending.reserve(MaxAduLength + ReadChunk);
    Connections.push_back(std::move(client));
    PublishClients();
  }
}

// Reads once per call; what stays in the socket makes the next poll return at once. Bytes join
// Pending, whole frames are handled in order and the remainder is kept. With 12-byte requests, a
// read of 30 bytes handles two frames and keeps 6 bytes.
bool TModbusServer::TImpl::ReadClient(TConnection& client, TClock::time_point now) {
  std::uint8_t chunk[ReadChunk];
  const ssize_t got = ::recv(client.Socket, chunk, sizeof chunk, 0);
  // The client closed its side; a partial frame still pending is dropped with the connection.
  if (got == 0) return false;
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
    return false;
  }
  client.LastReceived = now;
  const bool continuing = !client.Pending.empty();
  client.Pending.insert(client.Pending.end(), chunk, chunk + got);
  // Counts the handled bytes. They are erased once, after the loop, so the pointers given to
  // HandleFrame stay valid while it runs.
  std::size_t used = 0;
  bool framesDone = false;
  while (!framesDone) {
    // The loop ends only on NeedMore or a return, so an empty remainder must read as NeedMore and
    // a complete frame must have a length above 0.
    const TFrameHeader header = ReadFrameHeader(client.Pending.data() + used, client.Pending.size() - used);
    switch (header.Status) {
      case TFrameStatus::Broken:
        // The stream has no marker to find the next frame by, so after a broken header the
        // connection cannot go on.
        Note("Cliente " + client.Address + ": " + header.Reason + "; se cerró su conexión.", true);
        return false;
      case TFrameStatus::NeedMore:
        framesDone = true;
        break;
      case TFrameStatus::Complete:
        if (!HandleFrame(client, client.Pending.data() + used, header.Length, now)) return false;
        used += header.Length;
        break;
    }
  }
  client.Pending.erase(client.Pending.begin(), client.Pending.begin() + static_cast<std::ptrdiff_t>(used));
  // A frame that began in an earlier read keeps its start; one that began now starts its clock.
  if (!client.Pending.empty() && (used > 0 || !continuing)) client.FrameBegun = now;
  return true;
}

// Takes exactly one whole frame. Returns false only when the answer could not be sent; a refused
// request gets its exception and the connection stays open.
bool TModbusServer::TImpl::HandleFrame(TConnection& client, const std::uint8_t* adu, std::size_t length,
                                       TClock::time_point now) {
  ++client.Requests;
  ++RateCount;
  {
    const std::lock_guard guard(StatsLock);
    ++Stats.Requests;
  }
  // The unit is the last byte of the header; the function code and its data follow it.
  const std::uint8_t unit = adu[MbapHeaderLength - 1];
  const TRequestCheck check = CheckRequest(unit, adu + MbapHeaderLength, length - MbapHeaderLength);
  int sent = 0;
  if (check.Exception != TModbusException::None) {
    Note("Cliente " + client.Address + ": " + check.Reason + ".", true);
    sent = SendException(client.Socket, adu, check.Exception);
  } else {
    // Function 4 reads input registers. The state is copied under the lock and encoded outside it,
    // so Publish waits only for a copy and one answer never mixes two published states.
    if (check.Function == 4) {
      TModbusState state;
      {
        const std::lock_guard guard(DataLock);
        state = State;
      }
      const TInputRegisterBlock block = EncodeInputRegisters(state);
      std::memcpy(Mapping->tab_input_registers, block.data(), sizeof block);
    }
    if (check.Writes()) {
      // One lock for the whole frame: a write of 2 registers from address 1 sets setpoint and mode
      // together, and LastRequests cannot see just one of them. The write counts even if its
      // answer then fails to go out.
      const std::lock_guard guard(DataLock);
      for (std::uint16_t i = 0; i < check.Quantity; ++i) {
        const std::uint16_t address = check.Address + i;
        const std::uint16_t value = check.Values[address];
        if (address == THoldingRegisters::Demand) {
          Demand.Hundredths = value;
          ++Demand.Writes;
          Demand.At = now;
        } else if (address == THoldingRegisters::SetpointRequest) {
          Requests.Setpoint = value;
          ++Requests.SetpointWrites;
        } else {
          // Takes every other address as the mode and casts the value unchecked, so it relies on
          // CheckRequest having refused addresses and values outside the map.
          Requests.Mode = static_cast<TModbusMode>(value);
          ++Requests.ModeWrites;
        }
      }
    }
    // One context serves all clients, so it borrows the socket for this answer only and does not
    // keep a descriptor that may be closed and reused. For a write, modbus_reply also stores the
    // values in Mapping, where later reads find them.
    modbus_set_socket(Context, client.Socket);
    sent = modbus_reply(Context, adu, static_cast<int>(length), Mapping);
    modbus_set_socket(Context, -1);
  }
  if (sent < 0) {
    Note("Cliente " + client.Address + ": no recoge las respuestas; se cerró su conexión.", false);
    return false;
  }
  return true;
}

// Each connection is closed for one reason at most, and the half frame is tested first, so such a
// client also counts as a refused frame.
void TModbusServer::TImpl::CheckTimeouts(TClock::time_point now) {
  const TClock::duration frameLimit = Seconds(Options.FrameTimeoutSeconds);
  const TClock::duration idleLimit = Seconds(Options.IdleTimeoutSeconds);
  for (auto it = Connections.begin(); it != Connections.end();) {
    // Taken before Close erases the current element.
    auto next = std::next(it);
    if (!it->Pending.empty() && now - it->FrameBegun >= frameLimit) {
      // Only counts the frame; Close writes the message.
      Note({}, true);
      Close(it, "dejó una trama a medias; se cerró su conexión.");
    } else if (Options.IdleTimeoutSeconds > 0 && now - it->LastReceived >= idleLimit) {
      Close(it, "no envió nada en " + SecondsText(Options.IdleTimeoutSeconds) + " s; se cerró su conexión.");
    }
    it = next;
  }
}

// Measures over the time really elapsed, at least 1 s: 30 requests in 1.2 s give 25 per second.
void TModbusServer::TImpl::UpdateRate(TClock::time_point now) {
  const auto elapsed = now - RateSince;
  if (elapsed < std::chrono::seconds(1)) return;
  const double rate = RateCount / std::chrono::duration<double>(elapsed).count();
  RateCount = 0;
  RateSince = now;
  const std::lock_guard guard(StatsLock);
  Stats.RequestsPerSecond = rate;
  PublishClientsLocked();  // their request counts, of the same moment
}

// The thread's body: wait, accept, read, then check timeouts and rate, until the wake event fires.
// The sockets of the clients are closed here, on the thread that owns them.
void TModbusServer::TImpl::Serve() {
  RateSince = TClock::now();
  std::vector<pollfd> fds;
  std::vector<std::list<TConnection>::iterator> polled;
  for (;;) {
    try {
      const TClock::time_point before = TClock::now();
      fds.clear();
      polled.clear();
      // Fixed places: 0 is the wake event, 1 the listening socket, and client i of polled is at i
      // + 2.
      fds.push_back({WakeEvent, POLLIN, 0});
      const bool listening = before >= AcceptAgain;
      // During a pause the entry stays, with no events asked for, so the places do not shift.
      // Asking for POLLIN would make poll return at once, over and over.
      fds.push_back({ListenSocket, static_cast<short>(listening ? POLLIN : 0), 0});
      for (auto it = Connections.begin(); it != Connections.end(); ++it) {
        fds.push_back({it->Socket, POLLIN, 0});
        polled.push_back(it);
      }
      const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(PollPeriod.count()));
      if (ready < 0 && errno != EINTR) {
        Note("El servidor no pudo esperar a sus clientes: " + SystemText(errno) + ".", false);
        // A failing poll returns without waiting; the pause keeps the loop from spinning.
        std::this_thread::sleep_for(PollPeriod);
      }
      // Read again because poll may have waited the whole period.
      const TClock::time_point now = TClock::now();
      if (ready > 0) {
        if (fds[0].revents != 0) break;
        if (fds[1].revents & POLLIN) AcceptClients(now);
        // Clients accepted just above are not in polled and are read from the next round on.
        // Closing one leaves the other iterators valid, since a list does not move its elements.
        for (std::size_t i = 0; i < polled.size(); ++i) {
          const short events = fds[i + 2].revents;
          if (events == 0) continue;
          const auto client = polled[i];
          // Data comes before a hang-up reported with it, so requests already sent are still
          // handled.
          if (events & POLLIN) {
            if (!ReadClient(*client, now)) Close(client, {});
          } else {
            Close(client, {});  // an error or hang-up with nothing left to read
          }
        }
      }
      CheckTimeouts(now);
      UpdateRate(now);
    } catch (const std::exception& error) {
      Note(std::string("Error interno del servidor: ") + error.what() + ".", false);
    }
  }
  for (TConnection& client : Connections) ::close(client.Socket);
  Connections.clear();
  PublishClients();
}

TModbusServer::TModbusServer() : FImpl(std::make_unique<TImpl>()) {}

// Destroying a thread that is still joinable ends the program, so it is joined before FImpl goes.
TModbusServer::~TModbusServer() { Stop(); }

bool TModbusServer::Running() const { return FImpl->Running.load(); }

// Each early return leaves the server's fields as they were: they are assigned only after the
// sockets, the context and the mapping exist.
TModbusStart TModbusServer::Start(const TModbusOptions& options) {
  TImpl& impl = *FImpl;
  TModbusStart result;
  if (impl.Running.load()) {
    result.Error = "El servidor Modbus ya está en marcha.";
    return result;
  }
  const std::string address = NormalListenAddress(options.Address);
  const auto timeValid = [](double t) { return std::isfinite(t) && t >= 0; };
  // A frame limit of 0 would close a client at its first partial frame, so it is refused; an idle
  // limit of 0 turns that check off. NaN and infinity fail isfinite.
  if (!timeValid(options.FrameTimeoutSeconds) || options.FrameTimeoutSeconds <= 0 ||
      !timeValid(options.IdleTimeoutSeconds)) {
    result.Error = "Los tiempos de espera del servidor Modbus no son válidos.";
    return result;
  }
  sockaddr_storage bind_address{};
  socklen_t bind_size = 0;
  in_addr v4{};
  in6_addr v6{};
  // inet_pton reads numeric addresses only, so no name lookup can hold up the caller.
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    auto& a = reinterpret_cast<sockaddr_in&>(bind_address);
    a.sin_family = AF_INET;
    a.sin_port = htons(options.Port);
    a.sin_addr = v4;
    bind_size = sizeof a;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
    auto& a = reinterpret_cast<sockaddr_in6&>(bind_address);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(options.Port);
    a.sin6_addr = v6;
    bind_size = sizeof a;
  } else {
    result.Error = InvalidAddressMessage(options.Address);
    return result;
  }
  const std::string port = std::to_string(options.Port);

  const int listenSocket = ::socket(bind_address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenSocket < 0) {
    result.Error = errno == EAFNOSUPPORT ? "Este equipo no admite direcciones IPv6."
                                         : "No se pudo abrir el servidor Modbus: " + SystemText(errno) + ".";
    return result;
  }
  const int one = 1;
  // Lets a new start bind the port while connections of the last run are still winding down; a
  // port with a live listener is still refused.
  setsockopt(listenSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listenSocket, reinterpret_cast<sockaddr*>(&bind_address), bind_size) != 0 ||
      ::listen(listenSocket, 8) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(listenSocket);
    switch (error) {
      case EADDRINUSE:
        result.Error = "El puerto " + port + " ya está en uso.";
        break;
      case EACCES:
        result.Error =
            "El puerto " + port + " necesita permisos de administrador: use uno a partir de 1024, como 1502.";
        break;
      case EADDRNOTAVAIL:
        result.Error = "La dirección " + address + " no es de este equipo.";
        break;
      default:
        result.Error = "No se pudo abrir el puerto " + port + " en " + address + ": " + SystemText(error) + ".";
    }
    return result;
  }
  sockaddr_storage bound{};
  socklen_t boundSize = sizeof bound;
  // With port 0 the system picks one, and only the bound socket knows which.
  getsockname(listenSocket, reinterpret_cast<sockaddr*>(&bound), &boundSize);

  const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  modbus_t* context = modbus_new_tcp("127.0.0.1", 0);  // only its framing: it never connects nor listens
  // Tables for holding registers 0 to 2 and input registers 0 to 12; no coils or discrete inputs.
  modbus_mapping_t* mapping =
      modbus_mapping_new_start_address(0, 0, 0, 0, 0, THoldingRegisters::Count, 0, TInputRegisters::Count);
  if (wake < 0 || context == nullptr || mapping == nullptr) {
    const int error = errno;
    if (wake >= 0) ::close(wake);
    if (context != nullptr) modbus_free(context);
    if (mapping != nullptr) modbus_mapping_free(mapping);
    ::close(listenSocket);
    result.Error = "No se pudo preparar el servidor Modbus: " + SystemText(error) + ".";
    return result;
  }
  // libmodbus waits this long before flushing after some of its own refusals; every refusal here
  // is made before it, but a wait must never stall the other clients.
  modbus_set_response_timeout(context, 0, 1000);
  {
    // The new mapping starts at zero, so it takes over the clients' last writes; otherwise reading
    // a holding register after a restart would disagree with LastDemand and LastRequests.
    const std::lock_guard guard(impl.DataLock);
    mapping->tab_registers[THoldingRegisters::Demand] = impl.Demand.Hundredths;
    mapping->tab_registers[THoldingRegisters::SetpointRequest] = impl.Requests.Setpoint;
    mapping->tab_registers[THoldingRegisters::ModeRequest] = static_cast<std::uint16_t>(impl.Requests.Mode);
  }
  impl.ListenSocket = listenSocket;
  impl.WakeEvent = wake;
  impl.Context = context;
  impl.Mapping = mapping;
  impl.Options = options;
  impl.AcceptAgain = {};
  impl.RateCount = 0;
  {
    const std::lock_guard guard(impl.StatsLock);
    // Counters and the last error begin anew with each start, unlike the write counters in Demand
    // and Requests.
    impl.Stats = {};
    impl.Stats.Running = true;
    impl.Stats.Address = SocketAddressText(bound);
    impl.Stats.Port = SocketPort(bound);
    impl.Stats.ReachableFromNetwork = !LoopbackAddress(address);
    impl.ClientEntries.clear();
  }
  impl.Running.store(true);
  // From here the server thread owns Context, Mapping and Connections until Stop has joined it.
  impl.Thread = std::thread([&impl] { impl.Serve(); });
  result.Ok = true;
  return result;
}

void TModbusServer::Stop() {
  TImpl& impl = *FImpl;
  // Nothing to do if never started or already stopped, so calling it twice does no harm.
  if (!impl.Thread.joinable()) return;
  const std::uint64_t one = 1;
  // An eventfd takes exactly 8 bytes, and a value above 0 makes it readable.
  [[maybe_unused]] const ssize_t written = ::write(impl.WakeEvent, &one, sizeof one);
  // Everything released below is used by Serve, so the join must come first.
  impl.Thread.join();
  ::close(impl.ListenSocket);
  ::close(impl.WakeEvent);
  modbus_free(impl.Context);
  modbus_mapping_free(impl.Mapping);
  impl.ListenSocket = impl.WakeEvent = -1;
  impl.Context = nullptr;
  impl.Mapping = nullptr;
  impl.Running.store(false);
  // Totals and the last error stay readable after the stop.
  const std::lock_guard guard(impl.StatsLock);
  impl.Stats.Running = false;
  impl.Stats.RequestsPerSecond = 0;
}

// Stores the values only; they are encoded when a client next reads input registers.
void TModbusServer::Publish(const TModbusState& state) {
  const std::lock_guard guard(FImpl->DataLock);
  FImpl->State = state;
}

TModbusDemand TModbusServer::LastDemand() const {
  const std::lock_guard guard(FImpl->DataLock);
  return FImpl->Demand;
}

TModbusRequests TModbusServer::LastRequests() const {
  const std::lock_guard guard(FImpl->DataLock);
  return FImpl->Requests;
}

// The total of requests is current, but each client's count is as old as the last publication,
// about a second while the server runs. The connected time is worked out here, so it advances with
// each call.
TModbusStatistics TModbusServer::Statistics() const {
  const TClock::time_point now = TClock::now();
  const std::lock_guard guard(FImpl->StatsLock);
  TModbusStatistics stats = FImpl->Stats;
  stats.Clients.clear();
  for (const TImpl::TClientEntry& entry : FImpl->ClientEntries) {
    stats.Clients.push_back(
        {entry.Address, entry.Requests, std::chrono::duration<double>(now - entry.ConnectedAt).count()});
  }
  return stats;
}

}  // namespace vasorel
