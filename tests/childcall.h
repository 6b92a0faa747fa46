#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace vasorel::testing {

// Runs `call` (answering a std::string) in a child process and answers what it answered, or
// nothing when the child had not finished within `bound`: a call that would block or run on
// forever fails its test instead of hanging it. The child is killed at the bound.
template <class TCall>
std::optional<std::string> AnswerWithin(std::chrono::milliseconds bound, TCall call) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(pipeFds[0]);
    const std::string answer = call();
    std::size_t done = 0;
    while (done < answer.size()) {
      const ssize_t written = ::write(pipeFds[1], answer.data() + done, answer.size() - done);
      if (written <= 0) ::_exit(2);
      done += static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::string answer;
  bool ended = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{pipeFds[0], POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) {
      ended = true;
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return answer;
}

}  // namespace vasorel::testing
