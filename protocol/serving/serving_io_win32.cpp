// The platform primitives on Windows: the standard handles, whatever they are
// (an anonymous pipe, a file or a console), read and written with ReadFile and
// WriteFile, so bytes pass unchanged (no CR LF translation, no code page);
// stop requests are the console's Ctrl+C, Ctrl+Break and close events; the
// clock is the system's file time and the zone the one the system is set to,
// with the daylight saving rules it keeps for each year.
//
// A synchronous ReadFile cannot be waited on together with anything else, so a
// helper thread, the input pump, does the reading: the serving thread asks it
// for bytes and then waits on its answer, the stop event and the wake event at
// once. Bytes the pump has read stay with it until a read() takes them, so a
// wait that ends by a stop request or wake() loses nothing.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "protocol/serving/platform.h"
#include "protocol/serving/serving_io.h"

namespace protocol {
namespace {

// Shared with the console's event handler, which runs on a thread of its own.
HANDLE stopEvent = nullptr;  // manual reset: set by the first stop request, stays set

// FILETIME counts 100 ns ticks since 1601-01-01T00:00:00Z.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
// SYSTEMTIME ends with the year 30827; stay well inside it.
constexpr std::int64_t kLastSecond = 910'000'000'000;

// The system's text for `code` in UTF-8, without its trailing period and line
// break, as POSIX's strerror() gives it ("The pipe has been ended").
std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                           nullptr, nullptr);
    if (size > 0) {
      message.resize(static_cast<std::size_t>(size));
      ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), size,
                            nullptr, nullptr);
    }
  }
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && std::strchr("\r\n .", message.back()) != nullptr) message.pop_back();
  if (message.empty()) message = "Windows error " + std::to_string(code);
  return message;
}

std::string describe(const char* what, DWORD code) {
  return std::string(what) + ": " + systemMessage(code);
}

// Writes all of `size` bytes; false when the handle fails.
bool writeAll(HANDLE handle, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Ctrl+C, Ctrl+Break and the console's closing. The system runs this on a
// thread made for the event, which then serves as the stop grace's timer.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;  // log-off and shut-down, which reach services only
  }
  if (!platform::recordStopRequest()) return TRUE;
  ::SetEvent(stopEvent);
  ::Sleep(static_cast<DWORD>(kStopGrace.count()));
  // Serving has not ended within the grace: a write is stuck on a client that
  // no longer reads. (A closed console ends the process itself after a few
  // seconds, whatever this does.)
  platform::stopGraceOver();
  return TRUE;
}

// The reading thread's side of the input. Made once and never freed: the pump
// may still be inside ReadFile when the process ends.
struct InputPump {
  HANDLE input = nullptr;
  HANDLE request = nullptr;  // auto reset: the serving thread wants bytes
  HANDLE done = nullptr;     // auto reset: the pump has answered
  static constexpr std::size_t kSize = ServingLimits::kInputPumpBytes;
  char buffer[kSize];
  // Written by the pump before it sets `done`, read by the serving thread
  // after its wait on `done`: the events order the two.
  std::size_t got = 0;
  DWORD error = 0;  // 0 with `got` 0: the input has ended

  static DWORD WINAPI run(void* self) {
    auto* pump = static_cast<InputPump*>(self);
    for (;;) {
      ::WaitForSingleObject(pump->request, INFINITE);
      DWORD n = 0;
      DWORD error = 0;
      // Zero bytes read are the end of the input: the end of a file, Ctrl+Z on
      // a console, and, under Wine, the end of a pipe. (Windows also gives
      // zero bytes on a pipe for a zero-length write by the other end, which
      // the clients that start servers never make.)
      if (!::ReadFile(pump->input, pump->buffer, kSize, &n, nullptr)) {
        error = ::GetLastError();
        // ERROR_BROKEN_PIPE: every writer of the pipe has closed its end.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) error = 0;
        n = 0;
      }
      pump->got = n;
      pump->error = error;
      ::SetEvent(pump->done);
      if (n == 0) return 0;  // ended or failed: there is nothing more to read
    }
  }
};

class Win32Io final : public ServingIo {
 public:
  Win32Io(InputPump& pump, HANDLE wake) : pump_(pump), wake_(wake) {}
  // The process ends with it; its handles go with the process.

  IoResult read(char* into, std::size_t room) override {
    if (stopRequested()) return {IoStatus::kStopped, 0, {}};
    if (left_ == 0 && !ended_) {
      if (!asked_) {
        asked_ = true;
        ::SetEvent(pump_.request);
      }
      HANDLE waits[3] = {stopEvent, wake_, pump_.done};
      switch (::WaitForMultipleObjects(3, waits, FALSE, INFINITE)) {
        case WAIT_OBJECT_0:
          return {IoStatus::kStopped, 0, {}};
        case WAIT_OBJECT_0 + 1:
          return {IoStatus::kWoken, 0, {}};
        case WAIT_OBJECT_0 + 2:
          break;
        default:
          return {IoStatus::kFailed, 0, describe("read stdin", ::GetLastError())};
      }
      asked_ = false;
      if (pump_.got == 0) {
        ended_ = true;
        failure_ = pump_.error;
      }
      offset_ = 0;
      left_ = pump_.got;
    }
    if (left_ == 0) {
      if (failure_ != 0) return {IoStatus::kFailed, 0, describe("read stdin", failure_)};
      return {IoStatus::kEnd, 0, {}};
    }
    const std::size_t n = std::min(room, left_);
    std::memcpy(into, pump_.buffer + offset_, n);
    offset_ += n;
    left_ -= n;
    return {IoStatus::kDone, n, {}};
  }

  IoResult write(std::string_view bytes) override {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(output_, bytes.data(), chunk, &written, nullptr)) {
      // ERROR_NO_DATA or ERROR_BROKEN_PIPE: the reading end has been closed.
      return {IoStatus::kFailed, 0, describe("write stdout", ::GetLastError())};
    }
    blocked_ = written == 0;  // a pipe in no-wait mode that is full
    if (blocked_) return {IoStatus::kBlocked, 0, {}};
    return {IoStatus::kDone, written, {}};
  }

  IoStatus waitWritable(bool stoppable, Deadline deadline) override {
    // A handle in the ordinary (waiting) mode holds the writer inside
    // WriteFile, so it is always ready here. Only a no-wait pipe found full
    // has to be tried again; Windows cannot say when it drains, so look again
    // after a millisecond.
    for (;;) {
      if (stoppable && stopRequested()) return IoStatus::kStopped;
      if (!blocked_) return IoStatus::kDone;
      if (std::chrono::steady_clock::now() >= deadline) return IoStatus::kTimedOut;
      if (stoppable) {
        ::WaitForSingleObject(stopEvent, 1);
      } else {
        ::Sleep(1);
      }
      blocked_ = false;
    }
  }

  IoStatus waitForWake() override {
    if (stopRequested()) return IoStatus::kStopped;
    HANDLE waits[2] = {stopEvent, wake_};
    return ::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 ? IoStatus::kStopped
                                                                                : IoStatus::kWoken;
  }

  void wake() override { ::SetEvent(wake_); }

  bool stopRequested() const override { return platform::stopRecorded(); }

  void writeError(std::string_view line) override {
    platform::writeStandardError(line.data(), line.size());
  }

 private:
  InputPump& pump_;
  const HANDLE wake_;  // auto reset: a wake() not yet taken by a wait
  const HANDLE output_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // The serving thread's only.
  bool asked_ = false;  // the pump is reading for us
  bool ended_ = false;  // the pump has stopped: end of input or `failure_`
  DWORD failure_ = 0;
  std::size_t offset_ = 0, left_ = 0;  // bytes of the pump's buffer not yet taken
  // The writer's (callers exclude one another).
  bool blocked_ = false;
};

HANDLE makeEvent(bool manualReset, Status& failure) {
  HANDLE event = ::CreateEventW(nullptr, manualReset, FALSE, nullptr);
  if (event == nullptr) failure = Status::failure(describe("CreateEvent", ::GetLastError()));
  return event;
}

struct HostZone {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  bool known = false;  // false: no zone could be read, so UTC
};

const HostZone& hostZone() {
  static const HostZone host = [] {
    HostZone h;
    h.known = ::GetDynamicTimeZoneInformation(&h.zone) != TIME_ZONE_ID_INVALID;
    return h;
  }();
  return host;
}

std::int64_t ticksOf(const FILETIME& t) {
  ULARGE_INTEGER u;
  u.LowPart = t.dwLowDateTime;
  u.HighPart = t.dwHighDateTime;
  return static_cast<std::int64_t>(u.QuadPart);
}

// The offset from UTC at `utc` under the zone's rules for `year`; false when
// Windows cannot convert.
bool offsetUnderRulesOf(WORD year, const SYSTEMTIME& utc, std::int64_t utcTicks,
                        std::int64_t* offset, WORD* localYear) {
  TIME_ZONE_INFORMATION rules{};
  SYSTEMTIME local{};
  FILETIME localTime{};
  // GetDynamicTimeZoneInformation's zone carries its rules for every year;
  // SystemTimeToTzSpecificLocalTimeEx would do both steps, but Wine lacks it.
  DYNAMIC_TIME_ZONE_INFORMATION zone = hostZone().zone;
  if (!::GetTimeZoneInformationForYear(year, &zone, &rules) ||
      !::SystemTimeToTzSpecificLocalTime(&rules, &utc, &local) ||
      !::SystemTimeToFileTime(&local, &localTime)) {
    return false;
  }
  *offset = (ticksOf(localTime) - utcTicks) / kTicksPerSecond;
  *localYear = local.wYear;
  return true;
}

}  // namespace

void platform::holdStopRequests() noexcept {
  // Console events cannot be held back: until takeOverProcess installs the
  // handler, the system's own answers them.
}

Status platform::takeOverProcess(std::unique_ptr<ServingIo>* io) {
  Status failure = Status::success();
  // Stop handling first, so that a stop request is honoured from here on.
  stopEvent = makeEvent(true, failure);
  if (stopEvent == nullptr) return failure;
  // A parent that started us in a new process group left Ctrl+C ignored;
  // without a console there is nothing to re-enable, which is no failure.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  if (!::SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
    return Status::failure(describe("SetConsoleCtrlHandler", ::GetLastError()));
  }
  // The zone the system is set to (a TZ variable is not Windows' way to name
  // one), for the tools and the log alike.
  hostZone();
  auto* pump = new InputPump;
  pump->input = ::GetStdHandle(STD_INPUT_HANDLE);
  pump->request = makeEvent(false, failure);
  pump->done = pump->request ? makeEvent(false, failure) : nullptr;
  HANDLE wake = pump->done ? makeEvent(false, failure) : nullptr;
  if (wake == nullptr) return failure;
  HANDLE thread = ::CreateThread(nullptr, 64 * 1024, InputPump::run, pump,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return Status::failure(describe("CreateThread", ::GetLastError()));
  ::CloseHandle(thread);
  *io = std::make_unique<Win32Io>(*pump, wake);
  return Status::success();
}

void platform::writeStandardError(const char* bytes, std::size_t size) noexcept {
  writeAll(::GetStdHandle(STD_ERROR_HANDLE), bytes, size);
}

void platform::endProcess() noexcept {
  ::TerminateProcess(::GetCurrentProcess(), 2);
  ::ExitProcess(2);
}

void platform::endServedProcess() noexcept {
  // Not ExitProcess: under Wine, a process that leaves through it still has
  // its Linux side's exit to run (the C library's exit handlers and the
  // unloading of Wine's libraries), and the Wine server kills it (SIGKILL)
  // when that takes longer than half a second, as it may on a loaded machine;
  // the parent then sees a killed process, not status 0. TerminateProcess
  // ends the process at once. Every byte has been written with WriteFile, so
  // nothing is left to flush.
  ::TerminateProcess(::GetCurrentProcess(), 0);
  ::ExitProcess(0);
}

void platform::waitForEnd() noexcept {
  for (;;) ::Sleep(INFINITE);
}

std::int64_t wallClockSeconds() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return ticksOf(now) / kTicksPerSecond - kSecondsFrom1601To1970;  // ticks are never negative
}

std::int64_t utcOffsetAt(std::int64_t unixSeconds) {
  const HostZone& host = hostZone();
  if (!host.known) return 0;
  const std::int64_t standard = -static_cast<std::int64_t>(host.zone.Bias) * 60;
  if (unixSeconds < -kSecondsFrom1601To1970 + 2 * 86400 || unixSeconds > kLastSecond) {
    return standard;  // beyond what Windows dates cover
  }
  const std::int64_t utcTicks = (unixSeconds + kSecondsFrom1601To1970) * kTicksPerSecond;
  ULARGE_INTEGER u;
  u.QuadPart = static_cast<ULONGLONG>(utcTicks);
  const FILETIME utcTime{u.LowPart, u.HighPart};
  SYSTEMTIME utc{};
  if (!::FileTimeToSystemTime(&utcTime, &utc)) return standard;
  std::int64_t offset = 0;
  WORD localYear = 0;
  if (!offsetUnderRulesOf(utc.wYear, utc, utcTicks, &offset, &localYear)) return standard;
  // Around New Year the local date may fall in the next or the previous year,
  // whose rules then apply.
  if (localYear != utc.wYear) {
    WORD again = 0;
    if (!offsetUnderRulesOf(localYear, utc, utcTicks, &offset, &again)) return standard;
  }
  return offset;
}

}  // namespace protocol
