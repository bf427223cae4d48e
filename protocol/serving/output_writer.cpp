#include "protocol/serving/output_writer.h"

#include <chrono>
#include <string>
#include <utility>

#include "protocol/serving/serving_limits.h"
#include "protocol/texts.h"

namespace protocol {
namespace {

// The end of the last whole line among the first `done` bytes of `lines`.
std::size_t wholeLines(std::string_view lines, std::size_t done) {
  const std::size_t lf = done == 0 ? std::string_view::npos : lines.rfind('\n', done - 1);
  return lf == std::string_view::npos ? 0 : lf + 1;
}

}  // namespace

OutputWriter::Result OutputWriter::write(std::string_view lines) {
  {
    std::unique_lock<std::mutex> lock(mu_);
    done_.wait(lock, [&] { return !writing_; });
    if (closed_) return {Status::canceled(), 0};
    writing_ = true;
  }
  const Result result = writeAlone(lines);
  {
    std::lock_guard<std::mutex> lock(mu_);
    writing_ = false;
  }
  done_.notify_all();
  return result;
}

OutputWriter::Result OutputWriter::writeAlone(std::string_view lines) {
  if (io_.stopRequested()) return {Status::canceled(), 0};
  std::size_t done = 0;
  std::size_t end = lines.size();
  bool stopping = false;
  Deadline deadline = Deadline::max();
  // From a stop request on, only the line under way is finished.
  const auto stop = [&] {
    stopping = true;
    deadline = std::chrono::steady_clock::now() + ServingLimits::kStopGrace;
    end = done == 0 || lines[done - 1] == '\n' ? done : lines.find('\n', done) + 1;
  };
  // A write that gives up inside a line leaves the output there.
  const auto givenUp = [&](Status status) -> Result {
    if (done > 0 && lines[done - 1] != '\n') cut_ = true;
    return {std::move(status), wholeLines(lines, done)};
  };
  while (done < end) {
    if (!stopping && io_.stopRequested()) {
      stop();
      continue;
    }
    // A line cut before is ended first, so that no answer is glued to it.
    const IoResult r = io_.write(cut_ ? std::string_view("\n") : lines.substr(done, end - done));
    if (r.status == IoStatus::kDone) {
      if (cut_) {
        cut_ = false;
      } else {
        done += r.bytes;
      }
    } else if (r.status == IoStatus::kBlocked) {
      const IoStatus waited = io_.waitWritable(!stopping, deadline);
      if (waited == IoStatus::kStopped) stop();
      if (waited == IoStatus::kTimedOut) return givenUp(Status::canceled());
    } else {
      return givenUp(r.failure);
    }
  }
  return {stopping ? Status::canceled() : Status::success(), done};
}

void OutputWriter::close() {
  // A writer stuck longer than the grace writes to a client that reads no
  // more; serving ends without it.
  std::unique_lock<std::mutex> lock(mu_);
  closed_ = true;
  done_.wait_for(lock, ServingLimits::kStopGrace, [&] { return !writing_; });
}

Status lineLost(LineKind kind, const Status& cause, const ErrorLog& log) {
  switch (kind) {
    case LineKind::kToolAnswer:
      log.write(std::string(kLogToolAnswerLost) + cause.message());
      return Status::success();
    case LineKind::kNotification:
      log.write(std::string(kLogNotificationLost) + cause.message());
      return Status::success();
    case LineKind::kAnswer:
    case LineKind::kParseError:
      break;
  }
  const Status ended = kind == LineKind::kAnswer ? cause.wrap(kWriteResponseWords) : cause;
  log.write(std::string(kLogHandlingFailed) + ended.message());
  return ended;
}

}  // namespace protocol
