// tarvelo: an MCP tool server on standard input and output.
//
// Exit status 0 after the end of input; after a failure of serving (a stop
// request, a read error, a failed write) the line "panic: <error>" on standard
// error and status 2.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "cmd/tarvelo/catalogue.h"
#include "cmd/tarvelo/version.h"
#include "protocol/error_log.h"
#include "protocol/stdio_endpoint.h"
#include "protocol/stop_signal.h"
#include "protocol/tool_server.h"

namespace {

// The one stop signal, reachable from the signal handler.
protocol::StopSignal* stopSignal = nullptr;

void onStopRequest(int) { stopSignal->raise(); }

// Ends the process after a failure of serving; only the first caller writes.
[[noreturn]] void panic(const std::string& message) {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) ::pause();  // the first caller is ending the process
  }
  const std::string line = "panic: " + message + "\n";
  [[maybe_unused]] const auto n = ::write(2, line.data(), line.size());
  ::_exit(2);
}

}  // namespace

int main() {
  protocol::ToolServer server("tarvelo", tarvelo::kVersion);
  tarvelo::registerCatalogue(server, tarvelo::systemClock());

  protocol::StopSignal stop;
  stopSignal = &stop;
  ::signal(SIGPIPE, SIG_IGN);  // a closed output is a write error, not a silent death
  struct sigaction action {};
  action.sa_handler = onStopRequest;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  // A stop request ends serving at once: the signal interrupts the reading
  // loop's blocking read. This guard makes sure of it, should the signal have
  // reached another thread or come just before the read began, by interrupting
  // the loop again every few milliseconds; and should serving be stuck in a
  // write that the client never drains, it ends the process after a short grace.
  int quit[2];
  if (::pipe(quit) != 0) panic("pipe: cannot create");
  std::mutex mu;
  std::condition_variable served;
  bool done = false;  // guarded by mu
  const pthread_t reader = ::pthread_self();
  sigset_t stopSignals, previous;
  ::sigemptyset(&stopSignals);
  ::sigaddset(&stopSignals, SIGINT);
  ::sigaddset(&stopSignals, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);  // the guard takes none itself
  std::thread guard([&] {
    pollfd fds[2] = {{stop.fd(), POLLIN, 0}, {quit[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
    }
    if (fds[0].revents == 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::unique_lock<std::mutex> lock(mu);
    while (!done) {
      if (std::chrono::steady_clock::now() >= deadline) panic("context canceled");
      ::pthread_kill(reader, SIGINT);
      served.wait_for(lock, std::chrono::milliseconds(5));
    }
  });
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  const protocol::ErrorLog log;
  const protocol::Status result = protocol::StdioEndpoint(server, {0, 1, &log, &stop, 0}).serve();
  {
    std::lock_guard<std::mutex> lock(mu);
    done = true;
  }
  served.notify_all();
  [[maybe_unused]] const auto n = ::write(quit[1], "", 1);
  guard.join();
  if (!result.ok()) panic(result.message());
  return 0;
}
