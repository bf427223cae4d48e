// The process's one client session, id "stdio", and its outgoing notification
// queue. Every member is safe to use from several threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// A bounded first-in, first-out queue of encoded notification lines.
class NotificationQueue {
 public:
  static constexpr std::size_t kCapacity = 100;

  // Adds a line without waiting; false (and the line dropped) when full or closed.
  bool tryPush(std::string line);
  // `hook` runs once, on the thread of the first successful tryPush (so that the
  // consumer can be started only when there is something to consume). Set it
  // before the queue is shared.
  void onFirstPush(std::function<void()> hook) { firstPush_ = std::move(hook); }
  // Waits for a line; nothing once the queue is closed.
  std::optional<std::string> pop();
  // Ends every current and future pop() and every later tryPush().
  void close();

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;  // guarded by mu_
  bool closed_ = false;            // guarded by mu_
  std::function<void()> firstPush_;
  std::once_flag firstPushOnce_;
};

struct ClientInfo {
  std::string name;
  std::string version;
};

class PeerSession {
 public:
  std::string_view id() const { return "stdio"; }
  NotificationQueue& notifications() { return notifications_; }

  // Stores the log level "error", then sets the initialized flag.
  void markInitialized();
  bool initialized() const { return initialized_.load(std::memory_order_acquire); }
  void storeClientInfo(ClientInfo info);
  ClientInfo clientInfo() const;
  std::string logLevel() const;

 private:
  NotificationQueue notifications_;
  std::atomic<bool> initialized_{false};
  mutable std::mutex mu_;
  std::string logLevel_;   // guarded by mu_
  ClientInfo clientInfo_;  // guarded by mu_
};

}  // namespace protocol
