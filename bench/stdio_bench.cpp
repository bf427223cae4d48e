// stdio_bench: measures a stdio MCP server command beside `floor`, the least a
// line server can do on pipes, and prints one markdown table.
//
//   stdio_bench [options] [command [args...]]     (default command: build/tarvelo)
//
// Every round runs, for the command and then for floor (the order alternates
// from round to round), three phases, each on fresh processes:
//
//   cold start   spawn, write initialize at once, time until its answer arrives;
//                median of --cold spawns. The median CPU of these processes is
//                the start-up cost taken off the throughput process's CPU.
//   throughput   initialize, notifications/initialized, then --requests
//                tools/call requests (calculate, echo, get_user_profile in turn,
//                ids counting up) written as fast as the pipe takes them with at
//                most --window unanswered, while a reader thread takes the
//                answers in any order. Rate = answers / time from the first
//                write to the read that brought the last answer. CPU is the
//                process's user + system time (wait4), peak RSS its VmHWM read
//                just before its input is closed.
//   latency      --latency sequential echo calls, each written once the previous
//                answer is in, after 1000 unmeasured ones: p50 and p99.
//
// Checks: every request gets exactly one answer, nothing but answers comes
// back, and every process exits with status 0 within a few seconds of the end
// of its input (else it is stopped with SIGTERM). For the command, not the
// floor, each answer must also hold the expected text and no "error".
//
// Exit status: 0 when every measurement completed and every check passed, 1
// otherwise, 2 for a usage error.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/write_all.h"

extern char** environ;

namespace {

// ---- settings ---------------------------------------------------------------

struct Options {
  long requests = 200000;
  long window = 1024;  // 0: no limit
  long latency = 5000;
  long cold = 10;
  long reps = 3;
};

constexpr long kWarmupCalls = 1000;      // unmeasured sequential calls before the timed ones
constexpr double kSilentSeconds = 20;    // a server that says nothing this long has failed
constexpr double kExitGraceSeconds = 5;  // time to end once its input is closed
constexpr double kColdExitGraceSeconds = 2;
constexpr long kCaughtUpPauseNs = 50000;  // see LineReader::pauseWhenCaughtUp
constexpr std::size_t kShortRead = 1 << 14;

// ---- requests and what their answers hold -------------------------------------

constexpr long kInitializeId = 1;
constexpr long kFirstCallId = 2;

constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
    R"("capabilities":{},"clientInfo":{"name":"stdio_bench","version":"1.0.0"}}})"
    "\n";
constexpr std::string_view kInitialized =
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

struct Call {
  std::string_view params;  // everything after the id
  std::string_view expect;  // a piece of the answer's text
};

constexpr std::string_view kIdPrefix = R"({"jsonrpc":"2.0","id":)";
constexpr Call kCalls[3] = {
    {R"(,"method":"tools/call","params":{"name":"calculate","arguments":{"expression":"2+3*4"}}})"
     "\n",
     "2+3*4 = 14"},
    {R"(,"method":"tools/call","params":{"name":"echo","arguments":{"text":"hello"}}})"
     "\n",
     "echo: hello"},
    {R"(,"method":"tools/call","params":{"name":"get_user_profile","arguments":{"name":"张三","age":30}}})"
     "\n",
     "张三"},
};
constexpr std::size_t kEcho = 1;

void appendRequest(std::string& out, long id, const Call& call) {
  out += kIdPrefix;
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, id);
  (void)ec;
  out.append(digits, end);
  out += call.params;
}

// The numeric "id" of a message; -1 when it has none that is a number.
long messageId(std::string_view line) {
  for (std::size_t at = line.find("\"id\""); at != std::string_view::npos;
       at = line.find("\"id\"", at + 1)) {
    std::size_t k = at + 4;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    if (k == line.size() || line[k] != ':') continue;  // "id" as a value, not a member name
    ++k;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    long id = -1;
    auto [end, ec] = std::from_chars(line.data() + k, line.data() + line.size(), id);
    (void)end;
    return ec == std::errc() && id >= 0 ? id : -1;
  }
  return -1;
}

bool contains(std::string_view line, std::string_view what) {
  return line.find(what) != std::string_view::npos;
}

// A line that the server sends of its own accord: a request or a notification.
bool notAnAnswer(std::string_view line) { return contains(line, "\"method\""); }
bool isError(std::string_view line) { return contains(line, "\"error\""); }

// ---- time and small helpers ----------------------------------------------------

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds(const rusage& ru) {
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

void sleepSeconds(double s) {
  timespec ts{static_cast<time_t>(s), static_cast<long>((s - std::floor(s)) * 1e9)};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::optional<double> median(std::vector<double> v) {
  if (v.empty()) return std::nullopt;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest rank: the smallest value with at least q of all at or below it.
double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  double rank = std::ceil(q * static_cast<double>(sorted.size()));
  std::size_t k = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return sorted[std::min(k, sorted.size() - 1)];
}

bool writeAll(int fd, std::string_view s) { return bench::writeAll(fd, s.data(), s.size()); }

// The number with a comma between groups of three digits: 1,092,464.5.
std::string grouped(double v, int decimals) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string_view text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  std::size_t digits = std::min(text.find('.'), text.size()) - sign;
  std::string out(text.substr(0, sign));
  for (std::size_t k = 0; k < digits; ++k) {
    if (k > 0 && (digits - k) % 3 == 0) out += ',';
    out += text[sign + k];
  }
  out += text.substr(sign + digits);
  return out;
}

// ---- server processes --------------------------------------------------------

struct Child {
  pid_t pid = -1;
  int in = -1;   // our end of its standard input
  int out = -1;  // our end of its standard output
};

struct Ending {
  rusage usage{};
  int status = 0;
  bool byItself = true;  // ended after its input closed, without a signal from us
  long later = 0;        // lines it wrote after the last one awaited
};

bool makePipe(int fds[2]) {
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
}

// Starts the command in a process group of its own, so that whatever it starts
// can be stopped with it.
std::optional<Child> spawn(const std::vector<std::string>& command) {
  int in[2], out[2];
  if (!makePipe(in)) return std::nullopt;
  if (!makePipe(out)) {
    ::close(in[0]);
    ::close(in[1]);
    return std::nullopt;
  }
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  Child c;
  int rc = posix_spawnp(&c.pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    std::fprintf(stderr, "stdio_bench: cannot start %s: %s\n", argv[0], std::strerror(rc));
    ::close(in[1]);
    ::close(out[0]);
    return std::nullopt;
  }
  c.in = in[1];
  c.out = out[0];
  return c;
}

// Whether the process has ended, leaving it unreaped so that its process group
// cannot be reused before we are done with it.
bool hasEnded(pid_t pid, bool block) {
  for (;;) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) ==
        0)
      return info.si_pid == pid;
    if (errno != EINTR) return true;  // not our child any more: nothing to wait for
  }
}

bool endsWithin(pid_t pid, double seconds) {
  double until = now() + seconds;
  while (!hasEnded(pid, false)) {
    if (now() >= until) return false;
    sleepSeconds(0.001);
  }
  return true;
}

// "" for a process that ended by itself with status 0, else what went wrong.
std::string endingProblem(const Ending& e) {
  if (!e.byItself)
    return "still running a few seconds after the end of its input (stopped with SIGTERM)";
  if (WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) return "";
  if (WIFEXITED(e.status)) return "exit status " + std::to_string(WEXITSTATUS(e.status));
  if (WIFSIGNALED(e.status)) return "killed by signal " + std::to_string(WTERMSIG(e.status));
  return "ended abnormally";
}

// Peak resident set (VmHWM) of a running process in MiB; nullopt when unknown.
std::optional<double> peakRssMiB(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return std::nullopt;
  std::optional<double> mib;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    long kib = 0;
    if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) {
      mib = static_cast<double>(kib) / 1024.0;
      break;
    }
  }
  std::fclose(f);
  return mib;
}

// ---- reading answer lines -------------------------------------------------------

class LineReader {
 public:
  enum class Result { kLine, kEnd, kQuiet, kFailed };

  explicit LineReader(int fd) : fd_(fd), buf_(1 << 20) {}

  // With this set, a reader that has caught up with the server (its last read
  // was short) waits a moment before reading again, so that answers arrive many
  // to a read() rather than one each. The driver then takes little CPU from the
  // server on a small machine; the pause is far shorter than the time a server
  // needs to fill a pipe.
  void pauseWhenCaughtUp(bool on) { pause_ = on; }

  // When the read that completed the last line returned.
  double lastReadAt() const { return lastReadAt_; }

  // The next line, without its line feed; valid until the next call.
  Result next(std::string_view& line, int timeoutMs) {
    for (;;) {
      if (const void* nl = std::memchr(buf_.data() + scanned_, '\n', end_ - scanned_)) {
        std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data());
        line = std::string_view(buf_.data() + begin_, stop - begin_);
        begin_ = scanned_ = stop + 1;
        return Result::kLine;
      }
      scanned_ = end_;
      if (begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        scanned_ = end_;
        begin_ = 0;
      }
      if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
      if (pause_ && lastBytes_ < kShortRead) {
        timespec ts{0, kCaughtUpPauseNs};
        nanosleep(&ts, nullptr);
      }
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, timeoutMs);
      if (r == 0) return Result::kQuiet;
      if (r < 0) {
        if (errno == EINTR) continue;
        return Result::kFailed;
      }
      ssize_t n = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
      if (n == 0) return Result::kEnd;
      if (n < 0) {
        if (errno == EINTR) continue;
        return Result::kFailed;
      }
      end_ += static_cast<std::size_t>(n);
      lastBytes_ = static_cast<std::size_t>(n);
      lastReadAt_ = now();
    }
  }

 private:
  int fd_;
  std::vector<char> buf_;
  std::size_t begin_ = 0, scanned_ = 0, end_ = 0;
  std::size_t lastBytes_ = 0;
  double lastReadAt_ = 0;
  bool pause_ = false;
};

// Closes the process's input, reads what it still writes (counted in
// `e.later`: every answer expected has been read by now), and waits for it to
// end: SIGTERM after `grace` seconds, SIGKILL half a second later.
Ending finish(Child& c, LineReader& r, double grace) {
  Ending e;
  double deadline = now() + grace;
  if (c.in >= 0) ::close(c.in);
  c.in = -1;
  r.pauseWhenCaughtUp(false);
  for (;;) {
    int left = static_cast<int>((deadline - now()) * 1000);
    std::string_view line;
    if (left <= 0 || r.next(line, left) != LineReader::Result::kLine) break;
    ++e.later;
  }
  e.byItself = endsWithin(c.pid, std::max(deadline - now(), 0.05));
  if (!e.byItself) {
    ::kill(-c.pid, SIGTERM);
    if (!endsWithin(c.pid, 0.5)) {
      ::kill(-c.pid, SIGKILL);
      hasEnded(c.pid, true);
    }
  }
  ::kill(-c.pid, SIGKILL);  // anything it started and left behind
  while (::wait4(c.pid, &e.status, 0, &e.usage) < 0 && errno == EINTR) {
  }
  ::close(c.out);
  c.out = -1;
  return e;
}

// Problems found while measuring one server, each with how often it happened.
class Problems {
 public:
  void add(const std::string& what) {
    for (auto& [text, count] : list_)
      if (text == what) {
        ++count;
        return;
      }
    list_.emplace_back(what, 1);
  }
  void addCount(const std::string& phase, long n, const std::string& what) {
    if (n > 0) add(phase + ": " + std::to_string(n) + " " + what);
  }
  const std::vector<std::pair<std::string, int>>& list() const { return list_; }

 private:
  std::vector<std::pair<std::string, int>> list_;
};

// Reads until the answer to `id`; other lines are counted in `others`.
bool awaitAnswer(LineReader& r, long id, std::string_view& line, long& others) {
  double deadline = now() + kSilentSeconds;
  for (;;) {
    int left = static_cast<int>((deadline - now()) * 1000);
    if (left <= 0 || r.next(line, left) != LineReader::Result::kLine) return false;
    if (!notAnAnswer(line) && messageId(line) == id) return true;
    ++others;
  }
}

// ---- one server ------------------------------------------------------------------

struct Server {
  std::string name;
  std::vector<std::string> command;
  bool checkTexts = false;  // the server under test, not the floor
};

// What one round measured of one server; nullopt where a phase failed.
struct Figures {
  std::optional<double> coldMs, rps, p50Us, p99Us, cpuUsPerCall, rssMiB;
};

class Bench {
 public:
  Bench(const Options& o, const Server& s, Problems& p) : opt_(o), server_(s), problems_(p) {}

  Figures run() {
    Figures f;
    std::optional<double> startCpu = cold(f);
    if (!f.coldMs) return f;  // no answer to initialize: nothing more to try
    throughput(f, startCpu);
    latency(f);
    return f;
  }

 private:
  void problem(const std::string& phase, const std::string& what) {
    problems_.add(phase + ": " + what);
  }

  void checkEnding(const std::string& phase, const Ending& e) {
    problems_.addCount(phase, e.later, "lines written after the last answer awaited");
    std::string what = endingProblem(e);
    if (!what.empty()) problem(phase, what);
  }

  // Median CPU seconds of a process that started and answered initialize.
  std::optional<double> cold(Figures& f) {
    std::vector<double> ms, cpu;
    for (long k = 0; k < opt_.cold; ++k) {
      double t0 = now();
      std::optional<Child> c = spawn(server_.command);
      if (!c) {
        problem("cold start", "cannot start the command");
        return std::nullopt;
      }
      LineReader r(c->out);
      std::string_view line;
      long others = 0;
      bool answered = writeAll(c->in, kInitialize) && awaitAnswer(r, kInitializeId, line, others);
      double t1 = now();
      bool refused = answered && isError(line);
      Ending e = finish(*c, r, kColdExitGraceSeconds);
      if (!answered) {
        problem("cold start", "no answer to initialize");
        return std::nullopt;
      }
      if (refused) problem("cold start", "initialize answered with an error");
      problems_.addCount("cold start", others, "messages other than the answer to initialize");
      checkEnding("cold start", e);
      ms.push_back((t1 - t0) * 1e3);
      cpu.push_back(cpuSeconds(e.usage));
    }
    f.coldMs = median(ms);
    return median(cpu);
  }

  struct Session {
    Child child;
    LineReader reader;
  };

  // Spawns, initializes and sends notifications/initialized.
  std::optional<Session> open(const std::string& phase) {
    std::optional<Child> c = spawn(server_.command);
    if (!c) {
      problem(phase, "cannot start the command");
      return std::nullopt;
    }
    Session s{*c, LineReader(c->out)};
    std::string_view line;
    long others = 0;
    const char* why = nullptr;
    if (!writeAll(s.child.in, kInitialize) || !awaitAnswer(s.reader, kInitializeId, line, others))
      why = "no answer to initialize";
    else if (isError(line))
      why = "initialize answered with an error";
    else if (!writeAll(s.child.in, kInitialized))
      why = "the server closed its input";
    if (why) {
      problem(phase, why);
      finish(s.child, s.reader, kColdExitGraceSeconds);
      return std::nullopt;
    }
    return s;
  }

  // State the writer and the reader thread share in the throughput phase.
  struct Flow {
    std::atomic<long> answered{0};
    std::atomic<long> want{LONG_MAX};  // answers the reader waits for
    std::atomic<long> need{0};         // the writer sleeps until `answered` reaches this; 0: awake
    std::atomic<bool> over{false};     // the reader has stopped
    std::mutex mu;
    std::condition_variable cv;

    void wake() {
      std::lock_guard<std::mutex> lock(mu);
      need.store(0);
      cv.notify_one();
    }

    // The writer stores `need` before it looks at `answered`, the reader stores
    // `answered` before it looks at `need`: one of them sees the other's store,
    // so no wake-up is lost. The timed wait is a second line of defence.
    void waitFor(long target) {
      std::unique_lock<std::mutex> lock(mu);
      while (answered.load() < target && !over.load()) {
        need.store(target);
        if (answered.load() >= target || over.load()) break;
        cv.wait_for(lock, std::chrono::milliseconds(5));
      }
      need.store(0);
    }
  };

  // What the reader thread counts; the writer reads it after joining.
  struct Tally {
    std::vector<unsigned char> seen;
    long got = 0, duplicates = 0, unknown = 0, others = 0, errors = 0, wrong = 0;
    double lastAnswerAt = 0;
    const char* stopped = nullptr;  // why the reader gave up, if it did
  };

  static void readAnswers(LineReader& r, Flow& flow, Tally& t, pid_t pid, bool checkTexts) {
    double quietSince = now();
    std::string_view line;
    while (t.got < flow.want.load()) {
      LineReader::Result got = r.next(line, 50);
      if (got == LineReader::Result::kQuiet) {
        if (now() - quietSince > kSilentSeconds) {
          t.stopped = "the server fell silent";
          break;
        }
        continue;
      }
      if (got != LineReader::Result::kLine) {
        t.stopped =
            got == LineReader::Result::kEnd ? "the server closed its output" : "reading failed";
        break;
      }
      quietSince = r.lastReadAt();
      if (notAnAnswer(line)) {
        ++t.others;
        continue;
      }
      long id = messageId(line);
      if (id < kFirstCallId || id - kFirstCallId >= static_cast<long>(t.seen.size())) {
        ++t.unknown;
        continue;
      }
      std::size_t k = static_cast<std::size_t>(id - kFirstCallId);
      if (t.seen[k]) {
        ++t.duplicates;
        continue;
      }
      t.seen[k] = 1;
      ++t.got;
      t.lastAnswerAt = r.lastReadAt();
      flow.answered.store(t.got);
      long need = flow.need.load();
      if (need != 0 && t.got >= need) flow.wake();
      if (checkTexts) {
        if (isError(line))
          ++t.errors;
        else if (!contains(line, kCalls[k % 3].expect))
          ++t.wrong;
      }
    }
    if (t.stopped) ::kill(-pid, SIGKILL);  // frees a writer blocked on a full pipe
    flow.over.store(true);
    flow.wake();
  }

  void throughput(Figures& f, std::optional<double> startCpu) {
    const std::string phase = "throughput";
    const long n = opt_.requests;
    std::optional<Session> session = open(phase);
    if (!session) return;
    Child& c = session->child;
    LineReader& reader = session->reader;

    // Every request, written out before the clock starts.
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 128);
    std::vector<std::size_t> offset;
    offset.reserve(static_cast<std::size_t>(n) + 1);
    for (long k = 0; k < n; ++k) {
      offset.push_back(text.size());
      appendRequest(text, kFirstCallId + k, kCalls[k % 3]);
    }
    offset.push_back(text.size());

    Flow flow;
    flow.want.store(n);
    Tally tally;
    tally.seen.assign(static_cast<std::size_t>(n), 0);
    // A small window waits on every answer; pausing there would only slow it.
    reader.pauseWhenCaughtUp(opt_.window == 0 || opt_.window >= 256);

    // Whole requests go out in chunks; a full window waits until half of it
    // has been answered, so that the writer is not woken for every answer.
    const long chunk = opt_.window > 0 && opt_.window < 512 ? (opt_.window + 1) / 2 : 256;
    const double t0 = now();
    tally.lastAnswerAt = t0;
    std::thread rx(readAnswers, std::ref(reader), std::ref(flow), std::ref(tally), c.pid,
                   server_.checkTexts);
    long sent = 0;
    while (sent < n) {
      long upto = std::min(sent + chunk, n);
      if (opt_.window > 0 && upto - flow.answered.load() > opt_.window)
        flow.waitFor(std::min(sent, upto - opt_.window / 2));
      if (flow.over.load()) break;
      std::size_t from = offset[static_cast<std::size_t>(sent)],
                  to = offset[static_cast<std::size_t>(upto)];
      if (!bench::writeAll(c.in, text.data() + from, to - from)) break;
      sent = upto;
    }
    flow.want.store(sent);
    rx.join();

    std::optional<double> rss = peakRssMiB(c.pid);
    Ending e = finish(c, reader, kExitGraceSeconds);
    if (!rss) rss = static_cast<double>(e.usage.ru_maxrss) / 1024.0;  // Linux reports KiB

    if (tally.stopped) problem(phase, tally.stopped);
    problems_.addCount("throughput", n - tally.got, "requests without an answer");
    problems_.addCount("throughput", tally.duplicates, "answers to a request already answered");
    problems_.addCount("throughput", tally.unknown, "answers with an id that was never sent");
    problems_.addCount("throughput", tally.others, "messages that were not answers");
    problems_.addCount("throughput", tally.errors, "error answers");
    problems_.addCount("throughput", tally.wrong, "answers without the expected text");
    checkEnding(phase, e);
    if (tally.got != n || tally.stopped) return;

    double seconds = tally.lastAnswerAt - t0;
    if (seconds > 0) f.rps = static_cast<double>(tally.got) / seconds;
    double cpu = cpuSeconds(e.usage) - startCpu.value_or(0);
    f.cpuUsPerCall = std::max(cpu, 0.0) * 1e6 / static_cast<double>(tally.got);
    f.rssMiB = rss;
  }

  void latency(Figures& f) {
    const std::string phase = "latency";
    std::optional<Session> session = open(phase);
    if (!session) return;
    Child& c = session->child;
    LineReader& reader = session->reader;
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(opt_.latency));
    long others = 0, errors = 0, wrong = 0;
    const long total = kWarmupCalls + opt_.latency;
    std::string request;
    long k = 0;
    for (; k < total; ++k) {
      long id = kFirstCallId + k;
      request.clear();
      appendRequest(request, id, kCalls[kEcho]);
      std::string_view line;
      double t0 = now();
      if (!writeAll(c.in, request) || !awaitAnswer(reader, id, line, others)) {
        problem(phase, "no answer to an echo call");
        break;
      }
      double t1 = now();
      if (server_.checkTexts) {
        if (isError(line))
          ++errors;
        else if (!contains(line, kCalls[kEcho].expect))
          ++wrong;
      }
      if (k >= kWarmupCalls) us.push_back((t1 - t0) * 1e6);
    }
    Ending e = finish(c, reader, kExitGraceSeconds);
    problems_.addCount("latency", others, "messages other than the awaited answer");
    problems_.addCount("latency", errors, "error answers");
    problems_.addCount("latency", wrong, "answers without the expected text");
    checkEnding(phase, e);
    if (k < total) return;
    std::sort(us.begin(), us.end());
    f.p50Us = quantile(us, 0.50);
    f.p99Us = quantile(us, 0.99);
  }

  const Options& opt_;
  const Server& server_;
  Problems& problems_;
};

// ---- the table ----------------------------------------------------------------------

struct Column {
  const char* title;
  std::optional<double> Figures::*field;
  int decimals;
};

constexpr Column kColumns[] = {
    {"cold start ms", &Figures::coldMs, 1},
    {"throughput req/s", &Figures::rps, 0},
    {"p50 µs", &Figures::p50Us, 1},
    {"p99 µs", &Figures::p99Us, 1},
    {"CPU µs/req", &Figures::cpuUsPerCall, 2},
    {"peak RSS MiB", &Figures::rssMiB, 1},
};

Figures medians(const std::vector<Figures>& rounds) {
  Figures m;
  for (const Column& col : kColumns) {
    std::vector<double> v;
    for (const Figures& f : rounds)
      if (f.*col.field) v.push_back(*(f.*col.field));
    m.*col.field = median(v);
  }
  return m;
}

std::string cell(const std::optional<double>& v, int decimals) {
  return v ? grouped(*v, decimals) : "—";
}

// ---- command line -----------------------------------------------------------------

[[noreturn]] void usage(int status) {
  Options d;
  std::fprintf(status ? stderr : stdout,
               "usage: stdio_bench [options] [command [args...]]\n"
               "Measures the command (default build/tarvelo) beside floor, the program built\n"
               "beside this one, and prints a markdown table of medians over rounds.\n"
               "  --requests N  pipelined tools/call requests per throughput run (default %ld)\n"
               "  --window N    most requests unanswered at a time, 0 for no limit (default %ld)\n"
               "  --latency N   timed sequential echo calls, after %ld untimed (default %ld)\n"
               "  --cold N      cold starts per round (default %ld)\n"
               "  --reps N      rounds (default %ld)\n",
               d.requests, d.window, kWarmupCalls, d.latency, d.cold, d.reps);
  std::exit(status);
}

bool parseCount(const char* text, long least, long& out) {
  std::string_view s(text);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= least;
}

// floor sits beside this program.
std::string floorPath(const char* argv0) {
  std::string self;
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0)
    self.assign(buf, static_cast<std::size_t>(n));
  else
    self = argv0;
  std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? "./floor" : self.substr(0, slash + 1) + "floor";
}

std::string baseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--help" || a == "-h") usage(0);
    if (a.substr(0, 1) != "-") break;
    struct {
      std::string_view name;
      long* value;
      long least;
    } const settings[] = {
        {"--requests", &opt.requests, 1}, {"--window", &opt.window, 0},
        {"--latency", &opt.latency, 1},   {"--cold", &opt.cold, 1},
        {"--reps", &opt.reps, 1},
    };
    bool known = false;
    for (const auto& s : settings)
      if (a == s.name) {
        if (i + 1 >= argc || !parseCount(argv[i + 1], s.least, *s.value)) {
          std::fprintf(stderr, "stdio_bench: %s needs a whole number of at least %ld\n", argv[i],
                       s.least);
          usage(2);
        }
        ++i;
        known = true;
      }
    if (!known) {
      std::fprintf(stderr, "stdio_bench: unknown option %s\n", argv[i]);
      usage(2);
    }
  }

  Server tested{"", {}, true};
  for (; i < argc; ++i) tested.command.emplace_back(argv[i]);
  if (tested.command.empty()) tested.command.emplace_back("build/tarvelo");
  tested.name = baseName(tested.command[0]);
  Server floor{"floor", {floorPath(argv[0])}, false};
  for (const Server* s : {&tested, &floor})
    if (::access(s->command[0].c_str(), X_OK) != 0 &&
        s->command[0].find('/') != std::string::npos) {
      std::fprintf(stderr, "stdio_bench: %s is not an executable\n", s->command[0].c_str());
      return 2;
    }

  // Keep descriptors 0 to 2 taken, so that no pipe lands on them.
  for (int fd = ::open("/dev/null", O_RDWR); fd >= 0; fd = ::open("/dev/null", O_RDWR))
    if (fd > 2) {
      ::close(fd);
      break;
    }
  ::signal(SIGPIPE, SIG_IGN);

  const Server* servers[2] = {&tested, &floor};
  std::vector<Figures> rounds[2];
  Problems problems[2];
  for (long round = 0; round < opt.reps; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      int which = (turn + static_cast<int>(round % 2)) % 2;
      std::fprintf(stderr, "stdio_bench: round %ld of %ld: %s\n", round + 1, opt.reps,
                   servers[which]->name.c_str());
      rounds[which].push_back(Bench(opt, *servers[which], problems[which]).run());
    }
  }

  std::printf(
      "Rounds: %ld, each with %s cold starts, %s pipelined tools/call requests (%s), "
      "%s sequential echo calls; medians over the rounds.\n\n",
      opt.reps, grouped(static_cast<double>(opt.cold), 0).c_str(),
      grouped(static_cast<double>(opt.requests), 0).c_str(),
      opt.window
          ? ("at most " + grouped(static_cast<double>(opt.window), 0) + " unanswered").c_str()
          : "no limit on unanswered ones",
      grouped(static_cast<double>(opt.latency), 0).c_str());
  std::printf("| Server |");
  for (const Column& col : kColumns) std::printf(" %s |", col.title);
  std::printf("\n|---|");
  for (std::size_t k = 0; k < std::size(kColumns); ++k) std::printf("---:|");
  std::printf("\n");
  Figures m[2];
  for (int s = 0; s < 2; ++s) {
    m[s] = medians(rounds[s]);
    std::printf("| %s |", servers[s]->name.c_str());
    for (const Column& col : kColumns)
      std::printf(" %s |", cell(m[s].*col.field, col.decimals).c_str());
    std::printf("\n");
  }

  std::printf("\n%s / floor:", tested.name.c_str());
  const char* sep = " ";
  for (const Column& col : kColumns) {
    const std::optional<double>&a = m[0].*col.field, &b = m[1].*col.field;
    std::string ratio = a && b && *b > 0 ? grouped(*a / *b, 2) + "×" : "—";
    std::printf("%s%s %s", sep, col.title, ratio.c_str());
    sep = ", ";
  }
  std::printf("\n");

  bool failed = false;
  for (int s = 0; s < 2; ++s)
    for (const Column& col : kColumns)
      if (!(m[s].*col.field)) failed = true;
  std::printf("\n");
  if (problems[0].list().empty() && problems[1].list().empty()) std::printf("checks: all passed\n");
  for (int s = 0; s < 2; ++s)
    for (const auto& [what, count] : problems[s].list()) {
      failed = true;
      std::string times = count > 1 ? " (" + std::to_string(count) + " times)" : "";
      std::printf("check failed: %s, %s%s\n", servers[s]->name.c_str(), what.c_str(),
                  times.c_str());
    }
  return failed ? 1 : 0;
}
