// What every dispatch carries: the current session (absent outside serving)
// and the flag that says the work is no longer wanted, which is also a tool
// callback's cancellation signal.
#pragma once

#include <atomic>

#include "protocol/peer_session.h"

namespace protocol {

struct ServingContext {
  PeerSession* session = nullptr;
  const std::atomic<bool>* ended = nullptr;  // raised once serving has ended

  // Whether the work done for this context is still wanted.
  bool cancelled() const { return ended != nullptr && ended->load(std::memory_order_acquire); }
};

}  // namespace protocol
