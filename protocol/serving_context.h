// What every dispatch carries: the stop signal, which is also a tool
// callback's cancellation signal, and the current session (absent outside serving).
#pragma once

#include "protocol/peer_session.h"
#include "protocol/stop_signal.h"

namespace protocol {

struct ServingContext {
  const StopSignal* stop = nullptr;
  PeerSession* session = nullptr;

  bool cancelled() const { return stop != nullptr && stop->raised(); }
};

}  // namespace protocol
