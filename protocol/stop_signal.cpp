#include "protocol/stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace protocol {

StopSignal::StopSignal() {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
}

StopSignal::~StopSignal() {
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void StopSignal::raise() {
  if (raised_.exchange(true, std::memory_order_acq_rel)) return;
  const char byte = 1;
  // The pipe is empty until now, so this one byte always fits.
  [[maybe_unused]] const auto n = ::write(pipe_[1], &byte, 1);
}

}  // namespace protocol
