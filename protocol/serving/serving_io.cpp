// What every platform shares behind the seam: the open-once guard, stop
// requests and the stop grace, and the one panic line. The
// platform's primitives are in the file platform.h names.
#include "protocol/serving/serving_io.h"

#include <atomic>
#include <cstring>
#include <string>

#include "protocol/serving/platform.h"
#include "protocol/texts.h"

namespace protocol {
namespace {

// Shared with signal handlers and console event threads, so lock-free.
std::atomic<bool> stopFlag{false};
std::atomic<bool> processEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The stop grace ends the process from a signal handler, which must not
// allocate: the reason is made once, before any handler can run.
const std::string* canceledReason = nullptr;

// "panic: <reason>" and a line feed on standard error, in one write when the
// line fits a stack buffer (reasons are short), without allocating.
void writePanicLine(std::string_view reason) noexcept {
  char line[1024];
  if (kPanicPrefix.size() + reason.size() + 1 <= sizeof line) {
    std::memcpy(line, kPanicPrefix.data(), kPanicPrefix.size());
    std::memcpy(line + kPanicPrefix.size(), reason.data(), reason.size());
    line[kPanicPrefix.size() + reason.size()] = '\n';
    platform::writeStandardError(line, kPanicPrefix.size() + reason.size() + 1);
    return;
  }
  platform::writeStandardError(kPanicPrefix.data(), kPanicPrefix.size());
  platform::writeStandardError(reason.data(), reason.size());
  platform::writeStandardError("\n", 1);
}

[[noreturn]] void endWithPanic(std::string_view reason) noexcept {
  // Whoever comes first writes the one panic line; anyone else waits for the
  // end it brings.
  if (processEnding.exchange(true, std::memory_order_acq_rel)) platform::waitForEnd();
  writePanicLine(reason);
  platform::endProcess();
}


}  // namespace

Status openProcessIo(std::unique_ptr<ServingIo>* io) {
  static std::atomic<bool> opened{false};
  if (opened.exchange(true)) return Status::failure("standard streams are already taken over");
  canceledReason = new std::string(Status::canceled().message());  // lives as long as the process
  return platform::takeOverProcess(io);
}

void holdStopRequests() noexcept { platform::holdStopRequests(); }

void exitAfterFailure(std::string_view reason) { endWithPanic(reason); }

void exitAfterSuccess() {
  // An end already under way (the stop grace's) is the one that counts.
  if (processEnding.exchange(true, std::memory_order_acq_rel)) platform::waitForEnd();
  platform::endServedProcess();
}

bool platform::recordStopRequest() noexcept {
  return !stopFlag.exchange(true, std::memory_order_acq_rel);
}

bool platform::stopRecorded() noexcept { return stopFlag.load(std::memory_order_acquire); }

void platform::stopGraceOver() noexcept {
  if (!stopRecorded()) return;
  // A thread that began the end a grace ago and has not finished it is stuck
  // (a write that should not have waited, say): nothing it does is waited for.
  if (processEnding.load(std::memory_order_acquire)) platform::endProcess();
  endWithPanic(*canceledReason);
}

namespace {

class HostClock final : public Clock {
 public:
  std::int64_t unixSeconds() const override { return wallClockSeconds(); }
  std::int64_t utcOffset(std::int64_t unixSeconds) const override {
    return utcOffsetAt(unixSeconds);
  }
};

}  // namespace

const Clock& hostClock() {
  static const HostClock clock;
  return clock;
}

std::int64_t ServingIo::unixSeconds() const { return hostClock().unixSeconds(); }

std::int64_t ServingIo::utcOffset(std::int64_t unixSeconds) const {
  return hostClock().utcOffset(unixSeconds);
}


}  // namespace protocol
