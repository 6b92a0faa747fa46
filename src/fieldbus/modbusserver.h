#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fieldbus/endpoint.h"
#include "fieldbus/registermap.h"

namespace vasorel {

// At most this many clients at once; one more is accepted and closed at once, and counted.
inline constexpr std::size_t MaxModbusClients = 4;

struct TModbusOptions {
  // Numeric IPv4 or IPv6, or "localhost". "0.0.0.0" or "::" serve every interface; "" is refused,
  // so the whole network is never reached by leaving the address out.
  std::string Address = DefaultModbusAddress;
  std::uint16_t Port = DefaultModbusPort;  // 0: a free port the system picks (tests)
  // A frame begun must be whole within this time, or its client is closed.
  double FrameTimeoutSeconds = 1.0;
  // A client that sends nothing for this long is closed, freeing its place (0: never).
  double IdleTimeoutSeconds = 60.0;
};

struct TModbusStart {
  bool Ok = false;
  std::string Error;  // Spanish, for the window: «El puerto 1502 ya está en uso.»
};

struct TModbusClient {
  std::string Address;  // "127.0.0.1:40312", "[::1]:40312"
  std::uint64_t Requests = 0;
  double ConnectedSeconds = 0;
};

struct TModbusStatistics {
  bool Running = false;
  std::string Address;  // the address and port bound, "127.0.0.1:1502"
  std::uint16_t Port = 0;
  bool ReachableFromNetwork = false;  // bound to more than the loopback
  std::vector<TModbusClient> Clients;
  double RequestsPerSecond = 0;          // over the last whole second
  std::uint64_t Requests = 0;            // frames taken, answered or refused
  std::uint64_t RefusedFrames = 0;       // answered with an exception, or broken and their link closed
  std::uint64_t RefusedConnections = 0;  // beyond MaxModbusClients
  std::string LastError;                 // Spanish; "" when nothing went wrong since the start
};

// The Modbus TCP server of an outside controller: unit 1, the fixed map of registermap.h, on its
// own thread, so neither the control step nor the window waits on the network. Every client has
// a non-blocking socket and its own frame buffer: a client that sends half a frame, nothing, or
// never reads its answers delays no other (it is closed after its timeout, or when its answers no
// longer fit its socket). What a client sends is checked before libmodbus answers it: a frame
// outside the map or the ranges gets the standard exception, one that is not Modbus TCP closes
// its link. Nothing a client sends stops the server.
class TModbusServer {
 public:
  TModbusServer();
  ~TModbusServer();  // stops
  TModbusServer(const TModbusServer&) = delete;
  TModbusServer& operator=(const TModbusServer&) = delete;

  // Binds and listens on the caller's thread (so a failure is reported here), then serves on the
  // server's thread. Refused while running. The published state and the clients' writes outlive
  // a stop and a new start. UI thread.
  TModbusStart Start(const TModbusOptions& options = {});
  // Closes every client and the listening socket and joins the thread. UI thread.
  void Stop();
  bool Running() const;

  // The values the input registers read from now on. Any thread; a short guarded copy.
  void Publish(const TModbusState& state);
  // The newest demand written to holding register 0. Any thread; a short guarded copy.
  TModbusDemand LastDemand() const;
  // The newest setpoint and mode requests. Any thread; a short guarded copy.
  TModbusRequests LastRequests() const;
  // For the window. Any thread.
  TModbusStatistics Statistics() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace vasorel
