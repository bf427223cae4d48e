// What every dispatch carries: the stop signal, which is also a tool
// callback's cancellation signal, and the current session (absent outside serving).
#pragma once

#include <atomic>

#include "protocol/peer_session.h"
#include "protocol/stop_signal.h"

namespace protocol {

struct ServingContext {
  const StopSignal* stop = nullptr;  // the stop requests of the process
  PeerSession* session = nullptr;
  const std::atomic<bool>* ended = nullptr;  // set when serving has returned

  // Whether the work done for this context is still wanted.
  bool cancelled() const {
    return (stop != nullptr && stop->raised()) ||
           (ended != nullptr && ended->load(std::memory_order_acquire));
  }
};

}  // namespace protocol
