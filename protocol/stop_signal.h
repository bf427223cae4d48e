// The stop signal: raised once, never lowered.
//
// raise() is async-signal-safe, so a signal handler may call it and do nothing
// else. Waiters either test raised() or poll fd(), which becomes readable once
// the signal is raised and stays readable.
#pragma once

#include <atomic>

namespace protocol {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void raise();
  bool raised() const { return raised_.load(std::memory_order_acquire); }
  int fd() const { return pipe_[0]; }

 private:
  std::atomic<bool> raised_{false};
  int pipe_[2] = {-1, -1};
};

}  // namespace protocol
