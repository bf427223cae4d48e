#include "protocol/serving/scripted_io.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace protocol::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);

}  // namespace

void ScriptedIo::stopLocked() {
  stopped_ = true;
  changed_.notify_all();
}

IoResult ScriptedIo::read(char* into, std::size_t room) {
  std::lock_guard<std::mutex> lock(mu_);
  if (script_.stopBeforeChunk == chunk_ && offset_ == 0) stopLocked();
  if (stopped_) return {IoStatus::kStopped};
  if (woken_) {
    woken_ = false;
    return {IoStatus::kWoken};
  }
  if (chunk_ == script_.input.size()) {
    if (script_.readFailure) return {IoStatus::kFailed, 0, *script_.readFailure};
    return {IoStatus::kEnd};
  }
  const std::string& chunk = script_.input[chunk_];
  const std::size_t n = std::min(room, chunk.size() - offset_);
  std::memcpy(into, chunk.data() + offset_, n);
  offset_ += n;
  if (offset_ == chunk.size()) {
    ++chunk_;
    offset_ = 0;
  }
  return {IoStatus::kDone, n};
}

IoResult ScriptedIo::write(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  if (script_.failAfter && output_.size() >= *script_.failAfter) {
    return {IoStatus::kFailed, 0, script_.failure};
  }
  if (script_.stuckAfter && output_.size() >= *script_.stuckAfter) return {IoStatus::kBlocked};
  if (blocked_) {
    blocked_ = false;
    return {IoStatus::kBlocked};
  }
  std::size_t n = std::min(bytes.size(), script_.writeLimit);
  if (script_.failAfter) n = std::min(n, *script_.failAfter - output_.size());
  if (script_.stuckAfter) n = std::min(n, *script_.stuckAfter - output_.size());
  output_.append(bytes.substr(0, n));
  blocked_ = script_.blockEachWrite;
  if (script_.stopAfterBytes && output_.size() >= *script_.stopAfterBytes) stopLocked();
  changed_.notify_all();
  return {IoStatus::kDone, n};
}

IoStatus ScriptedIo::waitWritable(bool stoppable, Deadline deadline) {
  std::unique_lock<std::mutex> lock(mu_);
  const auto stuck = [&] { return script_.stuckAfter && output_.size() >= *script_.stuckAfter; };
  if (!stuck()) return stoppable && stopped_ ? IoStatus::kStopped : IoStatus::kDone;
  // A client that reads no more: only a stop request or the deadline ends this.
  if (!changed_.wait_until(lock, std::min(deadline, Deadline::clock::now() + kPatience),
                           [&] { return stoppable && stopped_; })) {
    return IoStatus::kTimedOut;
  }
  return IoStatus::kStopped;
}

IoStatus ScriptedIo::waitForWake() {
  std::unique_lock<std::mutex> lock(mu_);
  if (script_.stopAtEnd && chunk_ == script_.input.size()) stopLocked();
  loopWaits_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return stopped_ || woken_; });
  loopWaits_ = false;
  if (stopped_) return IoStatus::kStopped;
  woken_ = false;
  return IoStatus::kWoken;
}

void ScriptedIo::wake() {
  std::lock_guard<std::mutex> lock(mu_);
  woken_ = true;
  changed_.notify_all();
}

bool ScriptedIo::stopRequested() const {
  std::lock_guard<std::mutex> lock(mu_);
  return stopped_;
}

void ScriptedIo::writeError(std::string_view line) {
  std::lock_guard<std::mutex> lock(mu_);
  errors_ += line;
}

void ScriptedIo::requestStop() {
  std::lock_guard<std::mutex> lock(mu_);
  stopLocked();
}

bool ScriptedIo::waitForOutput(const std::string& text) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait_for(lock, kPatience,
                    [&] { return stopped_ || output_.find(text) != std::string::npos; });
  return output_.find(text) != std::string::npos;
}

bool ScriptedIo::waitUntilLoopWaits() {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, kPatience, [&] { return loopWaits_; });
}

std::string ScriptedIo::output() const {
  std::lock_guard<std::mutex> lock(mu_);
  return output_;
}

std::vector<std::string> ScriptedIo::errors() const {
  // The log's stamp of the fixed clock in local time, and its space.
  const std::string expected = civilText(localTime(*this, script_.unixSeconds), '/') + ' ';
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> entries;
  std::size_t begin = 0;
  for (std::size_t lf; (lf = errors_.find('\n', begin)) != std::string::npos; begin = lf + 1) {
    std::string_view line = std::string_view(errors_).substr(begin, lf - begin);
    if (line.starts_with(expected)) line.remove_prefix(expected.size());
    entries.emplace_back(line);
  }
  return entries;
}

std::string ScriptedIo::errorText() const {
  std::lock_guard<std::mutex> lock(mu_);
  return errors_;
}

}  // namespace protocol::testing
