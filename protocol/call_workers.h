// A fixed pool of threads that answers tools/call messages, so that the reading
// loop can read on at once. The queue is bounded: a flood of calls makes the
// reading loop wait (back-pressure) instead of growing threads or memory.
// Calls are handed over already parsed, in recycled CallJobs. The threads
// start with the first call, so a session without calls starts none.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jsontext/document.h"
#include "protocol/error_log.h"
#include "protocol/output_writer.h"
#include "protocol/serving_context.h"
#include "protocol/tool_server.h"

namespace protocol {

// One tools/call message: its text and the parse of that text.
struct CallJob {
  std::string line;
  jsontext::Document message;
};

class CallWorkers {
 public:
  // The workers use `server`, `ctx`, `writer` and `log`; `keepAlive` owns
  // whatever of these must outlive the pool itself (see abandon()).
  CallWorkers(const ToolServer& server, const ServingContext& ctx, OutputWriter& writer,
              const ErrorLog& log, std::shared_ptr<void> keepAlive, std::size_t threads,
              std::size_t capacity);
  ~CallWorkers();  // abandons what is still queued
  CallWorkers(const CallWorkers&) = delete;
  CallWorkers& operator=(const CallWorkers&) = delete;

  // An empty job to fill, recycled where one is free. Reading-loop thread only.
  std::unique_ptr<CallJob> spareJob();

  // Queues jobs from the front of `jobs`, in order, as far as there is room,
  // without waiting; the queued ones leave `jobs`. One hand-over wakes at most
  // the workers it needs.
  void trySubmit(std::vector<std::unique_ptr<CallJob>>& jobs);
  // Queues a job, waiting while the queue is full. False, the job dropped, when
  // serving is cancelled meanwhile.
  bool submit(std::unique_ptr<CallJob>& job);

  // Answers everything queued, then ends the threads.
  void drain();
  // Drops what is queued and returns at once; calls under way finish on their
  // own threads, which keep `keepAlive` until then.
  void abandon();

 private:
  struct State;
  void start();  // the threads begin with the first call

  std::shared_ptr<State> state_;
  std::size_t threadCount_;
  bool started_ = false;
  std::vector<std::thread> threads_;
  std::vector<std::unique_ptr<CallJob>> spares_;  // the reading loop's own free jobs
};

}  // namespace protocol
