#include "protocol/call_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
// How long an idle worker keeps looking for the next call before it sleeps. A
// client that waits for each answer sends its next call within this time, and
// then finds a worker awake instead of paying a thread wake-up.
constexpr std::chrono::microseconds kSpin{50};
// How often a reading loop waiting for room in the queue looks for a stop.
constexpr std::chrono::milliseconds kStopCheck{10};
// Jobs whose line buffer grew beyond this are not kept for reuse.
constexpr std::size_t kReusableLine = 64 * 1024;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

// Shared by the pool and its threads, so that abandoned threads can finish.
struct CallWorkers::State {
  State(const ToolServer& server, const ServingContext& ctx, OutputWriter& writer,
        const ErrorLog& log, std::shared_ptr<void> keepAlive, std::size_t capacity)
      : server(server),
        ctx(ctx),
        writer(writer),
        log(log),
        keepAlive(std::move(keepAlive)),
        capacity(capacity) {}

  const ToolServer& server;
  const ServingContext& ctx;
  OutputWriter& writer;
  const ErrorLog& log;
  const std::shared_ptr<void> keepAlive;
  const std::size_t capacity;

  std::mutex mu;
  std::condition_variable work;                // queue not empty, or closing
  std::condition_variable space;               // queue not full, or closing
  std::deque<std::unique_ptr<CallJob>> queue;  // guarded by mu
  std::vector<std::unique_ptr<CallJob>> done;  // answered jobs for reuse; guarded by mu
  std::size_t idle = 0;                        // workers asleep on `work`; guarded by mu
  bool closing = false;                        // guarded by mu
  std::atomic<std::size_t> queued{0};          // queue.size(), readable without mu
  std::atomic<bool> spinning{false};           // a worker is looking for work awake

  void run();
};

CallWorkers::CallWorkers(const ToolServer& server, const ServingContext& ctx, OutputWriter& writer,
                         const ErrorLog& log, std::shared_ptr<void> keepAlive, std::size_t threads,
                         std::size_t capacity)
    : state_(std::make_shared<State>(server, ctx, writer, log, std::move(keepAlive), capacity)),
      threadCount_(threads) {}

void CallWorkers::start() {
  if (started_) return;
  started_ = true;
  threads_.reserve(threadCount_);
  for (std::size_t k = 0; k < threadCount_; ++k) {
    threads_.emplace_back([state = state_] { state->run(); });
  }
}

CallWorkers::~CallWorkers() { abandon(); }

std::unique_ptr<CallJob> CallWorkers::spareJob() {
  if (spares_.empty()) {
    std::lock_guard<std::mutex> lock(state_->mu);
    spares_.swap(state_->done);
  }
  if (spares_.empty()) return std::make_unique<CallJob>();
  std::unique_ptr<CallJob> job = std::move(spares_.back());
  spares_.pop_back();
  return job;
}

void CallWorkers::trySubmit(std::vector<std::unique_ptr<CallJob>>& jobs) {
  if (jobs.empty()) return;
  start();
  State& s = *state_;
  std::size_t taken = 0;
  std::size_t wake = 0;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.closing) return;
    while (taken < jobs.size() && s.queue.size() < s.capacity) {
      s.queue.push_back(std::move(jobs[taken++]));
    }
    s.queued.store(s.queue.size(), std::memory_order_release);
    // Busy workers find the calls when they come back for more, and a spinning
    // one finds them at once; sleeping ones are woken only as far as needed.
    if (!s.spinning.load(std::memory_order_acquire)) {
      wake = std::min(s.idle, (taken + kBatch - 1) / kBatch);
    }
  }
  jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(taken));
  for (std::size_t k = 0; k < wake; ++k) s.work.notify_one();
}

bool CallWorkers::submit(std::unique_ptr<CallJob>& job) {
  start();
  State& s = *state_;
  {
    std::unique_lock<std::mutex> lock(s.mu);
    // A stop request cannot notify a condition variable, so the wait looks at
    // it every few milliseconds.
    while (!s.closing && s.queue.size() >= s.capacity) {
      if (s.ctx.cancelled()) return false;
      s.space.wait_for(lock, kStopCheck);
    }
    if (s.closing) return false;
    s.queue.push_back(std::move(job));
    s.queued.store(s.queue.size(), std::memory_order_release);
  }
  s.work.notify_one();
  return true;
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
    state_->queued.store(0, std::memory_order_release);
  }
  state_->work.notify_all();
  state_->space.notify_all();
  for (std::thread& t : threads_) t.detach();
  threads_.clear();
}

void CallWorkers::State::run() {
  std::vector<std::unique_ptr<CallJob>> batch;
  std::string out;
  std::size_t pending = 0;  // answers in `out`
  auto flush = [&] {
    if (out.empty()) return;
    const Status written = writer.write(out);
    if (!written.ok() && !ctx.cancelled()) {
      // Each lost answer is one failed write of its own.
      for (std::size_t k = 0; k < pending; ++k) {
        log.write("Error writing tool response: " + written.message());
      }
    }
    out.clear();
    pending = 0;
  };
  for (;;) {
    // One idle worker at a time looks for the next call awake for a moment.
    if (queued.load(std::memory_order_acquire) == 0 &&
        !spinning.exchange(true, std::memory_order_acq_rel)) {
      const auto until = std::chrono::steady_clock::now() + kSpin;
      while (queued.load(std::memory_order_acquire) == 0 &&
             std::chrono::steady_clock::now() < until) {
        relax();
      }
      spinning.store(false, std::memory_order_release);
    }
    {
      std::unique_lock<std::mutex> lock(mu);
      for (auto& job : batch) {
        if (job->line.capacity() <= kReusableLine) done.push_back(std::move(job));
      }
      batch.clear();
      ++idle;
      work.wait(lock, [&] { return closing || !queue.empty(); });
      --idle;
      if (queue.empty()) return;  // closing, and nothing left to answer
      while (!queue.empty() && batch.size() < kBatch) {
        batch.push_back(std::move(queue.front()));
        queue.pop_front();
      }
      queued.store(queue.size(), std::memory_order_release);
    }
    space.notify_all();
    for (auto& job : batch) {
      if (ctx.cancelled()) break;  // serving has ended; nobody waits for these
      const std::size_t before = out.size();
      server.dispatchMessage(ctx, job->message, out);
      if (out.size() != before) ++pending;
      if (out.size() >= kFlushBytes) flush();
    }
    flush();
  }
}

}  // namespace protocol
