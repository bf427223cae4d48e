// A client session, named by its connection's id, and its outgoing
// notification queue. Every member is safe to use from several threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace protocol {

// A bounded first-in, first-out queue of encoded notification lines.
class NotificationQueue {
 public:
  // Holds at most `capacity` lines.
  explicit NotificationQueue(std::size_t capacity) : capacity_(capacity) {}

  // Adds a line without waiting; false (and the line dropped) when full or closed.
  bool tryPush(std::string line);
  // `hook` runs after every successful tryPush, on the pushing thread and
  // never after close() has returned (so that the consumer can be woken). Set
  // it before the queue is shared.
  void onPush(std::function<void()> hook) { pushed_ = std::move(hook); }
  // The oldest line, without waiting; nothing when the queue is empty.
  std::optional<std::string> tryPop();
  // Ends every later tryPush().
  void close();

 private:
  const std::size_t capacity_;
  std::mutex mu_;
  std::deque<std::string> lines_;       // guarded by mu_
  std::atomic<std::size_t> queued_{0};  // lines_.size(), written under mu_
  bool closed_ = false;                 // guarded by mu_
  std::function<void()> pushed_;        // called under mu_
};

struct ClientInfo {
  std::string name;
  std::string version;
};

class PeerSession {
 public:
  // Up to `notificationLines` notifications wait for the client.
  explicit PeerSession(std::size_t notificationLines, std::string id = "stdio")
      : id_(std::move(id)), notifications_(notificationLines) {}
  std::string_view id() const { return id_; }
  NotificationQueue& notifications() { return notifications_; }

  // Stores the log level "error", then sets the initialized flag.
  void markInitialized();
  bool initialized() const { return initialized_.load(std::memory_order_acquire); }
  void storeClientInfo(ClientInfo info);
  ClientInfo clientInfo() const;
  std::string logLevel() const;

 private:
  const std::string id_;
  NotificationQueue notifications_;
  std::atomic<bool> initialized_{false};
  mutable std::mutex mu_;
  std::string logLevel_;   // guarded by mu_
  ClientInfo clientInfo_;  // guarded by mu_
};

}  // namespace protocol
