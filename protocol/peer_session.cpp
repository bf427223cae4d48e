#include "protocol/peer_session.h"

#include <utility>

namespace protocol {

bool NotificationQueue::tryPush(std::string line) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_ || lines_.size() >= kCapacity) return false;
    lines_.push_back(std::move(line));
  }
  if (firstPush_) std::call_once(firstPushOnce_, firstPush_);
  ready_.notify_one();
  return true;
}

std::optional<std::string> NotificationQueue::pop() {
  std::unique_lock<std::mutex> lock(mu_);
  ready_.wait(lock, [&] { return closed_ || !lines_.empty(); });
  if (closed_) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

void NotificationQueue::close() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  // A first-push hook under way finishes before close() returns; none runs later.
  std::call_once(firstPushOnce_, [] {});
  ready_.notify_all();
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
