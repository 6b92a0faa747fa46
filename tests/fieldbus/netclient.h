#pragma once

// Small tools of the server's tests: a raw TCP client that sends any bytes, Modbus TCP frames
// built by hand, and a child process (pymodbus, mbpoll) run with a time limit.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fieldbus/modbusserver.h"

extern char** environ;

namespace vasorel::test {

using TBytes = std::vector<std::uint8_t>;
using TClock = std::chrono::steady_clock;

inline TBytes Frame(std::uint16_t transaction, std::uint8_t unit, const TBytes& pdu) {
  const std::size_t length = pdu.size() + 1;
  TBytes frame(7 + pdu.size());
  frame[0] = static_cast<std::uint8_t>(transaction >> 8);
  frame[1] = static_cast<std::uint8_t>(transaction);
  frame[4] = static_cast<std::uint8_t>(length >> 8);
  frame[5] = static_cast<std::uint8_t>(length);
  frame[6] = unit;
  std::copy(pdu.begin(), pdu.end(), frame.begin() + 7);
  return frame;
}

inline TBytes ReadPdu(std::uint8_t function, std::uint16_t address, std::uint16_t count) {
  return {function, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
          static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
}

inline TBytes WriteSinglePdu(std::uint16_t address, std::uint16_t value) { return ReadPdu(6, address, value); }

class TRawClient {
 public:
  TRawClient() = default;
  explicit TRawClient(std::uint16_t port, const char* address = "127.0.0.1") { Connect(port, address); }
  ~TRawClient() { Close(); }
  TRawClient(TRawClient&& other) noexcept : FSocket(other.FSocket) { other.FSocket = -1; }
  TRawClient& operator=(TRawClient&&) = delete;

  bool Connect(std::uint16_t port, const char* address = "127.0.0.1") {
    Close();
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address, &to.sin_addr);
    if (::connect(FSocket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      Close();
      return false;
    }
    const int one = 1;
    setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
  }
  bool Connected() const { return FSocket >= 0; }
  int Socket() const { return FSocket; }

  bool Send(const TBytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t sent = ::send(FSocket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      done += static_cast<std::size_t>(sent);
    }
    return true;
  }

  // Up to want bytes, waiting at most timeout for them; fewer when the link closes or time runs out.
  TBytes Receive(std::size_t want, std::chrono::milliseconds timeout) {
    TBytes got;
    const auto deadline = TClock::now() + timeout;
    while (got.size() < want) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
      if (left.count() <= 0) break;
      pollfd fd{FSocket, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
      std::uint8_t buffer[512];
      const ssize_t n = ::recv(FSocket, buffer, std::min(sizeof buffer, want - got.size()), 0);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  // True when the server closed the link (end of file or reset) within timeout.
  bool ClosedByServer(std::chrono::milliseconds timeout) {
    const auto deadline = TClock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
      if (left.count() <= 0) return false;
      pollfd fd{FSocket, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
      std::uint8_t buffer[512];
      const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
    }
  }

  // Sends a reset instead of a clean close.
  void Abort() {
    if (FSocket < 0) return;
    linger hard{1, 0};
    setsockopt(FSocket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Close();
  }
  void Close() {
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
  }

 private:
  int FSocket = -1;
};

// The registers a read of input (4) or holding (3) registers answered, or the exception code
// (as a negative number) when it was refused; nullopt when nothing or garbage came back.
struct TReadAnswer {
  std::vector<std::uint16_t> Registers;
  int Exception = 0;
};
inline std::optional<TReadAnswer> ReadRegisters(TRawClient& client, std::uint8_t function, std::uint16_t address,
                                                std::uint16_t count, std::uint8_t unit = 1,
                                                std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
  static std::uint16_t transaction = 0;
  const std::uint16_t id = ++transaction;
  if (!client.Send(Frame(id, unit, ReadPdu(function, address, count)))) return std::nullopt;
  const TBytes head = client.Receive(9, timeout);
  if (head.size() < 9 || (head[0] << 8 | head[1]) != id || head[6] != unit) return std::nullopt;
  TReadAnswer answer;
  if (head[7] == (function | 0x80)) {
    answer.Exception = head[8];
    return answer;
  }
  if (head[7] != function || head[8] != 2 * count) return std::nullopt;
  const TBytes data = client.Receive(2u * count, timeout);
  if (data.size() != 2u * count) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i)
    answer.Registers.push_back(static_cast<std::uint16_t>(data[2 * i] << 8 | data[2 * i + 1]));
  return answer;
}

// The exception code a request was refused with (0 when it was answered normally); -1 when no
// answer of the right shape came back.
inline int ExceptionOf(TRawClient& client, std::uint8_t unit, const TBytes& pdu) {
  static std::uint16_t transaction = 0x4000;
  const std::uint16_t id = ++transaction;
  if (!client.Send(Frame(id, unit, pdu))) return -1;
  const TBytes head = client.Receive(8, std::chrono::milliseconds(2000));
  if (head.size() < 8 || (head[0] << 8 | head[1]) != id) return -1;
  const std::size_t length = static_cast<std::size_t>(head[4] << 8 | head[5]);
  const TBytes rest = client.Receive(length - 2, std::chrono::milliseconds(2000));
  if (rest.size() != length - 2) return -1;
  if (head[7] == (pdu[0] | 0x80)) return rest.empty() ? -1 : rest[0];
  return head[7] == pdu[0] ? 0 : -1;
}

struct TProcessResult {
  int ExitCode = -1;
  bool TimedOut = false;
  std::string Output;  // standard output and error together
};

// Runs argv[0] with a time limit (killed after it), its output captured.
inline TProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  TProcessResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    result.Output = "cannot start " + argv[0];
    return result;
  }
  const auto deadline = TClock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    if (left.count() <= 0) {
      result.TimedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fd{pipeFds[0], POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.Output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!result.TimedOut && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  return result;
}

inline const char* Python() { return "/usr/bin/python3"; }

// mbpoll's lines "[n]: value" as values by reference.
inline std::map<int, long> MbpollValues(const std::string& output) {
  std::map<int, long> values;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    int reference = 0;
    long value = 0;
    if (std::sscanf(line.c_str(), "[%d]: %ld", &reference, &value) == 2) values[reference] = value;
  }
  return values;
}

// One mbpoll run against the loopback at port, from address 0, unit 1, once.
inline TProcessResult Mbpoll(std::uint16_t port, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/mbpoll", "-m", "tcp", "-a", "1", "-p", std::to_string(port), "-1", "-0"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, std::chrono::seconds(10));
}

// A server on a port the system picks, loopback only.
inline std::uint16_t StartOnFreePort(TModbusServer& server, TModbusOptions options = {}) {
  options.Port = 0;
  const TModbusStart start = server.Start(options);
  if (!start.Ok) return 0;
  return server.Statistics().Port;
}

}  // namespace vasorel::test
