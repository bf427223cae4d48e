#include "protocol/status.h"

#include "protocol/texts.h"

namespace protocol {

const Status::State* Status::canceledState() {
  static const State canceled{kCanceled, 0, std::string(kCanceledText), true};
  return &canceled;
}

}  // namespace protocol
