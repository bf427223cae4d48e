#include "protocol/call_workers.h"

#include <utility>

#include "jsontext/document.h"

namespace protocol {
namespace {

// Calls taken at once by one worker; their answers leave in one write.
constexpr std::size_t kBatch = 32;
// Answers are written early once this much is waiting.
constexpr std::size_t kFlushBytes = 64 * 1024;

}  // namespace

CallWorkers::CallWorkers(const ToolServer& server, const ServingContext& ctx,
                         OutputWriter& writer, const ErrorLog& log, std::size_t threads,
                         std::size_t capacity)
    : server_(server), ctx_(ctx), writer_(writer), log_(log), capacity_(capacity) {
  threads_.reserve(threads);
  for (std::size_t k = 0; k < threads; ++k) threads_.emplace_back([this] { run(); });
}

CallWorkers::~CallWorkers() { finish(true); }

bool CallWorkers::trySubmit(std::string& line) {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (cancelled_ || closing_ || queue_.size() >= capacity_) return false;
    queue_.push_back(std::move(line));
    // Busy workers find the call when they come back for more; only an idle
    // one needs waking.
    wake = idle_ > 0;
  }
  if (wake) work_.notify_one();
  return true;
}

bool CallWorkers::submit(std::string& line) {
  {
    std::unique_lock<std::mutex> lock(mu_);
    space_.wait(lock, [&] { return cancelled_ || closing_ || queue_.size() < capacity_; });
    if (cancelled_ || closing_) return false;
    queue_.push_back(std::move(line));
  }
  work_.notify_one();
  return true;
}

void CallWorkers::cancel() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    cancelled_ = true;
  }
  space_.notify_all();
}

void CallWorkers::drain() { finish(false); }
void CallWorkers::abandon() { finish(true); }

void CallWorkers::finish(bool dropQueued) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closing_ = true;
    if (dropQueued) queue_.clear();
  }
  work_.notify_all();
  space_.notify_all();
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void CallWorkers::run() {
  std::vector<std::string> batch;
  std::string out;
  jsontext::Document message;
  std::size_t pending = 0;  // answers in `out`
  auto flush = [&] {
    if (out.empty()) return;
    const Status written = writer_.write(out);
    if (!written.ok()) {
      // Each lost answer is one failed write of its own.
      for (std::size_t k = 0; k < pending; ++k) {
        log_.write("Error writing tool response: " + written.message());
      }
    }
    out.clear();
    pending = 0;
  };
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      ++idle_;
      work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;  // closing, and nothing left to answer
      while (!queue_.empty() && batch.size() < kBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    space_.notify_all();
    for (std::string& line : batch) {
      const std::size_t before = out.size();
      server_.dispatchMessage(ctx_, line, out);
      if (out.size() != before) ++pending;
      if (out.size() >= kFlushBytes) flush();
    }
    batch.clear();
    flush();
  }
}

}  // namespace protocol
