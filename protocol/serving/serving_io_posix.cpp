// The serving seam on POSIX systems: descriptors 0, 1 and 2, the signals
// SIGINT and SIGTERM, and two pipes of the process's own: the stop pipe, which
// becomes readable with the first stop request and stays so, and the wake
// pipe, which wake() makes readable until the serving thread's next wait.
// Every wait is one poll() over the descriptors concerned, so no thread ever
// has to be interrupted by a signal.
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <signal.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "protocol/serving/serving_io.h"

namespace protocol {
namespace {

// Shared with the signal handlers, so only lock-free atomics and descriptors.
std::atomic<bool> stopFlag{false};
std::atomic<bool> processEnding{false};
int stopPipe[2] = {-1, -1};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr char kCanceledPanic[] = "panic: context canceled\n";
constexpr unsigned kGraceSeconds = static_cast<unsigned>((kStopGrace.count() + 999) / 1000);

std::string describe(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A signal handler only records the request, writes one byte and arms the
// grace timer; every decision is taken by ordinary code.
void onStopRequest(int) {
  const int saved = errno;
  if (!stopFlag.exchange(true, std::memory_order_acq_rel)) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(stopPipe[1], &byte, 1);
    ::alarm(kGraceSeconds);
  }
  errno = saved;
}

// The grace after a stop request has passed and serving has not ended: a
// write is stuck on a client that no longer reads.
void onGraceOver(int) {
  if (!stopFlag.load(std::memory_order_acquire)) return;  // an alarm not of ours
  if (processEnding.exchange(true, std::memory_order_acq_rel)) return;
  [[maybe_unused]] const auto n = ::write(2, kCanceledPanic, sizeof kCanceledPanic - 1);
  ::_exit(2);
}

// A pipe whose ends never take descriptors 0, 1 or 2, even when those are
// closed, and which programs started later do not inherit.
bool makePipe(int ends[2], const char* name, std::string& error) {
  int made[2];
  if (::pipe(made) != 0) {
    error = describe(name);
    return false;
  }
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
      error = describe(name);
      if (k == 0) ::close(made[1]);
      if (k == 1) ::close(ends[0]);
      return false;
    }
  }
  // Writing a byte never waits; reading the wake pipe dry never waits.
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  return true;
}

bool installSignals(std::string& error) {
  struct sigaction stop {};
  stop.sa_handler = onStopRequest;
  ::sigemptyset(&stop.sa_mask);
  struct sigaction grace {};
  grace.sa_handler = onGraceOver;
  ::sigemptyset(&grace.sa_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGINT, &stop, nullptr) != 0 || ::sigaction(SIGTERM, &stop, nullptr) != 0 ||
      ::sigaction(SIGALRM, &grace, nullptr) != 0 ||
      // A closed or full output is a failed write, not the silent end of the process.
      ::sigaction(SIGPIPE, &ignore, nullptr) != 0 || ::sigaction(SIGXFSZ, &ignore, nullptr) != 0) {
    error = describe("sigaction");
    return false;
  }
  // Whatever mask the parent left: threads started later inherit this one.
  sigset_t wanted;
  ::sigemptyset(&wanted);
  ::sigaddset(&wanted, SIGINT);
  ::sigaddset(&wanted, SIGTERM);
  ::sigaddset(&wanted, SIGALRM);
  if (::pthread_sigmask(SIG_UNBLOCK, &wanted, nullptr) != 0) {
    error = "pthread_sigmask: cannot unblock the stop signals";
    return false;
  }
  return true;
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
  explicit PosixIo(const int wake[2]) : wake_{wake[0], wake[1]} {}
  // The process ends with it; its descriptors go with the process.

  IoResult read(char* into, std::size_t room) override {
    for (;;) {
      if (const IoStatus event = waitFor(0, POLLIN, ServingLimits::kInputSpin);
          event != IoStatus::kDone) {
        if (event == IoStatus::kFailed) return {event, 0, describe("read stdin")};
        return {event};
      }
      const ssize_t n = ::read(0, into, room);
      if (n > 0) return {IoStatus::kDone, static_cast<std::size_t>(n)};
      if (n == 0) return {IoStatus::kEnd};
      // EAGAIN: an input someone else made non-blocking; poll() waits for it.
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        return {IoStatus::kFailed, 0, describe("read stdin")};
      }
    }
  }

  IoResult write(std::string_view bytes) override {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n > 0) return {IoStatus::kDone, static_cast<std::size_t>(n)};
    // EAGAIN: an output someone else made non-blocking is full. EINTR: a
    // signal came before the first byte; the caller decides whether to go on.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return {IoStatus::kBlocked};
    }
    return {IoStatus::kFailed, 0, describe("write stdout")};
  }

  IoStatus waitWritable(bool stoppable, Deadline deadline) override {
    pollfd fds[2] = {{1, POLLOUT, 0}, {stopPipe[0], POLLIN, 0}};
    for (;;) {
      if (stoppable && stopFlag.load(std::memory_order_acquire)) return IoStatus::kStopped;
      const int timeout = pollTimeout(deadline);
      const int ready = ::poll(fds, stoppable ? 2 : 1, timeout);
      if (ready == 0 && timeout >= 0) return IoStatus::kTimedOut;
      if (ready < 0) continue;  // EINTR, or no memory for the moment
      if (stoppable && fds[1].revents != 0) return IoStatus::kStopped;
      // POLLOUT, or POLLERR/POLLHUP/POLLNVAL, which the next write reports.
      if (fds[0].revents != 0) return IoStatus::kDone;
    }
  }

  IoStatus waitForWake() override {
    const IoStatus event = waitFor(-1, 0, {});
    return event == IoStatus::kStopped ? event : IoStatus::kWoken;
  }

  void wake() override {
    if (wakePending_.exchange(true, std::memory_order_acq_rel)) return;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(wake_[1], &byte, 1);
  }

  bool stopRequested() const override { return stopFlag.load(std::memory_order_acquire); }

  void writeError(std::string_view line) override {
    std::size_t done = 0;
    for (int stalls = 0; done < line.size() && stalls < 100;) {
      const ssize_t n = ::write(2, line.data() + done, line.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        pollfd fd{2, POLLOUT, 0};
        ::poll(&fd, 1, 10);
        ++stalls;
      } else {
        return;  // standard error is gone; there is nowhere to report that
      }
    }
  }

 private:
  // Waits until `fd` is ready for `events` (kDone), a stop request comes
  // (kStopped) or wake() is called (kWoken); kFailed when poll() fails for
  // another reason than a signal. `fd` -1 waits for the latter two only.
  // For `spin` the wait polls without sleeping.
  IoStatus waitFor(int fd, short events, std::chrono::microseconds spin) {
    pollfd fds[3] = {{fd, events, 0}, {stopPipe[0], POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const Deadline spinEnd = std::chrono::steady_clock::now() + spin;
    for (;;) {
      if (stopRequested()) return IoStatus::kStopped;
      const bool spinning = spin.count() > 0 && std::chrono::steady_clock::now() < spinEnd;
      const int ready = ::poll(fds, 3, spinning ? 0 : -1);
      if (ready == 0) continue;  // nothing yet, while spinning
      if (ready < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return IoStatus::kFailed;
      }
      if (fds[1].revents != 0) return IoStatus::kStopped;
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

  const int wake_[2];
  std::atomic<bool> wakePending_{false};
};

}  // namespace

std::unique_ptr<ServingIo> openProcessIo(std::string& error) {
  static std::atomic<bool> opened{false};
  if (opened.exchange(true)) {
    error = "standard streams are already taken over";
    return nullptr;
  }
  // The zone first: later, descriptors may be short, and a zone file that
  // cannot be opened would silently give UTC.
  ::tzset();
  ::alarm(0);  // a timer left by the parent is not ours to honour
#if defined(__GLIBC__)
  // A fixed threshold: left to itself, the allocator raises it after freeing a
  // large block and keeps later large blocks in heaps it seldom gives back.
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(ServingLimits::kSystemBlockBytes));
#endif
  int wake[2];
  if (!makePipe(stopPipe, "stop pipe", error) || !makePipe(wake, "wake pipe", error)) {
    return nullptr;
  }
  if (!installSignals(error)) return nullptr;
  return std::make_unique<PosixIo>(wake);
}

void exitAfterFailure(std::string_view reason) {
  if (processEnding.exchange(true, std::memory_order_acq_rel)) {
    for (;;) ::pause();  // the grace timer is ending the process right now
  }
  // One write, so the line is whole, and no allocation, for memory may be out.
  char prefix[] = "panic: ";
  char newline[] = "\n";
  iovec parts[3] = {
      {prefix, sizeof prefix - 1}, {const_cast<char*>(reason.data()), reason.size()}, {newline, 1}};
  [[maybe_unused]] const auto n = ::writev(2, parts, 3);
  ::_exit(2);
}

}  // namespace protocol
