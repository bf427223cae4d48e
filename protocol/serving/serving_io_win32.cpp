// The serving seam on Windows: the standard handles, whatever they are (an
// anonymous pipe, a file or a console), read and written with ReadFile and
// WriteFile, so bytes pass unchanged (no CR LF translation, no code page);
// stop requests are the console's Ctrl+C, Ctrl+Break and close events.
//
// A synchronous ReadFile cannot be waited on together with anything else, so a
// helper thread, the input pump, does the reading: the serving thread asks it
// for bytes and then waits on its answer, the stop event and the wake event at
// once. Bytes the pump has read stay with it until a read() takes them, so a
// wait that ends by a stop request or wake() loses nothing.
#include <stdlib.h>
#include <time.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "protocol/serving/serving_io.h"

namespace protocol {
namespace {

// Shared with the console's event handler, which runs on a thread of its own.
std::atomic<bool> stopRequested{false};
std::atomic<bool> processEnding{false};
HANDLE stopEvent = nullptr;  // manual reset: set by the first stop request, stays set

constexpr char kCanceledPanic[] = "panic: context canceled\n";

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
bool writeAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Ends the process at once with status 2, as POSIX's _exit(2) does: no
// destructors, no handlers, nothing left for other threads to finish.
[[noreturn]] void endProcess() {
  ::TerminateProcess(::GetCurrentProcess(), 2);
  ::ExitProcess(2);
}

// Ctrl+C, Ctrl+Break and the console's closing. The system runs this on a
// thread made for the event, which then serves as the stop grace's timer.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;  // log-off and shut-down, which reach services only
  }
  if (stopRequested.exchange(true, std::memory_order_acq_rel)) return TRUE;
  ::SetEvent(stopEvent);
  ::Sleep(static_cast<DWORD>(kStopGrace.count()));
  // Serving has not ended within the grace: a write is stuck on a client that
  // no longer reads. (A closed console ends the process itself after a few
  // seconds, whatever this does.)
  if (!processEnding.exchange(true, std::memory_order_acq_rel)) {
    writeAll(::GetStdHandle(STD_ERROR_HANDLE), kCanceledPanic, sizeof kCanceledPanic - 1);
    endProcess();
  }
  ::Sleep(INFINITE);  // another thread is ending the process right now
  return TRUE;
}

// The reading thread's side of the input. Made once and never freed: the pump
// may still be inside ReadFile when the process ends.
struct InputPump {
  HANDLE input = nullptr;
  HANDLE request = nullptr;  // auto reset: the serving thread wants bytes
  HANDLE done = nullptr;     // auto reset: the pump has answered
  static constexpr std::size_t kSize = 64 * 1024;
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

  bool stopRequested() const override {
    return protocol::stopRequested.load(std::memory_order_acquire);
  }

  void writeError(std::string_view line) override {
    writeAll(::GetStdHandle(STD_ERROR_HANDLE), line.data(), line.size());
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

HANDLE makeEvent(bool manualReset, std::string& error) {
  HANDLE event = ::CreateEventW(nullptr, manualReset, FALSE, nullptr);
  if (event == nullptr) error = describe("CreateEvent", ::GetLastError());
  return event;
}

}  // namespace

std::unique_ptr<ServingIo> openProcessIo(std::string& error) {
  static std::atomic<bool> opened{false};
  if (opened.exchange(true)) {
    error = "standard streams are already taken over";
    return nullptr;
  }
  // The C runtime's idea of the local zone, used for the log's time stamps:
  // the system's setting, as the tools use, and not a TZ variable, which the
  // C runtime would read in its own format (a POSIX one such as
  // "Asia/Shanghai", set by some shells, would silently give UTC).
  ::_putenv("TZ=");
  ::_tzset();
  stopEvent = makeEvent(true, error);
  if (stopEvent == nullptr) return nullptr;
  auto* pump = new InputPump;
  pump->input = ::GetStdHandle(STD_INPUT_HANDLE);
  pump->request = makeEvent(false, error);
  pump->done = pump->request ? makeEvent(false, error) : nullptr;
  HANDLE wake = pump->done ? makeEvent(false, error) : nullptr;
  if (wake == nullptr) return nullptr;
  // A parent that started us in a new process group left Ctrl+C ignored;
  // without a console there is nothing to re-enable, which is no failure.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  if (!::SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
    error = describe("SetConsoleCtrlHandler", ::GetLastError());
    return nullptr;
  }
  HANDLE thread = ::CreateThread(nullptr, 64 * 1024, InputPump::run, pump,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    error = describe("CreateThread", ::GetLastError());
    return nullptr;
  }
  ::CloseHandle(thread);
  return std::make_unique<Win32Io>(*pump, wake);
}

void exitAfterFailure(std::string_view reason) {
  if (processEnding.exchange(true, std::memory_order_acq_rel)) {
    ::Sleep(INFINITE);  // the stop grace is ending the process right now
  }
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  // One write keeps the line whole; no allocation, for memory may be out.
  static constexpr char kPrefix[] = "panic: ";
  char line[1024];
  const std::size_t prefix = sizeof kPrefix - 1;
  if (prefix + reason.size() + 1 <= sizeof line) {
    std::memcpy(line, kPrefix, prefix);
    std::memcpy(line + prefix, reason.data(), reason.size());
    line[prefix + reason.size()] = '\n';
    writeAll(err, line, prefix + reason.size() + 1);
  } else {
    if (writeAll(err, kPrefix, prefix) && writeAll(err, reason.data(), reason.size())) {
      writeAll(err, "\n", 1);
    }
  }
  endProcess();
}

}  // namespace protocol
