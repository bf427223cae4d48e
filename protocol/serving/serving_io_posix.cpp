// The platform primitives on POSIX systems: descriptors 0, 1 and 2, the stop
// signals SIGINT, SIGTERM and SIGHUP (an interrupt, a termination, a closed
// terminal; an interrupt or a hang-up that the parent left ignored stays
// ignored), and two pipes of the process's own: the stop pipe, which becomes
// readable with the first stop request and stays so, and the wake pipe, which
// wake() makes readable until the serving thread's next wait. Every wait is
// one poll() over the descriptors concerned, so no thread ever has to be
// interrupted by a signal. Other signals keep their default action.
//
// Which calls this file may use: those of POSIX.1-2008 that Linux, macOS and
// the BSDs all have, and nothing else unguarded: pipe, fcntl (FD_CLOEXEC,
// F_DUPFD_CLOEXEC, O_NONBLOCK), poll, read, write, close, sigaction,
// sigemptyset, sigaddset, pthread_sigmask, alarm, pause, _exit, getenv,
// setenv, stat, tzset, clock_gettime(CLOCK_REALTIME) and localtime_r, whose
// struct tm's tm_gmtoff each of those systems fills in. An extension of one C
// library stands under its own test and the file works without it (glibc's
// mallopt, under __GLIBC__). No pipe2, ppoll, signalfd, eventfd, /proc or
// other Linux-only call: the macOS and BSD builds compile this same file.
#include "protocol/serving/serving_io_posix.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/serving/platform.h"
#include "protocol/serving/serving_io.h"

namespace protocol {
namespace {

// Shared with the signal handlers, so only descriptors and lock-free flags.
int stopPipe[2] = {-1, -1};
// Standard error made a write give up (see ServingLimits::kErrorWriteWait).
std::atomic<bool> errorStalled{false};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr unsigned kGraceSeconds = static_cast<unsigned>((kStopGrace.count() + 999) / 1000);

std::string describe(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A signal handler only records the request, writes one byte and arms the
// grace timer; every decision is taken by ordinary code.
void onStopRequest(int) {
  const int saved = errno;
  if (platform::recordStopRequest()) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(stopPipe[1], &byte, 1);
    ::alarm(kGraceSeconds);
  }
  errno = saved;
}

// The grace after a stop request has passed and serving has not ended: a
// write is stuck on a client that no longer reads.
void onGraceOver(int) {
  const int saved = errno;
  platform::stopGraceOver();  // returns for an alarm not of ours
  errno = saved;
}

// A pipe whose ends never take descriptors 0, 1 or 2, even when those are
// closed, and which programs started later do not inherit.
Status makePipe(int ends[2], const char* name) {
  int made[2];
  if (::pipe(made) != 0) return Status::failure(describe(name));
  for (int k = 0; k < 2; ++k) {
    if (made[k] > 2) {
      ends[k] = made[k];
      ::fcntl(ends[k], F_SETFD, FD_CLOEXEC);
      continue;
    }
    // A closed standard stream's number was taken: move to a number above.
    ends[k] = ::fcntl(made[k], F_DUPFD_CLOEXEC, 3);
    const int saved = errno;
    ::close(made[k]);
    if (ends[k] < 0) {
      errno = saved;
      const Status failed = Status::failure(describe(name));
      if (k == 0) ::close(made[1]);
      if (k == 1) ::close(ends[0]);
      return failed;
    }
  }
  // Writing a byte never waits; reading the wake pipe dry never waits.
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  return Status::success();
}

Status installSignals() {
  struct sigaction stop {};
  stop.sa_handler = onStopRequest;
  ::sigemptyset(&stop.sa_mask);
  struct sigaction grace {};
  grace.sa_handler = onGraceOver;
  ::sigemptyset(&grace.sa_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  sigset_t wanted;
  ::sigemptyset(&wanted);
  for (const int signal : kStopSignals) {
    // An interrupt or a hang-up that the parent ignores stays ignored: that is
    // how nohup and a shell's background jobs keep a program out of them. A
    // termination request always stops.
    if (signal != SIGTERM) {
      struct sigaction inherited {};
      if (::sigaction(signal, nullptr, &inherited) != 0) {
        return Status::failure(describe("sigaction"));
      }
      if ((inherited.sa_flags & SA_SIGINFO) == 0 && inherited.sa_handler == SIG_IGN) continue;
    }
    if (::sigaction(signal, &stop, nullptr) != 0) return Status::failure(describe("sigaction"));
  }
  if (::sigaction(SIGALRM, &grace, nullptr) != 0 ||
      // A closed or full output is a failed write, not the silent end of the process.
      ::sigaction(SIGPIPE, &ignore, nullptr) != 0 || ::sigaction(SIGXFSZ, &ignore, nullptr) != 0) {
    return Status::failure(describe("sigaction"));
  }
  // Whatever mask the parent left, and the stop signals held since the start
  // (a request held back is delivered now): threads started later inherit
  // this mask. A stop signal left ignored stays ignored however it is masked.
  for (const int signal : kStopSignals) ::sigaddset(&wanted, signal);
  ::sigaddset(&wanted, SIGALRM);
  if (::pthread_sigmask(SIG_UNBLOCK, &wanted, nullptr) != 0) {
    return Status::failure("pthread_sigmask: cannot unblock the stop signals");
  }
  return Status::success();
}

// The C library reads the zone file that TZ names (or the system's default)
// when the zone is loaded. A source that is not a regular file (standard
// input, a terminal, a FIFO, a device, a directory) could wait for ever or
// take the client's bytes, and a regular file of a size no zone has (empty,
// as pseudo-files that never end report, or larger than
// ServingLimits::kZoneFileBytes, which the library would read whole) could
// wait for ever or take the start's time and memory; so such a zone is
// replaced by UTC without being opened: the answers are those for a zone that
// does not exist.
void loadZone() {
  const char* tz = ::getenv("TZ");
  std::string path;
  if (tz == nullptr) {
    path = "/etc/localtime";
  } else {
    std::string_view name = tz;
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    if (!name.empty() && name.front() == '/') {
      path = name;
    } else if (!name.empty()) {
      const char* dir = ::getenv("TZDIR");
      path = std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/";
      path += name;
    }
  }
  struct stat info {};
  if (!path.empty() && ::stat(path.c_str(), &info) == 0 &&
      (!S_ISREG(info.st_mode) || info.st_size <= 0 ||
       static_cast<std::uintmax_t>(info.st_size) > ServingLimits::kZoneFileBytes)) {
    ::setenv("TZ", "UTC0", 1);
  }
  ::tzset();
}

// Milliseconds for poll() until `deadline`, rounded up; -1 for none.
int pollTimeout(Deadline deadline) {
  if (deadline == Deadline::max()) return -1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

class PosixIo final : public ServingIo {
 public:
  // Reads `in` and writes `out`: descriptors 0 and 1 for the process's streams.
  PosixIo(int in, int out, const int wake[2]) : in_(in), out_(out), wake_{wake[0], wake[1]} {}
  // The process ends with it; its descriptors go with the process.

  IoResult read(char* into, std::size_t room) override {
    for (;;) {
      if (const IoStatus event = waitFor(in_, POLLIN);
          event != IoStatus::kDone) {
        if (event == IoStatus::kFailed) return {event, 0, describe("read stdin")};
        return {event};
      }
      const ssize_t n = ::read(in_, into, room);
      if (n > 0) return {IoStatus::kDone, static_cast<std::size_t>(n)};
      if (n == 0) return {IoStatus::kEnd};
      // EAGAIN: an input someone else made non-blocking; poll() waits for it.
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        return {IoStatus::kFailed, 0, describe("read stdin")};
      }
    }
  }

  IoResult write(std::string_view bytes) override {
    const ssize_t n = ::write(out_, bytes.data(), bytes.size());
    if (n > 0) return {IoStatus::kDone, static_cast<std::size_t>(n)};
    // EAGAIN: an output someone else made non-blocking is full. EINTR: a
    // signal came before the first byte; the caller decides whether to go on.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return {IoStatus::kBlocked};
    }
    return {IoStatus::kFailed, 0, describe("write stdout")};
  }

  IoStatus waitWritable(bool stoppable, Deadline deadline) override {
    pollfd fds[2] = {{out_, POLLOUT, 0}, {stopPipe[0], POLLIN, 0}};
    for (;;) {
      if (stoppable && stopRequested()) return IoStatus::kStopped;
      const int timeout = pollTimeout(deadline);
      const int ready = ::poll(fds, stoppable ? 2 : 1, timeout);
      if (ready == 0 && timeout >= 0) return IoStatus::kTimedOut;
      if (ready < 0) continue;  // EINTR, or no memory for the moment
      if (stoppable && fds[1].revents != 0) return stopPipeEvent(fds[1].revents);
      // POLLOUT, or POLLERR/POLLHUP/POLLNVAL, which the next write reports.
      if (fds[0].revents != 0) return IoStatus::kDone;
    }
  }

  IoStatus waitForWake() override {
    const IoStatus event = waitFor(-1, 0);
    return event == IoStatus::kStopped ? event : IoStatus::kWoken;
  }

  void wake() override {
    if (wakePending_.exchange(true, std::memory_order_acq_rel)) return;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(wake_[1], &byte, 1);
  }

  bool stopRequested() const override { return platform::stopRecorded(); }

  void writeError(std::string_view line) override {
    platform::writeStandardError(line.data(), line.size());
  }

 private:
  // The stop pipe has an event: a stop request, or a fault of the pipe, which
  // can no longer deliver stop requests and ends serving with its own text.
  static IoStatus stopPipeEvent(short revents) {
    if (const char* fault = stopPipeFault(revents, platform::stopRecorded())) {
      exitAfterFailure(std::string("stop pipe: ") + fault);
    }
    return IoStatus::kStopped;
  }

  // Waits until `fd` is ready for `events` (kDone), a stop request comes
  // (kStopped) or wake() is called (kWoken); kFailed when poll() fails for
  // another reason than a signal. `fd` -1 waits for the latter two only.
  // The wait sleeps at once, with no spin first: a thread that polls for its
  // next request holds the processor a client or a busy neighbour on the same
  // core needs, and a sleeping thread woken by input is put before one that
  // has run (bench/README.md measures the placements).
  IoStatus waitFor(int fd, short events) {
    pollfd fds[3] = {{fd, events, 0}, {stopPipe[0], POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
      if (stopRequested()) return IoStatus::kStopped;
      const int ready = ::poll(fds, 3, -1);
      if (ready < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return IoStatus::kFailed;
      }
      if (fds[1].revents != 0) return stopPipeEvent(fds[1].revents);
      if (fds[2].revents != 0) {
        // Clear first, then drain: a wake() after the clear either leaves its
        // byte for the next wait or is seen by the caller's next look at the
        // conditions it waits for.
        wakePending_.store(false, std::memory_order_release);
        char drain[64];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
        return IoStatus::kWoken;
      }
      // POLLIN, or POLLERR/POLLHUP/POLLNVAL, which the read that follows reports.
      if (fds[0].revents != 0) return IoStatus::kDone;
    }
  }

  const int in_;
  const int out_;
  const int wake_[2];
  std::atomic<bool> wakePending_{false};
};

}  // namespace

const char* stopPipeFault(short revents, bool stopRequested) {
  if ((revents & POLLNVAL) != 0) return "not open";
  if ((revents & POLLERR) != 0) return "failed";
  if ((revents & POLLHUP) != 0) return "write end closed";
  if ((revents & POLLIN) != 0 && !stopRequested) return "readable without a stop request";
  return nullptr;
}

void platform::holdStopRequests() noexcept {
  // A blocked signal waits, pending, until it is unblocked, even where its
  // action is the default one or the process is a namespace's first, which
  // drops a signal it has no handler for.
  sigset_t stops;
  ::sigemptyset(&stops);
  for (const int signal : kStopSignals) ::sigaddset(&stops, signal);
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
}

Status platform::takeOverProcess(std::unique_ptr<ServingIo>* io) {
  ::alarm(0);  // a timer left by the parent is not ours to honour
  // Stop handling first, so that a stop request is honoured from here on.
  if (Status s = makePipe(stopPipe, "stop pipe"); !s.ok()) return s;
  if (Status s = installSignals(); !s.ok()) return s;
  // The zone before the wake pipe: descriptors may be short, and a zone file
  // that cannot be opened would silently give UTC.
  loadZone();
#if defined(__GLIBC__)
  // A fixed threshold: left to itself, the allocator raises it after freeing a
  // large block and keeps later large blocks in heaps it seldom gives back.
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(ServingLimits::kSystemBlockBytes));
  // One heap for every thread: a thread's heap of its own reserves 64 MiB of
  // address space at once (twice that while it is aligned), which an
  // address-space limit or strict overcommit counts in full however little
  // of it is used. The pool's threads allocate little but their answers, and
  // small blocks come from each thread's own cache without the heap's lock.
  ::mallopt(M_ARENA_MAX, 1);
#endif
  int wake[2];
  if (Status s = makePipe(wake, "wake pipe"); !s.ok()) return s;
  *io = std::make_unique<PosixIo>(STDIN_FILENO, STDOUT_FILENO, wake);
  return Status::success();
}

void platform::writeStandardError(const char* bytes, std::size_t size) noexcept {
  // A blocking write to a pipe or a terminal that nobody drains would wait for
  // ever. So each piece waits for room by poll(), within the one budget of the
  // whole write, and is at most PIPE_BUF bytes: room that poll() reports on a
  // pipe takes that much without waiting.
  const auto budget = errorStalled.load(std::memory_order_acquire) ? std::chrono::milliseconds(0)
                                                                   : ServingLimits::kErrorWriteWait;
  const auto start = std::chrono::steady_clock::now();  // safe in a signal handler
  const auto left = [&] {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return spent >= budget ? 0 : static_cast<int>((budget - spent).count());
  };
  std::size_t done = 0;
  while (done < size) {
    const int wait = left();
    pollfd fd{2, POLLOUT, 0};
    const int ready = ::poll(&fd, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      errorStalled.store(true, std::memory_order_release);
      return;  // no room within the budget: the rest is dropped
    }
    if (ready < 0 || (fd.revents & (POLLERR | POLLNVAL)) != 0) return;  // standard error is gone
    const ssize_t n = ::write(2, bytes + done, std::min<std::size_t>(size - done, PIPE_BUF));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (wait == 0) {
        errorStalled.store(true, std::memory_order_release);
        return;
      }
    } else {
      return;  // standard error is gone; there is nowhere to report that
    }
  }
  errorStalled.store(false, std::memory_order_release);
}

void platform::endProcess() noexcept { ::_exit(2); }

void platform::endServedProcess() noexcept {
  // The ordinary end: static destructors and a sanitized build's checks run.
  std::exit(0);
}

void platform::waitForEnd() noexcept {
  for (;;) ::pause();
}

std::int64_t wallClockSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);  // tv_nsec is never negative: rounded down
}

std::int64_t utcOffsetAt(std::int64_t unixSeconds) {
  // localtime_r converts without shared state, with the zone loaded at start.
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm local {};
  if (::localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace protocol
