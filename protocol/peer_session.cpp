#include "protocol/peer_session.h"

#include <utility>

namespace protocol {

bool NotificationQueue::tryPush(std::string line) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_ || lines_.size() >= kCapacity) return false;
  lines_.push_back(std::move(line));
  if (pushed_) pushed_();
  return true;
}

std::optional<std::string> NotificationQueue::tryPop() {
  std::lock_guard<std::mutex> lock(mu_);
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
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
  std::lock_guard<std::mutex> lock(mu_);
  clientInfo_ = std::move(info);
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
