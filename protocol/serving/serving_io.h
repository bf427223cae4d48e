// The operating system as the serving core sees it: standard input as a byte
// source, standard output as a byte sink, standard error as the log's sink,
// and the process's stop requests (interrupt and termination).
//
// The core never calls the operating system itself; one implementation per
// platform (serving_io_posix.cpp, serving_io_win32.cpp) is chosen by the build,
// and tests supply scripted ones. A stop request, once made, stays made.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/serving/serving_limits.h"

namespace protocol {

using Deadline = std::chrono::steady_clock::time_point;

// The stop grace under its short name (see ServingLimits::kStopGrace).
inline constexpr std::chrono::milliseconds kStopGrace = ServingLimits::kStopGrace;

enum class IoStatus : unsigned char {
  kDone,      // read: `bytes` (at least one) arrived; write: `bytes` (at least one) left
  kEnd,       // read: the input has ended
  kBlocked,   // write: the output takes nothing now; waitWritable() says when it does
  kStopped,   // a stop request ended the wait
  kWoken,     // wake() ended the wait
  kTimedOut,  // the deadline passed first
  kFailed,    // `error` says why, e.g. "read stdin: Is a directory"
};

struct IoResult {
  IoResult(IoStatus status, std::size_t bytes = 0, std::string error = {})
      : status(status), bytes(bytes), error(std::move(error)) {}
  IoStatus status;
  std::size_t bytes;
  std::string error;
};

class ServingIo {
 public:
  virtual ~ServingIo() = default;

  // Reads at most `room` (> 0) bytes of input, waiting until some arrive, the
  // input ends, a stop request comes or wake() is called: kDone, kEnd,
  // kStopped, kWoken or kFailed. The serving thread's only.
  virtual IoResult read(char* into, std::size_t room) = 0;

  // Writes a prefix of `bytes` (not empty): kDone, kBlocked or kFailed. Takes
  // bytes as far as the output accepts them; an output that blocks the writer
  // by its own nature (a blocking pipe) may hold it here. Callers exclude one
  // another.
  virtual IoResult write(std::string_view bytes) = 0;

  // Waits until the output can take bytes (kDone), a stop request comes
  // (kStopped, only when `stoppable`) or `deadline` passes (kTimedOut).
  virtual IoStatus waitWritable(bool stoppable, Deadline deadline) = 0;

  // Waits for wake() (kWoken) or a stop request (kStopped). A wake() made since
  // the last wait ended counts. The serving thread's only.
  virtual IoStatus waitForWake() = 0;

  // Ends the serving thread's current or next wait in read() or waitForWake()
  // with kWoken. Any thread.
  virtual void wake() = 0;

  // Whether a stop request has come. Any thread.
  virtual bool stopRequested() const = 0;

  // Writes one log line (ended by a line feed) to standard error in one piece;
  // a failure is ignored, for there is nowhere to report it. Any thread.
  virtual void writeError(std::string_view line) = 0;
};

// Takes over the process's standard streams and stop requests: the platform's
// descriptors or handles for its own use never take the place of a closed
// standard stream; stop requests are received whatever the parent left
// blocked or ignored; a failed write is an error, never the end of the process
// by a signal; the local time zone is loaded once, before anything else.
// After a stop request the process ends on its own ("panic: context canceled",
// status 2) should serving not have ended within kStopGrace. At most one per
// process. Null, with `error` set, when the process lacks what it needs.
std::unique_ptr<ServingIo> openProcessIo(std::string& error);

// Ends the process after a failure of serving: "panic: <reason>" and a line
// feed on standard error, then exit status 2. Safe against a concurrent end by
// the stop grace: exactly one panic line is written.
[[noreturn]] void exitAfterFailure(std::string_view reason);

}  // namespace protocol
