#include "protocol/stdio_endpoint.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "jsontext/document.h"
#include "protocol/call_workers.h"
#include "protocol/output_writer.h"
#include "protocol/peer_session.h"

namespace protocol {
namespace {

constexpr std::string_view kParseErrorLine =
    "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"}}\n";
// Input is read through a buffer of 4096 bytes that doubles, up to 64 KiB, while
// reads keep filling it, and beyond that only for a line that does not fit.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = 64 * 1024;
constexpr std::size_t kFlushBytes = 64 * 1024;
constexpr std::size_t kQueuedCalls = 256;
// Calls read from one block are handed over together, at most this many at once.
constexpr std::size_t kHandOver = 64;

// One processor stays for the reading loop; the rest, up to eight, run calls.
std::size_t defaultWorkers() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 9) - 1;
}

// Whether the message is an object whose "method" is the text "tools/call".
bool isToolCall(const jsontext::Document& message) {
  const jsontext::Value method = message.root().field("method");
  return method.kind() == jsontext::Kind::kString && method.text() == "tools/call";
}

// The reading loop and what it owns while it runs.
class ReadingLoop {
 public:
  ReadingLoop(const ToolServer& server, const ServingContext& ctx, const EndpointIo& io,
              OutputWriter& writer, CallWorkers& workers)
      : server_(server), ctx_(ctx), io_(io), writer_(writer), workers_(workers) {}

  Status run();

 private:
  Status processLine(std::string_view line);
  Status submitCalls();
  Status flush();

  const ToolServer& server_;
  const ServingContext& ctx_;
  const EndpointIo& io_;
  OutputWriter& writer_;
  CallWorkers& workers_;
  jsontext::Document message_;
  std::string out_;                              // answers not yet written
  bool outStartsWithAnswer_ = false;             // whether out_'s first line answers a message
  std::vector<std::unique_ptr<CallJob>> calls_;  // calls read but not yet handed over
};

// Hands the calls read so far to the workers; when the queue is full, writes
// the answers that are ready before it waits for room.
Status ReadingLoop::submitCalls() {
  workers_.trySubmit(calls_);
  if (calls_.empty()) return Status::success();
  if (Status s = flush(); !s.ok()) return s;
  for (auto& job : calls_) {
    if (!workers_.submit(job)) break;  // stopped while waiting; the stop ends the loop
  }
  calls_.clear();
  return Status::success();
}

Status ReadingLoop::flush() {
  if (out_.empty()) return Status::success();
  Status written = writer_.write(out_);
  out_.clear();
  if (written.ok()) return written;
  // The parse-error line fails with the write's own text; an answer is wrapped.
  if (outStartsWithAnswer_) written = written.wrap("failed to write response");
  io_.log->write("Error handling message: " + written.message());
  return written;
}

Status ReadingLoop::processLine(std::string_view line) {
  const bool wasEmpty = out_.empty();
  if (!message_.parse(line)) {
    out_ += kParseErrorLine;
    if (wasEmpty) outStartsWithAnswer_ = false;
  } else if (isToolCall(message_)) {
    // The call moves to a job of its own with its parse; the buffer it was
    // read into is reused at once.
    std::unique_ptr<CallJob> job = workers_.spareJob();
    job->line.assign(line);
    job->message.adopt(message_, job->line);
    calls_.push_back(std::move(job));
    return calls_.size() >= kHandOver ? submitCalls() : Status::success();
  } else {
    server_.dispatchMessage(ctx_, message_, out_);
    if (wasEmpty) outStartsWithAnswer_ = true;
  }
  return out_.size() >= kFlushBytes ? flush() : Status::success();
}

Status ReadingLoop::run() {
  std::string buffer(kFirstBlock, '\0');
  std::size_t begin = 0;  // first byte of the current line
  std::size_t end = 0;    // end of the bytes read
  const Status canceled = Status::failure("context canceled");
  for (;;) {
    if (io_.stop->raised()) return canceled;
    if (begin > 0 && begin == end) begin = end = 0;
    if (end == buffer.size()) {
      if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
      } else {
        buffer.resize(buffer.size() * 2);  // a line longer than the buffer
      }
    }
    // A blocking read, as cheap as input can be taken; a stop request
    // interrupts it (EINTR) and the loop's first step then ends serving.
    const ssize_t n = ::read(io_.input, buffer.data() + end, buffer.size() - end);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // Input that someone made non-blocking: wait for it without spinning.
        pollfd fd{io_.input, POLLIN, 0};
        ::poll(&fd, 1, 100);
        continue;
      }
      const Status failed = Status::failure(std::string("read stdin: ") + std::strerror(errno));
      io_.log->write("Error reading input: " + failed.message());
      return failed;
    }
    if (n == 0) return Status::success();  // bytes after the last line feed are dropped
    const bool filled = end + static_cast<std::size_t>(n) == buffer.size();

    std::size_t scan = end;
    end += static_cast<std::size_t>(n);
    while (const void* found = std::memchr(buffer.data() + scan, '\n', end - scan)) {
      const std::size_t lf =
          static_cast<std::size_t>(static_cast<const char*>(found) - buffer.data());
      if (io_.stop->raised()) return canceled;
      if (Status s = processLine(std::string_view(buffer.data() + begin, lf - begin)); !s.ok()) {
        return s;
      }
      begin = scan = lf + 1;
    }
    // Calls first, so that the workers start while the loop writes its answers.
    if (Status s = submitCalls(); !s.ok()) return s;
    if (Status s = flush(); !s.ok()) return s;
    if (filled && buffer.size() < kLargestBlock) buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

Status StdioEndpoint::serve() {
  // What the tools/call workers share; a stop leaves calls under way to finish
  // on their own, so these live as long as the last of them.
  struct Shared {
    PeerSession session;
    OutputWriter writer;
    std::atomic<bool> ended{false};
    ServingContext ctx;
    explicit Shared(int output, const StopSignal* stop)
        : writer(output), ctx{stop, &session, &ended} {}
  };
  const auto shared = std::make_shared<Shared>(io_.output, io_.stop);
  PeerSession& session = shared->session;
  OutputWriter& writer = shared->writer;
  const ServingContext& ctx = shared->ctx;

  if (Status added = server_.addSession(&session); !added.ok()) {
    return added.wrap("register session");
  }
  struct Leave {
    ToolServer& server;
    ~Leave() { server.removeSession("stdio"); }
  } leave{server_};

  CallWorkers workers(server_, ctx, writer, *io_.log, shared,
                      io_.workers ? io_.workers : defaultWorkers(), kQueuedCalls);

  // The notification writer starts with the first notification queued.
  std::thread notifier;
  session.notifications().onFirstPush([&] {
    notifier = std::thread([&] {
      while (auto line = session.notifications().pop()) {
        if (Status s = writer.write(*line); !s.ok()) {
          io_.log->write("Error writing notification: " + s.message());
        }
      }
    });
  });

  ReadingLoop loop(server_, ctx, io_, writer, workers);
  const Status result = loop.run();
  if (result.ok()) {
    workers.drain();  // the calls already read are answered before the end
  } else {
    shared->ended.store(true, std::memory_order_release);
    workers.abandon();
  }
  // Once closed the queue takes nothing more, so the writer cannot start late.
  session.notifications().close();
  if (notifier.joinable()) notifier.join();
  return result;
}

}  // namespace protocol
