// Test support: a connection held in memory. The server's end is the
// ServingIo (what it reads is what the client sent, what it writes the client
// receives); the client's end is send(), closeInput(), received() and
// nextLine(). Input arrives as the client sends it, not scripted ahead, so a
// client can wait for an answer before it sends the next line; the clock and
// the zone are fixed. Any number of them serve one ToolServer side by side,
// each under its own connection id. Safe to use from several threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/serving/serving_io.h"

namespace protocol::testing {

class MemoryTransport final : public ServingIo {
 public:
  explicit MemoryTransport(std::string connectionId, std::int64_t unixSeconds = 0)
      : ServingIo(std::move(connectionId)), unixSeconds_(unixSeconds) {}

  // --- The client's end ---
  void send(std::string_view bytes);
  // The server reads the end of input once it has read what was sent.
  void closeInput();
  void requestStop();
  // Everything the server has written so far.
  std::string received() const;
  // The next line the server writes, without its line feed; nothing when none
  // comes within `patience`.
  std::optional<std::string> nextLine(std::chrono::milliseconds patience = std::chrono::seconds(10));
  // What the server logged.
  std::string errorText() const;

  // --- The server's end ---
  IoResult read(char* into, std::size_t room) override;
  IoResult write(std::string_view bytes) override;
  IoStatus waitWritable(bool stoppable, Deadline deadline) override;
  IoStatus waitForWake() override;
  void wake() override;
  bool stopRequested() const override;
  void writeError(std::string_view line) override;
  std::int64_t unixSeconds() const override { return unixSeconds_; }
  std::int64_t utcOffset(std::int64_t) const override { return 0; }

 private:
  const std::int64_t unixSeconds_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::string input_;        // sent and not yet read; guarded by mu_
  bool inputClosed_ = false;  // guarded by mu_
  bool stopped_ = false;      // guarded by mu_
  bool woken_ = false;        // guarded by mu_
  std::string output_;        // guarded by mu_
  std::size_t lineRead_ = 0;  // how much of output_ nextLine() has given; guarded by mu_
  std::string errors_;        // guarded by mu_
};

}  // namespace protocol::testing
