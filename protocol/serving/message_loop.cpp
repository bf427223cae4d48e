#include "protocol/serving/message_loop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "protocol/mcp/dispatcher.h"
#include "protocol/texts.h"

namespace protocol {
namespace {

bool isToolCall(jsontext::Value method) {
  return method.kind() == jsontext::Kind::kString && method.text() == "tools/call";
}

// `size` bytes from malloc, uninitialized.
char* newInputBytes(std::size_t size) {
  char* bytes = static_cast<char*>(std::malloc(size));
  if (bytes == nullptr) throw std::bad_alloc();
  return bytes;
}

}  // namespace

Status MessageLoop::run() {
  try {
    return serve();
  } catch (const std::bad_alloc&) {
    // The answers computed before memory ran out still go out; an answer
    // being built when it ran out is dropped whole.
    out_.resize(segments_.empty() ? 0 : segments_.back().end);
    try {
      (void)flush();  // serving ends out of memory whatever the flush gives
    } catch (const std::bad_alloc&) {
    }
    return Status::failure(std::string(kOutOfMemoryText));
  }
}

Status MessageLoop::serve() {
  resizeInput(ServingLimits::kFirstReadBlock);
  for (;;) {
    if (in_.begin == in_.end) {
      in_.begin = in_.end = 0;
      // A long line has been handled; its memory goes back.
      if (in_.size > ServingLimits::kLargestReadBlock) {
        resizeInput(ServingLimits::kLargestReadBlock);
      }
    }
    if (in_.end == in_.size) {
      if (in_.begin > 0) {
        std::memmove(in_.bytes.get(), in_.bytes.get() + in_.begin, in_.end - in_.begin);
        in_.end -= in_.begin;
        in_.begin = 0;
      } else {
        // A line longer than the buffer: beyond the largest block the buffer
        // grows by a quarter at a time, so that the room a long line reserves
        // is never far beyond the line (realloc moves a large block's pages
        // without copying its bytes).
        resizeInput(in_.size < ServingLimits::kLargestReadBlock ? in_.size * 2
                                                                : in_.size + in_.size / 4);
      }
    }
    const IoResult r = io_.read(in_.bytes.get() + in_.end, in_.size - in_.end);
    switch (r.status) {
      case IoStatus::kDone:
        break;
      case IoStatus::kEnd:
        return finish();
      case IoStatus::kWoken:
        if (Status s = afterWake(); !s.ok()) return s;
        continue;
      case IoStatus::kFailed:
        log_.write(std::string(kLogReadFailed) + r.failure.message());
        return r.failure;
      default:
        return Status::canceled();
    }
    const bool filled = in_.end + r.bytes == in_.size;
    std::size_t scan = in_.end;
    in_.end += r.bytes;
    while (const void* found = std::memchr(in_.bytes.get() + scan, '\n', in_.end - scan)) {
      char* line = in_.bytes.get() + in_.begin;
      const auto size = static_cast<std::size_t>(static_cast<const char*>(found) - line);
      if (io_.stopRequested()) return Status::canceled();
      in_.begin += size + 1;  // a hand-over takes the bytes up to here
      if (Status s = processLine(line, size); !s.ok()) return s;
      // A tree grown for a long line goes back once its answer is made (the
      // answer holds none of it).
      if (size > ServingLimits::kLargestReadBlock) {
        message_ = std::make_unique<jsontext::Document>();
      }
      scan = in_.begin;
    }
    if (Status s = flush(); !s.ok()) return s;
    if (filled && in_.size < ServingLimits::kLargestReadBlock) resizeInput(in_.size * 2);
  }
}

void MessageLoop::resizeInput(std::size_t size) {
  const std::size_t kept = in_.end - in_.begin;
  // Left uninitialized: only the bytes that reads fill take memory.
  if (in_.begin == 0) {
    // The bytes are at the start already: realloc keeps them there, or moves
    // a large block's pages without touching them.
    char* bytes = static_cast<char*>(std::realloc(in_.bytes.get(), size));
    if (bytes == nullptr) throw std::bad_alloc();
    (void)in_.bytes.release();
    in_.bytes.reset(bytes);
  } else {
    InputBytes bytes(newInputBytes(size));
    if (kept > 0) std::memcpy(bytes.get(), in_.bytes.get() + in_.begin, kept);
    in_.bytes = std::move(bytes);
  }
  in_.size = size;
  in_.begin = 0;
  in_.end = kept;
}

Status MessageLoop::processLine(char* line, std::size_t size) {
  jsontext::Document& message = *message_;
  // The line's bytes are read once, so its strings may be decoded over them.
  if (!message.parseInPlace(line, size)) {
    const std::size_t before = out_.size();
    writeParseError(out_);
    noteAppended(before, LineKind::kParseError);
    return out_.size() >= ServingLimits::kFlushBytes ? flush() : Status::success();
  }
  // A tools/call is a message whose "method" is that text, whether or not the
  // rest of its envelope reads.
  Envelope envelope;
  const bool readable = readEnvelope(message.root(), &envelope);
  const Envelope* read = readable ? &envelope : nullptr;
  if (!isToolCall(readable ? envelope.method : message.root().field("method"))) {
    dispatch(read, LineKind::kAnswer);
  } else if (size <= ServingLimits::kLoopCallBytes &&
             (read == nullptr || server_.callRun(envelope.params) == ToolRun::kInline)) {
    // An inline tool's work grows with its arguments only, so a short call is
    // answered here in less time than a hand-over to a thread would take.
    dispatch(read, LineKind::kToolAnswer);
  } else if (Status s = handOver(read); !s.ok()) {
    return s;
  }
  return out_.size() >= ServingLimits::kFlushBytes ? flush() : Status::success();
}

Status MessageLoop::handOver(const Envelope* envelope) {
  PendingCall call;
  call.readable = envelope != nullptr;
  if (envelope != nullptr) call.envelope = *envelope;
  // The message and the bytes it points into move as they are: their heap
  // addresses, and so every value the message holds, stay valid.
  call.message = std::exchange(message_, std::make_unique<jsontext::Document>());
  call.text = std::move(in_.bytes);
  call.bytes = in_.size + call.message->heldBytes();
  // The bytes after the line stay with the loop, in a buffer of its own,
  // copied before the call is queued (a thread may free it at once).
  const std::size_t rest = in_.end - in_.begin;
  std::size_t size = std::min(in_.size, ServingLimits::kLargestReadBlock);
  while (size < rest) size *= 2;
  in_.bytes.reset(newInputBytes(size));
  if (rest > 0) std::memcpy(in_.bytes.get(), call.text.get() + in_.begin, rest);
  in_.size = size;
  in_.begin = 0;
  in_.end = rest;
  for (;;) {
    switch (pool_.submit(call)) {
      case CallPool::Admission::kQueued:
        return Status::success();
      case CallPool::Admission::kNoThread:
        dispatch(call.readable ? &call.envelope : nullptr, LineKind::kToolAnswer);
        return Status::success();
      case CallPool::Admission::kFull:
        break;
    }
    // The answers computed so far go out before the loop waits for room.
    if (Status s = flush(); !s.ok()) return s;
    if (io_.waitForWake() == IoStatus::kStopped) return Status::canceled();
    if (Status s = afterWake(); !s.ok()) return s;
  }
}

Status MessageLoop::finish() {
  if (Status s = flush(); !s.ok()) return s;
  pool_.close();
  while (!pool_.idle()) {
    if (io_.waitForWake() == IoStatus::kStopped) return Status::canceled();
    if (Status s = afterWake(); !s.ok()) return s;
  }
  if (Status failed = pool_.failure(); !failed.ok()) return failed;
  return io_.stopRequested() ? Status::canceled() : flush();
}

Status MessageLoop::afterWake() {
  if (Status s = flush(); !s.ok()) return s;
  return pool_.failure();
}

void MessageLoop::dispatch(const Envelope* envelope, LineKind kind) {
  const std::size_t before = out_.size();
  server_.dispatchEnvelope(ctx_, envelope, out_);
  noteAppended(before, kind);
}

void MessageLoop::append(std::string_view lines, LineKind kind) {
  const std::size_t before = out_.size();
  out_ += lines;
  noteAppended(before, kind);
}

void MessageLoop::noteAppended(std::size_t before, LineKind kind) {
  if (out_.size() == before) return;
  if (!segments_.empty() && segments_.back().kind == kind) {
    segments_.back().end = out_.size();
  } else {
    segments_.push_back({out_.size(), kind});
  }
}

LineKind MessageLoop::kindAt(std::size_t offset) const {
  for (const Segment& segment : segments_) {
    if (offset < segment.end) return segment.kind;
  }
  return LineKind::kAnswer;
}

Status MessageLoop::flush() {
  if (ctx_.session != nullptr) {
    while (std::optional<std::string> line = ctx_.session->notifications().tryPop()) {
      append(*line, LineKind::kNotification);
    }
  }
  Status result = Status::success();
  std::size_t from = 0;
  while (from < out_.size()) {
    const OutputWriter::Result r = writer_.write(out_.view().substr(from));
    if (r.status.ok() || r.status.isCanceled()) {
      result = r.status;
      break;
    }
    // The first line that did not leave is lost, and what that means depends
    // on what it is; each lost line is a failed write of its own.
    const std::size_t lost = from + r.written;
    result = lineLost(kindAt(lost), r.status, log_);
    if (!result.ok()) break;
    const std::size_t lf = out_.view().find('\n', lost);
    if (lf == std::string::npos) break;
    from = lf + 1;
  }
  out_.clear();
  segments_.clear();
  // Room grown for a large answer goes back once the answer has left.
  if (out_.capacity() > ServingLimits::kKeptOutputBytes) out_ = jsontext::Output();
  return result;
}

}  // namespace protocol
