#include "protocol/peer_session.h"

#include <utility>

namespace protocol {

bool NotificationQueue::tryPush(std::string line) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_ || lines_.size() >= capacity_) return false;
  lines_.push_back(std::move(line));
  queued_.store(lines_.size(), std::memory_order_release);
  if (pushed_) pushed_();
  return true;
}

std::optional<std::string> NotificationQueue::tryPop() {
  // The usual answer, nothing, without the lock: a line pushed after this
  // look runs the push hook, which makes the consumer look again.
  if (queued_.load(std::memory_order_acquire) == 0) return std::nullopt;
  std::lock_guard<std::mutex> lock(mu_);
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  queued_.store(lines_.size(), std::memory_order_release);
  return line;
}

void NotificationQueue::close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
}

void PeerSession::markInitialized() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    logLevel_ = "error";
  }
  initialized_.store(true, std::memory_order_release);
}

void PeerSession::storeClientInfo(ClientInfo info) {
  // The stored strings are replaced whole, not assigned: a short name
  // assigned to a long one would keep the long one's memory for good.
  std::lock_guard<std::mutex> lock(mu_);
  std::swap(clientInfo_, info);
}

ClientInfo PeerSession::clientInfo() const {
  std::lock_guard<std::mutex> lock(mu_);
  return clientInfo_;
}

std::string PeerSession::logLevel() const {
  std::lock_guard<std::mutex> lock(mu_);
  return logLevel_;
}

}  // namespace protocol
