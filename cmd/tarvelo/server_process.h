// Test support: the real server binary as a child process with its three
// standard streams on pipes, a fixed time zone and no locale settings.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelo::testing {

struct Exit {
  int status = -1;  // exit status, when the process exited
  int signal = 0;   // terminating signal, when it was killed
};

// How the process ended, for failure messages: "exit status 2", "killed by
// signal 9 (Killed)".
std::ostream& operator<<(std::ostream& os, const Exit& exit);

// What becomes of the server's standard error.
enum class ErrorPipe {
  kRead,    // a pipe this side reads
  kUnread,  // a pipe this side holds open and never reads
  kFull,    // the same, and full before the server starts
};

// How the server is started: the conditions a parent may leave it in.
struct Launch {
  std::string tz = "UTC";
  bool inputClosed = false;                      // descriptor 0 closed
  bool outputNonBlocking = false;                // O_NONBLOCK set on its standard output
  bool stopSignalsBlocked = false;               // SIGINT and SIGTERM blocked
  std::string outputFile{};                      // standard output into this file instead of a pipe
  std::vector<std::pair<int, rlim_t>> limits{};  // soft resource limits (setrlimit)
  std::vector<int> ignoredSignals{};             // left ignored (SIG_IGN), as nohup does
  std::vector<std::string> environment{};        // "NAME=value" settings besides TZ
  ErrorPipe error = ErrorPipe::kRead;
  // The program started in place of the server (test support programs).
  std::string program{};
  // The first process of a PID namespace of its own, as in a container
  // (where the system allows one: see ServerProcess::unavailable()).
  bool namespaceInit = false;
};

// The constructor returns once the server's program has been loaded in place
// of the child's (its exec has succeeded), as a spawn returns.
class ServerProcess {
 public:
  // Starts the binary with TZ set to `tz` and nothing else in its environment.
  explicit ServerProcess(const std::string& tz = "UTC") : ServerProcess(Launch{tz}) {}
  explicit ServerProcess(const Launch& launch);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Why the server could not be started as asked ("unshare: ..."), or empty.
  const std::string& unavailable() const { return unavailable_; }
  // Writes all of `bytes` to the server's stdin; false once the pipe is broken.
  bool write(std::string_view bytes);
  void closeInput();
  void closeOutput();  // the reading end of the server's stdout
  // Collects stderr until it holds `count` lines; false when `timeout` passes
  // first. Never for an ErrorPipe other than kRead.
  bool awaitErrorLines(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The next stdout line (without its line feed), or nothing at end of output
  // or when `timeout` passes first.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits for the process to end, then collects the rest of stdout and stderr;
  // a process still running after `timeout` is killed (signal SIGKILL).
  Exit wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  const std::string& stdoutRest() const { return outBuffer_; }
  const std::string& stderrText() const { return err_; }

 private:
  pid_t pid_ = -1;
  // The child this side waits for: the server, or for a namespace's first
  // process the one that made the namespace and passes on its status.
  pid_t waited_ = -1;
  std::string unavailable_;
  int in_ = -1, out_ = -1, errFd_ = -1;
  int unreadErr_ = -1;  // the reading end of stderr when it is never read
  std::string outBuffer_, err_;
};

struct Outcome {
  std::string out;
  std::string err;
  Exit exit;
};

// Runs the server on `input` (written while the output is read), closes its
// stdin at the end and waits for it to exit.
Outcome runServer(std::string_view input, const std::string& tz = "UTC");

// Sends one tools/call per `params` object text, with ids 0, 1, ..., closes
// the input and gives the answer lines in id order (empty where none came).
std::vector<std::string> callTools(const std::vector<std::string>& params,
                                   const std::string& tz = "UTC");

// The text of a tools/call answer line's one content item, or "error CODE: MESSAGE".
std::string answerText(const std::string& line);

// Splits text into lines at line feeds (the last line needs none).
std::vector<std::string> lines(const std::string& text);

// A line of the error log cut into its stamp, "YYYY/MM/DD HH:MM:SS", and the
// message after the stamp's space. A line without a stamp (the panic line)
// is all message.
struct LogEntry {
  std::string stamp;
  std::string message;
};
LogEntry logEntry(const std::string& line);

}  // namespace tarvelo::testing
