#include "protocol/serving/call_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "protocol/texts.h"

namespace protocol {

// Shared by the pool and its threads, so that abandoned threads can finish.
struct CallPool::State {
  State(const ToolServer& server, const ServingContext& ctx, OutputWriter& writer,
        const ErrorLog& log, ServingIo& io, const ServingLimits& limits,
        std::shared_ptr<void> keepAlive)
      : server(server),
        ctx(ctx),
        writer(writer),
        log(log),
        io(io),
        limits(limits),
        keepAlive(std::move(keepAlive)) {}

  const ToolServer& server;
  const ServingContext& ctx;
  OutputWriter& writer;
  const ErrorLog& log;
  ServingIo& io;  // used under mu only, and not once abandoned
  const ServingLimits limits;
  const std::shared_ptr<void> keepAlive;

  mutable std::mutex mu;
  std::condition_variable work;       // a call is queued, or closing
  std::deque<PendingCall> queue;      // guarded by mu
  std::size_t queuedBytes = 0;        // guarded by mu
  std::size_t busy = 0;               // calls under way; guarded by mu
  std::size_t waiting = 0;            // threads waiting for a call; guarded by mu
  bool loopWaits = false;             // the reading loop waits for room; guarded by mu
  bool closing = false;               // guarded by mu
  bool abandoned = false;             // guarded by mu
  Status failed = Status::success();  // guarded by mu

  // Held while a thread logs, apart from mu: a log write may wait
  // (ServingLimits::kErrorWriteWait), and the reading loop, which needs mu to
  // queue a call, never waits for it.
  std::mutex logMu;
  bool silenced = false;  // abandoned: nothing more is logged; guarded by logMu

  void run();
  void answer(const PendingCall& call, jsontext::Output& out);
};

CallPool::CallPool(const ToolServer& server, const ServingContext& ctx, OutputWriter& writer,
                   const ErrorLog& log, ServingIo& io, const ServingLimits& limits,
                   std::shared_ptr<void> keepAlive)
    : state_(std::make_shared<State>(server, ctx, writer, log, io, limits, std::move(keepAlive))) {}

CallPool::~CallPool() { abandon(); }

CallPool::Admission CallPool::submit(PendingCall& call) {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mu);
  const bool fits = s.queue.empty() || (s.queue.size() < s.limits.queuedCalls &&
                                        s.queuedBytes + call.bytes <= s.limits.queuedBytes);
  if (!fits) {
    s.loopWaits = true;
    return Admission::kFull;
  }
  if (s.waiting == 0 && threads_.size() < s.limits.poolThreads) {
    try {
      threads_.emplace_back([state = state_] { state->run(); });
    } catch (const std::system_error&) {
      // No thread to be had now: the ones running take the call, else the caller.
    }
  }
  if (threads_.empty()) return Admission::kNoThread;
  s.queuedBytes += call.bytes;
  s.queue.push_back(std::move(call));
  lock.unlock();
  s.work.notify_one();
  return Admission::kQueued;
}

void CallPool::close() {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->closing = true;
  }
  state_->work.notify_all();
}

bool CallPool::idle() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->queue.empty() && state_->busy == 0;
}

Status CallPool::failure() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->failed;
}

void CallPool::join() {
  close();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void CallPool::abandon() {
  {
    // A log entry under way ends first; none follows the end of serving.
    std::lock_guard<std::mutex> lock(state_->logMu);
    state_->silenced = true;
  }
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->abandoned = true;
    state_->closing = true;
    state_->queue.clear();
    state_->queuedBytes = 0;
  }
  state_->work.notify_all();
  for (std::thread& t : threads_) t.detach();
  threads_.clear();
}

void CallPool::State::answer(const PendingCall& call, jsontext::Output& out) {
  out.clear();
  server.dispatchEnvelope(ctx, call.readable ? &call.envelope : nullptr, out);
  if (out.empty()) return;
  const OutputWriter::Result written = writer.write(out.view());
  if (written.status.ok() || written.status.isCanceled()) return;
  std::lock_guard<std::mutex> lock(logMu);
  // A lost tool answer is logged and serving goes on: the judgment is success.
  if (!silenced) (void)lineLost(LineKind::kToolAnswer, written.status, log);
}

void CallPool::State::run() {
  jsontext::Output out;
  for (;;) {
    PendingCall call;
    {
      std::unique_lock<std::mutex> lock(mu);
      ++waiting;
      work.wait(lock, [&] { return abandoned || closing || !queue.empty(); });
      --waiting;
      if (abandoned || queue.empty()) return;  // closing, and nothing left to answer
      call = std::move(queue.front());
      queue.pop_front();
      queuedBytes -= call.bytes;
      ++busy;
      if (loopWaits) {
        loopWaits = false;
        io.wake();
      }
    }
    bool outOfMemory = false;
    try {
      answer(call, out);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    // The call's memory (its line and its parse tree) goes back at once.
    call = PendingCall();
    if (out.capacity() > ServingLimits::kKeptOutputBytes) out = jsontext::Output();
    std::lock_guard<std::mutex> lock(mu);
    --busy;
    if (abandoned) return;
    if (outOfMemory) {
      failed = Status::failure(std::string(kOutOfMemoryText));
      io.wake();
      return;
    }
    if (closing && busy == 0 && queue.empty()) io.wake();
  }
}

}  // namespace protocol
