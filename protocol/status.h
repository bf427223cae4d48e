// The outcome of an operation: success, or a failure carrying its message text.
// A stop request is a failure of its own kind, "context canceled", so that
// callers can tell it from a failure of the system without reading the text.
#pragma once

#include <string>
#include <utility>

namespace protocol {

class Status {
 public:
  static Status success() { return Status(); }
  static Status failure(std::string message) { return Status(std::move(message), kFailed); }
  static Status canceled() { return Status("context canceled", kCanceled); }

  bool ok() const { return kind_ == kOk; }
  bool isCanceled() const { return kind_ == kCanceled; }
  const std::string& message() const { return message_; }

  // "context: cause", the way every failure here names what it wraps.
  Status wrap(const std::string& context) const {
    return ok() ? *this : Status(context + ": " + message_, kind_);
  }

 private:
  enum Kind : unsigned char { kOk, kFailed, kCanceled };
  Status() = default;
  Status(std::string message, Kind kind) : message_(std::move(message)), kind_(kind) {}
  std::string message_;
  Kind kind_ = kOk;
};

}  // namespace protocol
