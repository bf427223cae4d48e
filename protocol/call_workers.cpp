#include "protocol/call_workers.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace protocol {
namespace {

// Calls taken at once by one worker; their answers leave in one write.
constexpr std::size_t kBatch = 32;
// Answers are written early once this much is waiting.
constexpr std::size_t kFlushBytes = 64 * 1024;

}  // namespace

// Shared by the pool and its threads, so that abandoned threads can finish.
struct CallWorkers::State {
  const ToolServer& server;
  const ServingContext& ctx;
  OutputWriter& writer;
  const ErrorLog& log;
  std::shared_ptr<void> keepAlive;
  std::size_t capacity;

  std::mutex mu;
  std::condition_variable work;   // queue not empty, or closing
  std::condition_variable space;  // queue not full, or cancelled
  std::deque<std::string> queue;  // guarded by mu
  std::size_t idle = 0;           // workers waiting for work; guarded by mu
  bool closing = false;           // guarded by mu
  bool cancelled = false;         // guarded by mu

  void run();
};

CallWorkers::CallWorkers(const ToolServer& server, const ServingContext& ctx, OutputWriter& writer,
                         const ErrorLog& log, std::shared_ptr<void> keepAlive, std::size_t threads,
                         std::size_t capacity)
    : state_(new State{server,
                       ctx,
                       writer,
                       log,
                       std::move(keepAlive),
                       capacity,
                       {},
                       {},
                       {},
                       {},
                       0,
                       false,
                       false}) {
  threads_.reserve(threads);
  for (std::size_t k = 0; k < threads; ++k) {
    threads_.emplace_back([state = state_] { state->run(); });
  }
}

CallWorkers::~CallWorkers() { abandon(); }

bool CallWorkers::trySubmit(std::string& line) {
  State& s = *state_;
  bool wake;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.cancelled || s.closing || s.queue.size() >= s.capacity) return false;
    s.queue.push_back(std::move(line));
    // Busy workers find the call when they come back for more; only an idle
    // one needs waking.
    wake = s.idle > 0;
  }
  if (wake) s.work.notify_one();
  return true;
}

bool CallWorkers::submit(std::string& line) {
  State& s = *state_;
  {
    std::unique_lock<std::mutex> lock(s.mu);
    s.space.wait(lock, [&] { return s.cancelled || s.closing || s.queue.size() < s.capacity; });
    if (s.cancelled || s.closing) return false;
    s.queue.push_back(std::move(line));
  }
  s.work.notify_one();
  return true;
}

void CallWorkers::cancel() {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->cancelled = true;
  }
  state_->space.notify_all();
}

void CallWorkers::drain() {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->closing = true;
  }
  state_->work.notify_all();
  state_->space.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void CallWorkers::abandon() {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->closing = true;
    state_->queue.clear();
  }
  state_->work.notify_all();
  state_->space.notify_all();
  for (std::thread& t : threads_) t.detach();
  threads_.clear();
}

void CallWorkers::State::run() {
  std::vector<std::string> batch;
  std::string out;
  std::size_t pending = 0;  // answers in `out`
  auto flush = [&] {
    if (out.empty()) return;
    const Status written = writer.write(out);
    if (!written.ok()) {
      // Each lost answer is one failed write of its own.
      for (std::size_t k = 0; k < pending; ++k) {
        log.write("Error writing tool response: " + written.message());
      }
    }
    out.clear();
    pending = 0;
  };
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu);
      ++idle;
      work.wait(lock, [&] { return closing || !queue.empty(); });
      --idle;
      if (queue.empty()) return;  // closing, and nothing left to answer
      while (!queue.empty() && batch.size() < kBatch) {
        batch.push_back(std::move(queue.front()));
        queue.pop_front();
      }
    }
    space.notify_all();
    for (std::string& line : batch) {
      if (ctx.cancelled()) break;  // serving has ended; nobody waits for these
      const std::size_t before = out.size();
      server.dispatchMessage(ctx, line, out);
      if (out.size() != before) ++pending;
      if (out.size() >= kFlushBytes) flush();
    }
    batch.clear();
    flush();
  }
}

}  // namespace protocol
