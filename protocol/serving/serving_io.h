// The operating system as the program sees it: standard input as a byte
// source, standard output as a byte sink, standard error as the log's sink,
// the process's stop requests (interrupt, termination, hang-up), the end of
// the process, the wall clock and the local time zone. The clock and the zone
// are one Clock, which the error log and the tools both read, so that a test
// seam that fixes them fixes every time the program shows.
//
// Nothing else calls the operating system. What every platform shares (the
// open-once guard, the one panic line, the stop grace) is in
// serving_io.cpp; one platform file (serving_io_posix.cpp,
// serving_io_win32.cpp), chosen by the build, supplies the primitives that
// platform.h lists. Tests supply scripted streams (scripted_io.h) and fixed
// clocks. A stop request, once made, stays made.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/clock.h"
#include "protocol/status.h"

namespace protocol {

using Deadline = std::chrono::steady_clock::time_point;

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
  // `error` says why a kFailed read or write failed; other events have none.
  IoResult(IoStatus status, std::size_t bytes = 0, std::string error = {})
      : status(status),
        bytes(bytes),
        failure(status == IoStatus::kFailed ? Status::failure(std::move(error)) : Status()) {}
  IoStatus status;
  std::size_t bytes;
  Status failure;  // why, when kFailed; ok otherwise
};

// The host's clock and zone: wallClockSeconds() and utcOffsetAt() below. Valid
// for the whole process.
const Clock& hostClock();

class ServingIo : public Clock {
 public:
  // `connectionId` names the connection this seam carries, and so the session
  // an endpoint serves over it: the process's standard streams are "stdio".
  explicit ServingIo(std::string connectionId = "stdio") : connectionId_(std::move(connectionId)) {}
  const std::string& connectionId() const { return connectionId_; }

  // The host's clock and zone (hostClock()); a scripted seam fixes them.
  std::int64_t unixSeconds() const override;
  std::int64_t utcOffset(std::int64_t unixSeconds) const override;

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

 private:
  const std::string connectionId_;
};

// Holds the process's stop requests until openProcessIo() takes them over: one
// made in between waits and is then honoured like any other, instead of
// meeting the default action, which ends the process without its panic line
// (or, for the first process of a PID namespace, drops the request). The
// first call of main, before anything else runs; a request made before it
// meets the default action, as in any program.
void holdStopRequests() noexcept;

// Takes over the process's standard streams and stop requests: the stop
// handling is in place before anything that could wait; the platform's
// descriptors or handles for its own use never take the place of a closed
// standard stream; stop requests are received whatever the parent left
// blocked (an interrupt or a hang-up that it left ignored stays ignored); a
// failed write is an error, never the end of the process by a signal; the
// local time zone is loaded once, and only from a source that cannot wait or
// consume input, nor is empty or larger than ServingLimits::kZoneFileBytes
// (UTC otherwise). After a stop request the
// process ends on its own ("panic: context canceled", status 2) should serving
// not have ended within ServingLimits::kStopGrace. At most one per process; a failure when
// the process lacks what it needs.
Status openProcessIo(std::unique_ptr<ServingIo>* io);

// Ends the process after a failure of serving: "panic: <reason>" and a line
// feed on standard error, then exit status 2. Safe against a concurrent end by
// the stop grace: exactly one panic line is written.
[[noreturn]] void exitAfterFailure(std::string_view reason);

// Ends the process after serving ended with the end of input: exit status 0,
// which reaches the parent as such (everything has been written by then).
[[noreturn]] void exitAfterSuccess();

// Whole seconds since 1970-01-01T00:00:00Z by the wall clock, rounded down,
// read without a narrower intermediate: every second of the years 1 to 9999
// that the platform's clock can show. Any thread.
std::int64_t wallClockSeconds();

// The local zone's offset from UTC, in seconds, in force at an instant,
// daylight saving included; 0 when the host names no zone it can read. Any
// thread.
std::int64_t utcOffsetAt(std::int64_t unixSeconds);

}  // namespace protocol
