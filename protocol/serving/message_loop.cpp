#include "protocol/serving/message_loop.h"

#include <cstring>
#include <new>
#include <optional>

namespace protocol {
namespace {

constexpr std::string_view kParseErrorLine =
    "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"}}\n";
// Input is read through a buffer of 4096 bytes that doubles, up to 64 KiB, while
// reads keep filling it, and beyond that only for a line that does not fit.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = 64 * 1024;
// Answers are written early once this much is waiting.
constexpr std::size_t kFlushBytes = 64 * 1024;

bool isToolCall(jsontext::Value method) {
  return method.kind() == jsontext::Kind::kString && method.text() == "tools/call";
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
      flush();
    } catch (const std::bad_alloc&) {
    }
    return Status::failure("out of memory");
  }
}

Status MessageLoop::serve() {
  std::string buffer(kFirstBlock, '\0');
  std::size_t begin = 0;  // first byte of the current line
  std::size_t end = 0;    // end of the bytes read
  for (;;) {
    if (begin == end) {
      begin = end = 0;
      if (buffer.size() > kLargestBlock) {
        // A long line has been handled; its memory goes back.
        buffer.resize(kLargestBlock);
        buffer.shrink_to_fit();
      }
    }
    if (end == buffer.size()) {
      if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
      } else {
        buffer.resize(buffer.size() * 2);  // a line longer than the buffer
      }
    }
    const IoResult r = io_.read(buffer.data() + end, buffer.size() - end);
    switch (r.status) {
      case IoStatus::kDone:
        break;
      case IoStatus::kEnd:
        return finish();
      case IoStatus::kWoken:
        if (Status s = afterWake(); !s.ok()) return s;
        continue;
      case IoStatus::kFailed:
        log_.write("Error reading input: " + r.error);
        return Status::failure(r.error);
      default:
        return Status::canceled();
    }
    const bool filled = end + r.bytes == buffer.size();
    std::size_t scan = end;
    end += r.bytes;
    while (const void* found = std::memchr(buffer.data() + scan, '\n', end - scan)) {
      const std::size_t lf =
          static_cast<std::size_t>(static_cast<const char*>(found) - buffer.data());
      if (io_.stopRequested()) return Status::canceled();
      if (Status s = processLine(std::string_view(buffer.data() + begin, lf - begin)); !s.ok()) {
        return s;
      }
      begin = scan = lf + 1;
    }
    if (Status s = flush(); !s.ok()) return s;
    if (filled && buffer.size() < kLargestBlock) buffer.resize(buffer.size() * 2);
  }
}

Status MessageLoop::processLine(std::string_view line) {
  if (!message_.parse(line)) {
    append(kParseErrorLine, LineKind::kParseError);
    return out_.size() >= kFlushBytes ? flush() : Status::success();
  }
  // A tools/call is a message whose "method" is that text, whether or not the
  // rest of its envelope reads.
  Envelope envelope;
  const bool readable = readEnvelope(message_.root(), &envelope);
  const Envelope* read = readable ? &envelope : nullptr;
  if (!isToolCall(readable ? envelope.method : message_.root().field("method"))) {
    dispatch(read, LineKind::kAnswer);
  } else if (line.size() <= kLoopCallBytes) {
    // Every tool's work grows with its arguments only, so a short call is
    // answered here in less time than a hand-over to a thread would take.
    dispatch(read, LineKind::kToolAnswer);
  } else if (Status s = handOver(line, read); !s.ok()) {
    return s;
  }
  return out_.size() >= kFlushBytes ? flush() : Status::success();
}

Status MessageLoop::handOver(std::string_view line, const Envelope* envelope) {
  std::string call(line);
  for (;;) {
    switch (pool_.submit(call)) {
      case CallPool::Admission::kQueued:
        return Status::success();
      case CallPool::Admission::kNoThread:
        dispatch(envelope, LineKind::kToolAnswer);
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

MessageLoop::LineKind MessageLoop::kindAt(std::size_t offset) const {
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
    const LineKind kind = kindAt(lost);
    if (kind == LineKind::kToolAnswer) {
      log_.write("Error writing tool response: " + r.status.message());
    } else if (kind == LineKind::kNotification) {
      log_.write("Error writing notification: " + r.status.message());
    } else {
      result = kind == LineKind::kAnswer ? r.status.wrap("failed to write response") : r.status;
      log_.write("Error handling message: " + result.message());
      break;
    }
    const std::size_t lf = out_.view().find('\n', lost);
    if (lf == std::string::npos) break;
    from = lf + 1;
  }
  out_.clear();
  segments_.clear();
  return result;
}

}  // namespace protocol
