#include "protocol/serving/memory_transport.h"

#include <algorithm>
#include <cstring>

namespace protocol::testing {

void MemoryTransport::send(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  input_.append(bytes);
  changed_.notify_all();
}

void MemoryTransport::closeInput() {
  std::lock_guard<std::mutex> lock(mu_);
  inputClosed_ = true;
  changed_.notify_all();
}

void MemoryTransport::requestStop() {
  std::lock_guard<std::mutex> lock(mu_);
  stopped_ = true;
  changed_.notify_all();
}

std::string MemoryTransport::received() const {
  std::lock_guard<std::mutex> lock(mu_);
  return output_;
}

std::optional<std::string> MemoryTransport::nextLine(std::chrono::milliseconds patience) {
  std::unique_lock<std::mutex> lock(mu_);
  std::size_t lf = std::string::npos;
  if (!changed_.wait_for(lock, patience, [&] {
        lf = output_.find('\n', lineRead_);
        return lf != std::string::npos;
      })) {
    return std::nullopt;
  }
  std::string line = output_.substr(lineRead_, lf - lineRead_);
  lineRead_ = lf + 1;
  return line;
}

std::string MemoryTransport::errorText() const {
  std::lock_guard<std::mutex> lock(mu_);
  return errors_;
}

IoResult MemoryTransport::read(char* into, std::size_t room) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return stopped_ || woken_ || !input_.empty() || inputClosed_; });
  if (stopped_) return {IoStatus::kStopped};
  if (woken_) {
    woken_ = false;
    return {IoStatus::kWoken};
  }
  if (input_.empty()) return {IoStatus::kEnd};
  const std::size_t n = std::min(room, input_.size());
  std::memcpy(into, input_.data(), n);
  input_.erase(0, n);
  return {IoStatus::kDone, n};
}

IoResult MemoryTransport::write(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  output_.append(bytes);
  changed_.notify_all();
  return {IoStatus::kDone, bytes.size()};
}

IoStatus MemoryTransport::waitWritable(bool stoppable, Deadline) {
  std::lock_guard<std::mutex> lock(mu_);
  return stoppable && stopped_ ? IoStatus::kStopped : IoStatus::kDone;
}

IoStatus MemoryTransport::waitForWake() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return stopped_ || woken_; });
  if (stopped_) return IoStatus::kStopped;
  woken_ = false;
  return IoStatus::kWoken;
}

void MemoryTransport::wake() {
  std::lock_guard<std::mutex> lock(mu_);
  woken_ = true;
  changed_.notify_all();
}

bool MemoryTransport::stopRequested() const {
  std::lock_guard<std::mutex> lock(mu_);
  return stopped_;
}

void MemoryTransport::writeError(std::string_view line) {
  std::lock_guard<std::mutex> lock(mu_);
  errors_.append(line);
}

}  // namespace protocol::testing
