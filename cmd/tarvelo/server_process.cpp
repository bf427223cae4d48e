#include "cmd/tarvelo/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "jsontext/document.h"

namespace tarvelo::testing {
namespace {

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is available on fd into `into`; false at end of file.
bool drain(int fd, std::string& into) {
  char buf[65536];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// A pipe whose ends the server does not inherit (POSIX has no pipe2 everywhere).
bool makePipe(int ends[2]) {
  if (::pipe(ends) != 0) return false;
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  return true;
}

}  // namespace

ServerProcess::ServerProcess(const Launch& launch) {
  int in[2], out[2], err[2];
  if (!makePipe(in) || !makePipe(out) || !makePipe(err)) throw std::runtime_error("pipe");
  if (launch.error == ErrorPipe::kFull) {
    // Filled through a non-blocking description, which the server must not
    // share: it meets a full pipe in the ordinary, waiting mode.
    ::fcntl(err[1], F_SETFL, ::fcntl(err[1], F_GETFL) | O_NONBLOCK);
    const std::string block(4096, '.');
    while (::write(err[1], block.data(), block.size()) > 0) {
    }
    ::fcntl(err[1], F_SETFL, ::fcntl(err[1], F_GETFL) & ~O_NONBLOCK);
  }
  const std::string tzSetting = "TZ=" + launch.tz;
  std::vector<char*> envp{const_cast<char*>(tzSetting.c_str())};
  for (const std::string& setting : launch.environment) {
    envp.push_back(const_cast<char*>(setting.c_str()));
  }
  envp.push_back(nullptr);
  // Open in the child until its exec: its end of file says the server's
  // program is in place. A namespace's maker sends the server's id on it first.
  int started[2];
  if (!makePipe(started)) throw std::runtime_error("pipe");
  pid_ = waited_ = ::fork();
  if (pid_ == 0) {
    ::close(started[0]);
    if (launch.namespaceInit) {
      // The maker of the namespace: its child is the namespace's first process.
      if (::unshare(CLONE_NEWPID) != 0) {
        char report[1 + sizeof(int)] = {'u'};
        const int error = errno;
        std::memcpy(report + 1, &error, sizeof error);
        [[maybe_unused]] const auto n = ::write(started[1], report, sizeof report);
        ::_exit(125);
      }
      const pid_t server = ::fork();
      if (server < 0) ::_exit(125);
      if (server > 0) {
        char report[1 + sizeof(pid_t)] = {'p'};
        std::memcpy(report + 1, &server, sizeof server);
        [[maybe_unused]] const auto n = ::write(started[1], report, sizeof report);
        // Every pipe end goes, so that the server's ends are its own.
        rlimit open{};
        ::getrlimit(RLIMIT_NOFILE, &open);
        for (rlim_t fd = 0; fd < open.rlim_cur && fd < 65536; ++fd) ::close(static_cast<int>(fd));
        int status = 0;
        while (::waitpid(server, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status)) {
          ::signal(WTERMSIG(status), SIG_DFL);
          ::kill(::getpid(), WTERMSIG(status));
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
      }
    }
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The dispositions a test runner may have left are not the server's.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) ::signal(stop, SIG_DFL);
    for (const int ignored : launch.ignoredSignals) ::signal(ignored, SIG_IGN);
    // Descriptors the test runner left open are not the server's to use up.
    rlimit open{};
    ::getrlimit(RLIMIT_NOFILE, &open);
    for (rlim_t fd = 3; fd < open.rlim_cur && fd < 65536; ++fd) {
      if (static_cast<int>(fd) != started[1]) ::close(static_cast<int>(fd));
    }
    if (launch.inputClosed) ::close(0);
    if (!launch.outputFile.empty()) {
      const int file = ::open(launch.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (file < 0 || ::dup2(file, 1) < 0) ::_exit(126);
      ::close(file);
    }
    if (launch.outputNonBlocking) ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
    sigset_t stops;
    ::sigemptyset(&stops);
    ::sigaddset(&stops, SIGINT);
    ::sigaddset(&stops, SIGTERM);
    ::sigprocmask(launch.stopSignalsBlocked ? SIG_BLOCK : SIG_UNBLOCK, &stops, nullptr);
    for (const auto& [resource, value] : launch.limits) {
      // The soft limit only, which binds the server as much and which this
      // side may raise again while it runs (prlimit).
      rlimit limit{};
      if (::getrlimit(resource, &limit) != 0) ::_exit(126);
      limit.rlim_cur = value;
      if (::setrlimit(resource, &limit) != 0) ::_exit(126);
    }
    const char* program = launch.program.empty() ? TARVELO_BINARY : launch.program.c_str();
    char* argv[] = {const_cast<char*>(program), nullptr};
    ::execve(program, argv, envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::close(started[1]);
  std::string report;
  for (char buf[64]; const ssize_t n = ::read(started[0], buf, sizeof buf);) {
    if (n > 0) report.append(buf, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(started[0]);
  if (report.size() == 1 + sizeof(pid_t) && report[0] == 'p') {
    std::memcpy(&pid_, report.data() + 1, sizeof pid_);
  } else if (report.size() == 1 + sizeof(int) && report[0] == 'u') {
    int error = 0;
    std::memcpy(&error, report.data() + 1, sizeof error);
    unavailable_ = std::string("unshare: ") + std::strerror(error);
  }
  in_ = in[1];
  out_ = out[0];
  if (launch.error == ErrorPipe::kRead) {
    errFd_ = err[0];
    ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
  } else {
    unreadErr_ = err[0];
  }
}

ServerProcess::~ServerProcess() {
  closeFd(in_);
  closeFd(out_);
  closeFd(errFd_);
  closeFd(unreadErr_);
  if (waited_ > 0) {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    ::waitpid(waited_, nullptr, 0);
  }
}

bool ServerProcess::write(std::string_view bytes) {
  // The test process may not die of a server that stops reading.
  ::signal(SIGPIPE, SIG_IGN);
  while (!bytes.empty()) {
    const ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ServerProcess::closeInput() { closeFd(in_); }

bool ServerProcess::awaitErrorLines(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto held = [&] {
    return static_cast<std::size_t>(std::count(err_.begin(), err_.end(), '\n'));
  };
  while (held() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (errFd_ < 0 || left.count() <= 0) return false;
    pollfd fd{errFd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    if (!drain(errFd_, err_)) closeFd(errFd_);
  }
  return true;
}
void ServerProcess::closeOutput() { closeFd(out_); }

std::optional<std::string> ServerProcess::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto lf = outBuffer_.find('\n');
    if (lf != std::string::npos) {
      std::string line = outBuffer_.substr(0, lf);
      outBuffer_.erase(0, lf + 1);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{out_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    if (!drain(out_, outBuffer_)) closeFd(out_);
  }
}

Exit ServerProcess::wait(std::chrono::milliseconds timeout) {
  // Keep draining both pipes so that the child never blocks on a full pipe.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline && pid_ > 0) ::kill(pid_, SIGKILL);
    pollfd fds[2] = {{out_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    ::poll(fds, 2, 50);
    if (out_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP)) && !drain(out_, outBuffer_))
      closeFd(out_);
    if (errFd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) && !drain(errFd_, err_))
      closeFd(errFd_);
    if (out_ < 0 && errFd_ < 0) {
      // Pipes that end early (stdout into a file, stderr never read) say
      // nothing of the process: it has ended once waitpid says so.
      if (waited_ <= 0) break;
      const pid_t ended = ::waitpid(waited_, &status, WNOHANG);
      if (ended != 0) {
        if (ended < 0) status = 0;
        pid_ = waited_ = -1;
        break;
      }
    }
  }
  if (waited_ > 0) ::waitpid(waited_, &status, 0);
  pid_ = waited_ = -1;
  Exit e;
  if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

std::ostream& operator<<(std::ostream& os, const Exit& exit) {
  if (exit.signal != 0) {
    return os << "killed by signal " << exit.signal << " (" << ::strsignal(exit.signal) << ")";
  }
  if (exit.status >= 0) return os << "exit status " << exit.status;
  return os << "no exit status";
}

Outcome runServer(std::string_view input, const std::string& tz) {
  ServerProcess server(tz);
  std::thread feeder([&] {
    server.write(input);
    server.closeInput();
  });
  Outcome run;
  run.exit = server.wait();
  feeder.join();
  run.out = server.stdoutRest();
  run.err = server.stderrText();
  return run;
}

std::vector<std::string> callTools(const std::vector<std::string>& params, const std::string& tz) {
  std::string input;
  for (std::size_t k = 0; k < params.size(); ++k) {
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(k) +
             R"(,"method":"tools/call","params":)" + params[k] + "}\n";
  }
  const Outcome run = runServer(input, tz);
  std::vector<std::string> answers(params.size());
  for (const std::string& line : lines(run.out)) {
    jsontext::Document doc;
    double id = -1;
    if (!doc.parse(line) || !doc.root().member("id").toDouble(&id)) continue;
    if (id >= 0 && id < static_cast<double>(answers.size()))
      answers[static_cast<std::size_t>(id)] = line;
  }
  return answers;
}

std::string answerText(const std::string& line) {
  jsontext::Document doc;
  if (!doc.parse(line)) return "not JSON: " + line;
  const jsontext::Value error = doc.root().member("error");
  if (error.exists()) {
    return "error " + std::string(error.member("code").text()) + ": " +
           std::string(error.member("message").text());
  }
  const jsontext::Value content = doc.root().member("result").member("content");
  if (content.size() != 1) return "unexpected: " + line;
  return std::string((*content.elements().begin()).member("text").text());
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    result.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return result;
}

LogEntry logEntry(const std::string& line) {
  static constexpr std::string_view kShape = "0000/00/00 00:00:00 ";
  if (line.size() < kShape.size()) return {"", line};
  for (std::size_t k = 0; k < kShape.size(); ++k) {
    const bool digit = line[k] >= '0' && line[k] <= '9';
    if (kShape[k] == '0' ? !digit : line[k] != kShape[k]) return {"", line};
  }
  return {line.substr(0, kShape.size() - 1), line.substr(kShape.size())};
}

}  // namespace tarvelo::testing
