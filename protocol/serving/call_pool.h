// A few threads that answer the tools/call messages which may take long, so
// that the reading loop goes on meanwhile. What waits in the queue is bounded
// in calls and in bytes; a full queue makes the reading loop wait. Threads
// start with the first call that needs one; where none can be started, the
// caller answers the call itself. The reading loop is woken (ServingIo::wake)
// when room frees up while it waits, when the pool becomes idle after close(),
// and when a thread fails for want of memory.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "jsontext/document.h"
#include "protocol/mcp/envelope.h"
#include "protocol/mcp/tool_server.h"
#include "protocol/serving/error_log.h"
#include "protocol/serving/output_writer.h"
#include "protocol/serving/serving_io.h"
#include "protocol/serving/serving_limits.h"
#include "protocol/serving_context.h"
#include "protocol/status.h"

namespace protocol {

// Bytes read from the client, from malloc: a buffer that a long line outgrows
// is enlarged by realloc, which keeps its pages where they are (a large block
// is remapped, not copied), so a line's bytes are written to memory once.
struct FreeBytes {
  void operator()(char* p) const { std::free(p); }
};
using InputBytes = std::unique_ptr<char, FreeBytes>;

// One tools/call handed to the pool, parsed once: its message and the bytes
// the message refers to (strings and numbers point into `text`, which holds
// the line among other bytes), moved along together and freed together.
struct PendingCall {
  std::unique_ptr<jsontext::Document> message;
  InputBytes text;
  Envelope envelope;      // read from `message`, when `readable`
  bool readable = false;  // whether `message`'s envelope read
  // The memory the call holds while it waits, counted against
  // ServingLimits::queuedBytes: its parse tree and the whole of `text`.
  std::size_t bytes = 0;
};

class CallPool {
 public:
  // The threads use `server`, `ctx`, `writer`, `log` and `io`; `keepAlive`
  // owns what of these must outlive the pool (see abandon()).
  CallPool(const ToolServer& server, const ServingContext& ctx, OutputWriter& writer,
           const ErrorLog& log, ServingIo& io, const ServingLimits& limits,
           std::shared_ptr<void> keepAlive);
  ~CallPool();  // abandons the pool unless join() came first
  CallPool(const CallPool&) = delete;
  CallPool& operator=(const CallPool&) = delete;

  enum class Admission { kQueued, kFull, kNoThread };
  // Queues the call (taken from `call` on kQueued; left as it was otherwise).
  // kFull: no room now; the reading loop will be woken when there is.
  // kNoThread: no thread can be started to answer it. Reading-loop thread only.
  Admission submit(PendingCall& call);

  // Takes no more calls. Reading-loop thread only.
  void close();
  // Whether nothing is queued or under way.
  bool idle() const;
  // Success, or the failure that a thread met ("out of memory"); serving ends with it.
  Status failure() const;

  // Waits for the threads, once idle() after close().
  void join();
  // Drops what is queued and returns at once; calls under way finish on
  // their own threads, touching only `server` and what `keepAlive` owns.
  void abandon();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

}  // namespace protocol
