// The outcome of an operation: success, or a failure carrying its message text.
#pragma once

#include <string>
#include <utility>

namespace protocol {

class Status {
 public:
  static Status success() { return Status(); }
  static Status failure(std::string message) { return Status(std::move(message), true); }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

  // "context: cause", the way every failure here names what it wraps.
  Status wrap(const std::string& context) const {
    return failed_ ? failure(context + ": " + message_) : *this;
  }

 private:
  Status() = default;
  Status(std::string message, bool failed) : message_(std::move(message)), failed_(failed) {}
  std::string message_;
  bool failed_ = false;
};

}  // namespace protocol
