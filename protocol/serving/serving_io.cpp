// What every platform shares behind the seam: the open-once guard, stop
// requests and the stop grace, the one panic line, and the calendar. The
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

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

Status openProcessIo(std::unique_ptr<ServingIo>* io) {
  static std::atomic<bool> opened{false};
  if (opened.exchange(true)) return Status::failure("standard streams are already taken over");
  canceledReason = new std::string(Status::canceled().message());  // lives as long as the process
  return platform::takeOverProcess(io);
}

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

CivilTime civilTime(std::int64_t seconds) {
  const std::int64_t days = floorDiv(seconds, 86400);
  const std::int64_t secondOfDay = seconds - days * 86400;
  // Civil date from a day count, by eras of 400 years (146097 days).
  const std::int64_t z = days + 719468;  // days since 0000-03-01
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  CivilTime t{};
  t.year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  t.month = static_cast<int>(month);
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.hour = static_cast<int>(secondOfDay / 3600);
  t.minute = static_cast<int>(secondOfDay / 60 % 60);
  t.second = static_cast<int>(secondOfDay % 60);
  t.weekday = static_cast<int>(days + 4 - 7 * floorDiv(days + 4, 7));  // 1970-01-01: Thursday
  return t;
}

}  // namespace protocol
