// A fixed pool of threads that answers tools/call messages, so that the reading
// loop can read on at once. The queue is bounded: a flood of calls makes the
// reading loop wait (back-pressure) instead of growing threads or memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/error_log.h"
#include "protocol/output_writer.h"
#include "protocol/serving_context.h"
#include "protocol/tool_server.h"

namespace protocol {

class CallWorkers {
 public:
  CallWorkers(const ToolServer& server, const ServingContext& ctx, OutputWriter& writer,
              const ErrorLog& log, std::size_t threads, std::size_t capacity);
  ~CallWorkers();  // abandons what is queued
  CallWorkers(const CallWorkers&) = delete;
  CallWorkers& operator=(const CallWorkers&) = delete;

  // Queues a message without waiting; false when the queue is full.
  bool trySubmit(std::string& line);
  // Queues a message, waiting while the queue is full. False when cancel() ends
  // the wait, the message then being dropped.
  bool submit(std::string& line);

  // Answers everything queued, then ends the threads.
  void drain();
  // Drops what is queued, lets the calls under way finish, ends the threads.
  void abandon();
  // Ends any wait in submit(); later submits fail. Safe from any thread.
  void cancel();

 private:
  void run();
  void finish(bool dropQueued);

  const ToolServer& server_;
  const ServingContext& ctx_;
  OutputWriter& writer_;
  const ErrorLog& log_;
  const std::size_t capacity_;

  std::mutex mu_;
  std::condition_variable work_;   // queue not empty, or closing
  std::condition_variable space_;  // queue not full, or cancelled
  std::deque<std::string> queue_;  // guarded by mu_
  std::size_t idle_ = 0;           // workers waiting for work; guarded by mu_
  bool closing_ = false;           // guarded by mu_
  bool cancelled_ = false;         // guarded by mu_
  std::vector<std::thread> threads_;
};

}  // namespace protocol
