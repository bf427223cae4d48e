// The one writer of standard output. Lines leave whole and never interleave:
// callers exclude one another, a full output is waited for, a partial write is
// continued, and a stop request never cuts a line that has begun (unless the
// client has stopped reading for ServingLimits::kStopGrace). A line that a
// failed write did cut (a full disk, a file-size limit) is ended by a line feed
// before anything else is written, so that no later line is glued to it: the
// client sees one broken line, the cut one, which the log names as lost. Safe
// to call from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>

#include "protocol/serving/error_log.h"
#include "protocol/serving/serving_io.h"
#include "protocol/status.h"

namespace protocol {

class OutputWriter {
 public:
  explicit OutputWriter(ServingIo& io) : io_(io) {}
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  struct Result {
    Status status;
    std::size_t written;  // bytes of `lines` that left, up to the end of a whole line
  };

  // Writes `lines` (one or more lines, each ended by a line feed). The status
  // is success; the output's failure ("write stdout: Broken pipe"); or
  // canceled, when a stop request came before the first byte (nothing is
  // written) or during the write (the line under way is finished, the rest
  // dropped), or after close().
  Result write(std::string_view lines);

  // Lets a write under way end (waiting at most ServingLimits::kStopGrace for it), then makes
  // every later write return canceled without touching the output.
  void close();

 private:
  Result writeAlone(std::string_view lines);

  ServingIo& io_;  // written to by the one writer under way only
  std::mutex mu_;
  std::condition_variable done_;  // a write has ended
  bool writing_ = false;          // a write is under way; guarded by mu_
  bool closed_ = false;           // guarded by mu_
  // The output ends inside a line; the one writer under way's only.
  bool cut_ = false;
};

// What a line of output is, which decides what its loss means.
enum class LineKind : unsigned char { kParseError, kAnswer, kToolAnswer, kNotification };

// The one judge of a line that could not be written for `cause` (a failure,
// not canceled): logs it and gives what it means for serving. Success where
// serving goes on without it (a tool answer, logged "Error writing tool
// response: ...", or a notification, "Error writing notification: ...");
// otherwise the failure that ends serving, logged "Error handling message:
// ...": "failed to write response: <cause>" for an answer, the cause alone for
// the parse-error answer. Safe to call from any thread.
Status lineLost(LineKind kind, const Status& cause, const ErrorLog& log);

}  // namespace protocol
