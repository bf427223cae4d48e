// The outcome of an operation: success, or a failure carrying its message text.
//
// Success is a null state: a Status that is ok holds one null pointer, so
// returning and testing it costs no more than returning a pointer. A failure
// holds its message and, when it is a request's failure, the JSON-RPC error
// code its answer carries. A stop request is a failure of its own kind,
// "context canceled", so that callers tell it from a failure of the system
// without reading the text; all of them share one state, made once, so a stop
// allocates nothing. A failure that wraps another writes "words: cause". A
// Status is not to be dropped unread: a call that drops one on purpose says
// so with a (void) cast.
//
// The shapes kept apart on purpose: bool for predicates (is it a number, did
// the line fit), std::optional for "no value", IoResult (serving_io.h) for the
// events of a read or a write, which are not failures but what the serving
// core decides on; and std::bad_alloc, the one exception, which the serving
// core turns into an "out of memory" Status where it can be answered.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace protocol {

class [[nodiscard]] Status {
 public:
  Status() noexcept = default;
  Status(const Status& other) : state_(copy(other.state_.get())) {}
  Status& operator=(const Status& other) {
    if (this != &other) state_.reset(copy(other.state_.get()));
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;

  static Status success() { return Status(); }
  static Status failure(std::string message) { return Status(kFailed, 0, std::move(message)); }
  // A request's failure, answered as a JSON-RPC error with `code` and `message`.
  static Status failure(int code, std::string message) {
    return Status(kFailed, code, std::move(message));
  }
  // "context canceled"; allocates nothing once the first one is made.
  static Status canceled() { return Status(canceledState()); }

  bool ok() const { return state_ == nullptr; }
  bool isCanceled() const { return state_ != nullptr && state_->kind == kCanceled; }
  // The message; empty when ok.
  const std::string& message() const { return state_ ? state_->message : empty(); }
  // The JSON-RPC error code of a request's failure; 0 when none applies.
  int code() const { return state_ ? state_->code : 0; }

  // "words: cause", keeping the kind and the code; success stays success.
  Status wrap(std::string_view words) const {
    if (ok()) return Status();
    std::string message(words);
    message += ": ";
    message += state_->message;
    return Status(state_->kind, state_->code, std::move(message));
  }

 private:
  enum Kind : unsigned char { kFailed, kCanceled };
  struct State {
    Kind kind;
    int code;
    std::string message;
    bool shared = false;  // canceled()'s, never deleted
  };
  // Deletes every state but the shared one of canceled().
  struct Release {
    void operator()(const State* state) const noexcept {
      if (!state->shared) delete state;
    }
  };
  Status(Kind kind, int code, std::string message)
      : state_(new State{kind, code, std::move(message), false}) {}
  explicit Status(const State* shared) noexcept : state_(shared) {}
  static const State* copy(const State* state) {
    if (state == nullptr || state->shared) return state;
    return new State(*state);
  }
  // The one state of every canceled(), made on first use (status.cpp).
  static const State* canceledState();
  static const std::string& empty() {
    static const std::string none;
    return none;
  }

  std::unique_ptr<const State, Release> state_;
};
static_assert(sizeof(Status) == sizeof(void*), "success must cost one null pointer");

}  // namespace protocol
