// The real process under the conditions a parent or the system may impose:
// a non-blocking or size-limited output, a closed input, blocked stop
// signals, scarce threads, memory and descriptors, stop requests at awkward
// moments. Each ends cleanly: every answer that leaves is a whole line, and
// the process ends with status 0 or with "panic: <reason>" and status 2.
#include <glob.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cmd/tarvelo/server_process.h"
#include "jsontext/document.h"
#include "protocol/clock.h"

namespace tarvelo::testing {
namespace {

std::string echoCall(int id, const std::string& text) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"echo","arguments":{"text":")" + text +
         "\"}}}\n";
}
const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                          "\n";
const std::string kPong = R"({"jsonrpc":"2.0","id":1,"result":{}})";

// Every line of `out` is a whole answer of an echo call, and `out` ends with
// a line feed (or is empty).
void expectWholeEchoAnswers(const std::string& out, const std::string& text) {
  EXPECT_TRUE(out.empty() || out.back() == '\n')
      << "unterminated: ..." << out.substr(out.size() - 40);
  for (const std::string& line : lines(out)) {
    ASSERT_EQ(answerText(line), "echo: " + text) << line.substr(0, 80);
  }
}

// Writes `input` on a thread of its own and closes the server's input after it.
class Feeder {
 public:
  Feeder(ServerProcess& server, std::string input)
      : thread_([&server, input = std::move(input)] {
          server.write(input);
          server.closeInput();
        }) {}
  ~Feeder() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

TEST(ProcessFaults, NonBlockingOutputIsWaitedFor) {
  ServerProcess server(Launch{.outputNonBlocking = true});
  const std::string text(200, 'n');
  std::string input;
  for (int id = 0; id < 3000; ++id) input += echoCall(id, text);
  Feeder feeder(server, input);
  // Not reading for a while fills the pipe, so the server meets EAGAIN.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Exit exit = server.wait();
  EXPECT_EQ(exit.status, 0) << exit;
  EXPECT_EQ(server.stderrText(), "");
  EXPECT_EQ(lines(server.stdoutRest()).size(), 3000u);
  expectWholeEchoAnswers(server.stdoutRest(), text);
}

TEST(ProcessFaults, ClosedInputIsAReadFailure) {
  ServerProcess server(Launch{.inputClosed = true});
  const Exit exit = server.wait(std::chrono::seconds(10));
  EXPECT_EQ(exit.status, 2) << exit;
  const std::vector<std::string> err = lines(server.stderrText());
  ASSERT_EQ(err.size(), 2u) << server.stderrText();
  EXPECT_EQ(logEntry(err[0]).message, "Error reading input: read stdin: Bad file descriptor");
  EXPECT_EQ(err[1], "panic: read stdin: Bad file descriptor");
}

TEST(ProcessFaults, StopAfterTheEndOfInputWhileCallsAreAnsweredPanics) {
  ServerProcess server;
  // Long calls whose answers fill the pipe, which this test does not read yet.
  const std::string text(100000, 'a');
  std::string input;
  for (int id = 0; id < 40; ++id) input += echoCall(id, text);
  Feeder feeder(server, input);
  feeder.join();  // all of it read: the input has ended
  ::kill(server.pid(), SIGTERM);
  const Exit exit = server.wait();
  EXPECT_EQ(exit.status, 2) << exit;
  EXPECT_EQ(server.stderrText(), "panic: context canceled\n");
  EXPECT_LT(lines(server.stdoutRest()).size(), 40u);
  expectWholeEchoAnswers(server.stdoutRest(), text);
}

TEST(ProcessFaults, StopWhileAnAnswerIsWrittenLeavesNoFragment) {
  ServerProcess server;
  std::string expression = "1";
  for (int k = 0; k < 1500000; ++k) expression += "+1";  // a 3 MB answer
  ASSERT_TRUE(server.write(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"calculate","arguments":{"expression":")" +
      expression + "\"}}}\n"));
  // The answer is computed within this time and then waits for the pipe.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(server.pid(), SIGINT);
  const Exit exit = server.wait();
  EXPECT_EQ(exit.status, 2) << exit;
  EXPECT_EQ(server.stderrText(), "panic: context canceled\n");
  const std::string& out = server.stdoutRest();
  EXPECT_TRUE(out.empty() || (out.back() == '\n' && lines(out).size() == 1u))
      << out.size() << " bytes, ending "
      << out.substr(out.size() - std::min<std::size_t>(out.size(), 20));
}

// A signal while a 3 MB answer is on its way to a client that reads it. The
// stop signals (an interrupt, a termination, a closed terminal) let the line
// under way finish, then end with "panic: context canceled" and status 2;
// other signals whose default is to end the process keep that default.
TEST(ProcessFaults, StopSignalsFinishTheLineUnderWay) {
  const std::string text(3000000, 'h');
  const struct {
    int signal;
    const char* name;
    bool stops;
  } cases[] = {
      {SIGINT, "SIGINT", true},
      {SIGTERM, "SIGTERM", true},
      {SIGHUP, "SIGHUP", true},
      {SIGUSR1, "SIGUSR1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerProcess server;
    ASSERT_TRUE(server.write(echoCall(1, text)));
    // The signal comes once the answer has begun to arrive.
    std::optional<std::string> line;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!line && server.stdoutRest().empty() && std::chrono::steady_clock::now() < giveUp) {
      line = server.readLine(std::chrono::milliseconds(10));
    }
    ::kill(server.pid(), c.signal);
    if (!line) line = server.readLine();
    const Exit exit = server.wait();
    if (c.stops) {
      EXPECT_TRUE(line.has_value()) << server.stdoutRest().size() << " bytes without a line feed";
      EXPECT_TRUE(line && answerText(*line) == "echo: " + text)
          << "an answer of " << (line ? line->size() : 0) << " bytes";
      EXPECT_EQ(exit.status, 2) << exit;
      EXPECT_EQ(server.stderrText(), "panic: context canceled\n");
    } else {
      EXPECT_EQ(exit.signal, c.signal);
      EXPECT_EQ(server.stderrText(), "");
    }
  }
}

TEST(ProcessFaults, BlockedStopSignalsStillStop) {
  ServerProcess server(Launch{.stopSignalsBlocked = true});
  ASSERT_TRUE(server.write(kPing));
  ASSERT_EQ(server.readLine(), kPong);
  ::kill(server.pid(), SIGTERM);
  const Exit exit = server.wait(std::chrono::seconds(10));
  EXPECT_EQ(exit.status, 2) << exit;
  EXPECT_EQ(server.stderrText(), "panic: context canceled\n");
}

// The last minute's average of runnable processes, from /proc/loadavg; a
// failure where it cannot be read.
double loadAverage() {
  std::ifstream file("/proc/loadavg");
  double load = -1;
  file >> load;
  EXPECT_GE(load, 0) << "/proc/loadavg cannot be read";
  return load;
}

// The longest of a few starts of the least program linked as the server is:
// from the spawn's return to its first instruction, on this machine now.
std::chrono::microseconds slowestStart() {
  std::chrono::microseconds slowest{0};
  for (int k = 0; k < 20; ++k) {
    ServerProcess probe(Launch{.program = TARVELO_START_PROBE});
    const auto spawned = std::chrono::steady_clock::now();
    EXPECT_EQ(probe.readLine(), "") << "the start probe wrote nothing";
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - spawned));
  }
  return slowest;
}

// A stop request sent just after the start, before the server has had time
// to do anything, is held until its handling is in place and then honoured:
// never met by the default action, which ends the process without its panic
// line, nor, for a namespace's first process, dropped, which would leave it
// serving. A signal that comes before the program's first instruction meets
// the default action in any program, and on a slow or loaded machine the
// start can take longer than the delays: a failure then says so (with the
// machine's own time to start a program) instead of failing.
class StopRightAfterTheStart : public ::testing::TestWithParam<bool> {};

TEST_P(StopRightAfterTheStart, IsHonoured) {
#if defined(TARVELO_SANITIZED)
  GTEST_SKIP() << "a sanitizer's runtime starts before the program does, for longer than the delays";
#elif defined(TARVELO_LAUNCHED)
  GTEST_SKIP() << "the launcher (Wine, qemu-user) starts before the server does";
#endif
  constexpr int kTrials = 100;
  const double processors = std::thread::hardware_concurrency();
  const std::chrono::microseconds start = slowestStart();
  std::string excused;
  for (const auto delay : {std::chrono::microseconds(1000), std::chrono::microseconds(5000)}) {
    int honoured = 0;
    std::string failure;
    double load = loadAverage();
    for (int k = 0; k < kTrials; ++k) {
      ServerProcess server(Launch{.namespaceInit = GetParam()});
      if (!server.unavailable().empty()) GTEST_SKIP() << server.unavailable();
      std::this_thread::sleep_for(delay);
      ::kill(server.pid(), SIGTERM);
      const Exit exit = server.wait(std::chrono::seconds(5));
      if (exit.status == 2 && server.stderrText() == "panic: context canceled\n") {
        ++honoured;
      } else if (failure.empty()) {
        std::ostringstream what;
        what << exit << ", standard error \"" << server.stderrText() << '"';
        failure = what.str();
        if (exit.signal == SIGKILL) break;  // dropped: each such trial takes the whole wait
      }
    }
    load = std::max(load, loadAverage());
    if (honoured < kTrials && (load >= processors || delay < 4 * start)) {
      std::ostringstream why;
      why << honoured << " of " << kTrials << " honoured " << delay.count()
          << " us after the start, under a load of " << load << " on " << processors
          << " processors, where the least program took up to " << start.count()
          << " us to start; first failure: " << failure << "\n";
      excused += why.str();
      continue;
    }
    EXPECT_EQ(honoured, kTrials) << "SIGTERM " << delay.count() << " us after the start, load "
                                 << load << "; first failure: " << failure;
  }
  if (!excused.empty()) GTEST_SKIP() << excused;
}

INSTANTIATE_TEST_SUITE_P(ProcessFaults, StopRightAfterTheStart, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "AsANamespacesFirstProcess"
                                                         : "AsAChild");
                         });

TEST(ProcessFaults, FileSizeLimitIsAWriteFailure) {
  char path[] = "/tmp/tarvelo-fsize-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ServerProcess server(Launch{.outputFile = path, .limits = {{RLIMIT_FSIZE, 100}}});
  std::string input;
  for (int k = 0; k < 10; ++k) input += kPing;
  Feeder feeder(server, input);
  const Exit exit = server.wait();
  ::unlink(path);
  EXPECT_EQ(exit.signal, 0);
  EXPECT_EQ(exit.status, 2) << exit;
  const std::vector<std::string> err = lines(server.stderrText());
  ASSERT_EQ(err.size(), 2u) << server.stderrText();
  EXPECT_EQ(logEntry(err[0]).message,
            "Error handling message: failed to write response: write stdout: File too large");
  EXPECT_EQ(err[1], "panic: failed to write response: write stdout: File too large");
}

TEST(ProcessFaults, ZoneIsLoadedBeforeDescriptorsRunShort) {
#ifdef TARVELO_SANITIZED
  GTEST_SKIP() << "a sanitized build needs more descriptors to start";
#endif
  ServerProcess server(Launch{.tz = "Asia/Shanghai", .limits = {{RLIMIT_NOFILE, 7}}});
  const auto hour = [] {  // "YYYY-MM-DD HH" in UTC+8 now
    return protocol::civilText(protocol::civilTime(std::time(nullptr) + 8 * 3600)).substr(0, 13);
  };
  const std::string before = hour();
  ASSERT_TRUE(
      server.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_time"}})"
                   "\n"));
  const std::optional<std::string> line = server.readLine();
  const std::string after = hour();
  ASSERT_TRUE(line.has_value());
  const std::string text = answerText(*line);
  EXPECT_TRUE(text.rfind("当前时间：" + before, 0) == 0 || text.rfind("当前时间：" + after, 0) == 0)
      << text << " (expected " << before << ")";
  server.closeInput();
  EXPECT_EQ(server.wait().status, 0);
}

// The server answers get_time as for a zone that does not exist, in UTC, and
// ends cleanly at the end of its input.
void expectAnsweredInUtc(const std::string& tz) {
  SCOPED_TRACE("TZ=" + tz);
  const std::string getTime =
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_time"}})"
      "\n";
  const auto utcHour = [] {  // "YYYY-MM-DD HH" in UTC now
    return protocol::civilText(protocol::civilTime(std::time(nullptr))).substr(0, 13);
  };
  ServerProcess server(tz);
  const std::string before = utcHour();
  ASSERT_TRUE(server.write(kPing + getTime));
  const std::optional<std::string> pong = server.readLine(std::chrono::seconds(5));
  const std::optional<std::string> time = server.readLine(std::chrono::seconds(5));
  const std::string after = utcHour();
  server.closeInput();
  const Exit exit = server.wait(std::chrono::seconds(10));
  EXPECT_EQ(pong, kPong);
  EXPECT_TRUE(time.has_value());
  const std::string text = time ? answerText(*time) : "";
  EXPECT_TRUE(text.rfind("当前时间：" + before, 0) == 0 || text.rfind("当前时间：" + after, 0) == 0)
      << text << " (expected " << before << ")";
  EXPECT_EQ(exit.status, 0) << exit;
  EXPECT_EQ(server.stderrText(), "");
}

// A zone source that is not a regular file is never read: no wait for a
// writer that never comes, no byte of the client's input taken.
TEST(ProcessFaults, ZoneSourceThatIsNotARegularFileIsNotRead) {
  char dir[] = "/tmp/tarvelo-zone-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string unreadable = std::string(dir) + "/unreadable";
  std::ofstream(unreadable) << "not a zone";
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  for (const std::string& tz : {std::string("/dev/stdin"), std::string(":/dev/stdin"), fifo,
                                std::string(dir), unreadable}) {
    expectAnsweredInUtc(tz);
  }
  ::unlink(unreadable.c_str());
  ::unlink(fifo.c_str());
  ::rmdir(dir);
}

// A regular file of a size no zone has is not read either: an empty one (as
// pseudo-files that never end report), or a real zone grown to a gigabyte,
// whose rest the C library would read whole as the zone's last rule.
TEST(ProcessFaults, ZoneFileOfImplausibleSizeIsNotRead) {
  std::ifstream real("/usr/share/zoneinfo/Asia/Shanghai", std::ios::binary);
  if (!real) GTEST_SKIP() << "no zone files in /usr/share/zoneinfo";
  std::stringstream zone;
  zone << real.rdbuf();
  char dir[] = "/tmp/tarvelo-zone-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string empty = std::string(dir) + "/empty";
  std::ofstream(empty).close();
  const std::string huge = std::string(dir) + "/huge";
  std::ofstream(huge, std::ios::binary) << zone.str();
  ASSERT_EQ(::truncate(huge.c_str(), off_t{1} << 30), 0);  // sparse: takes no disk
  for (const std::string& tz : {empty, huge}) expectAnsweredInUtc(tz);
  ::unlink(empty.c_str());
  ::unlink(huge.c_str());
  ::rmdir(dir);
}

// The server at fixed far instants: libfaketime (scripts/install-deps --test)
// stands in for the C library's clock in a dynamically linked copy of this
// build's server. Every date of the years the platform's clock shows is
// answered exactly, and the log's stamps say the same date.
TEST(ProcessFaults, FarDatesAreAnsweredAndStampedExactly) {
#if defined(TARVELO_SANITIZED)
  GTEST_SKIP() << "libfaketime cannot be loaded before the sanitizer's runtime";
#elif !defined(TARVELO_DYNAMIC_BINARY)
  GTEST_SKIP() << "the server under test is not this build's (tarvelo.exe under Wine, say)";
#else
  const auto runAtFakeTime = [](const std::string& library, const std::string& instant,
                                const std::string& redirections) {
    const std::string command = "env -i TZ=UTC LD_PRELOAD=" + library + " FAKETIME='" + instant +
                                "' " + TARVELO_DYNAMIC_BINARY + " " + redirections;
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    ::pclose(pipe);
    return out;
  };
  glob_t found{};
  const bool have = ::glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0;
  const std::string library = have ? found.gl_pathv[0] : "";
  ::globfree(&found);
  if (!have) GTEST_SKIP() << "libfaketime is not installed (scripts/install-deps --test)";

  char input[] = "/tmp/tarvelo-far-XXXXXX";
  const int fd = ::mkstemp(input);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(input)
      << R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_time"}})"
         "\n"
      << R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"weather_query","arguments":{"city":"北京"}}})"
         "\n";
  const struct {
    const char* instant;
    const char* weekday;
    const char* weather;
  } cases[] = {
      {"1677-09-21 00:00:01", "二", "多云，气温 4℃"},
      {"1900-01-01 00:00:03", "一", "阴，气温 6℃"},
      {"2262-04-12 00:00:07", "六", "小雨，气温 25℃"},
      {"9999-12-31 23:59:59", "五", "晴转多云，气温 32℃"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instant);
    const std::vector<std::string> answers =
        lines(runAtFakeTime(library, c.instant, std::string("<") + input + " 2>&1"));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answerText(answers[0]),
              std::string("当前时间：") + c.instant + "（星期" + c.weekday + "）");
    EXPECT_EQ(answerText(answers[1]),
              std::string("【北京】今天 ") + c.weather + "，空气质量：良（模拟数据）");
    // A directory as input cannot be read: logged, stamped with the same instant.
    std::string stamp = c.instant;
    stamp[4] = stamp[7] = '/';
    const std::string log = runAtFakeTime(library, c.instant, "</ 2>&1");
    EXPECT_EQ(logEntry(log).stamp, stamp) << log;
  }
  ::unlink(input);
#endif
}

// --- An end that takes long ---

// However long the process takes to finish exiting after it served, the
// parent sees the status it ended with. Under Wine the Linux side of a
// program's exit comes after its Windows side, and the Wine server kills
// (SIGKILL) a process still exiting half a second after that.
TEST(ProcessFaults, ASlowExitKeepsItsStatus) {
#ifndef TARVELO_SLOW_EXIT
  GTEST_SKIP() << "only a server run through a launcher (Wine) takes a preloaded library";
#else
  for (const bool panics : {false, true}) {
    SCOPED_TRACE(panics ? "after a failure" : "at the end of input");
    ServerProcess server(
        Launch{.environment = {"LD_PRELOAD=" TARVELO_SLOW_EXIT, "TARVELO_SLOW_EXIT_MS=800"}});
    ASSERT_TRUE(server.write(kPing));
    ASSERT_EQ(server.readLine(std::chrono::seconds(60)), kPong);
    if (panics) {
      server.closeOutput();  // the next answer fails
      ASSERT_TRUE(server.write(kPing));
    }
    server.closeInput();
    const Exit exit = server.wait();
    EXPECT_EQ(exit.signal, 0) << exit;
    EXPECT_EQ(exit.status, panics ? 2 : 0) << exit;
  }
#endif
}

// --- A standard error nobody reads ---

// A full standard error that is never drained holds up neither a stop
// request nor the end: the panic line is dropped where it does not fit.
TEST(ProcessFaults, StopWithAFullErrorPipeEnds) {
  ServerProcess server(Launch{.error = ErrorPipe::kFull});
  ASSERT_TRUE(server.write(kPing));
  ASSERT_EQ(server.readLine(), kPong);
  ::kill(server.pid(), SIGTERM);
  const Exit exit = server.wait(std::chrono::seconds(10));
  EXPECT_EQ(exit.signal, 0) << "still running 10 s after SIGTERM";
  EXPECT_EQ(exit.status, 2) << exit;
}

// Every answer lost on a full disk is logged to a standard error that fills
// up and is never read: the loop goes on reading and ends at the end of input.
TEST(ProcessFaults, UnreadErrorPipeDoesNotStopTheReading) {
#if !defined(__linux__)
  GTEST_SKIP() << "a disk that is always full is Linux's /dev/full";
#endif
  ServerProcess server(Launch{.outputFile = "/dev/full", .error = ErrorPipe::kUnread});
  std::string input;
  for (int id = 0; id < 5000; ++id) input += echoCall(id, "lost");
  Feeder feeder(server, input);
  const Exit exit = server.wait(std::chrono::seconds(20));
  EXPECT_EQ(exit.signal, 0) << "still running 20 s after the input was sent";
  EXPECT_EQ(exit.status, 0) << exit;
}

// --- An output cut inside a line ---

// A write that fails inside an answer leaves the output inside a line. The
// next answer that leaves starts a line of its own, so the client loses only
// the answers the log names.
TEST(ProcessFaults, AnswerAfterACutLineStartsANewLine) {
#if !defined(__linux__)
  GTEST_SKIP() << "raising a running process's file-size limit takes Linux's prlimit";
#else
  char path[] = "/tmp/tarvelo-cut-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Answers of about 400 bytes: two fit the limit, the third is cut by it.
  const std::string text(330, 'c');
  ServerProcess server(Launch{.outputFile = path, .limits = {{RLIMIT_FSIZE, 1000}}});
  std::string first;
  for (int id = 1; id <= 5; ++id) first += echoCall(id, text);
  ASSERT_TRUE(server.write(first));
  const bool logged = server.awaitErrorLines(3);
  // The disk has room again.
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(::prlimit(server.pid(), RLIMIT_FSIZE, &unlimited, nullptr), 0);
  ASSERT_TRUE(server.write(echoCall(6, text) + echoCall(7, text)));
  server.closeInput();
  const Exit exit = server.wait();
  std::ifstream file(path);
  std::stringstream written;
  written << file.rdbuf();
  ::unlink(path);
  EXPECT_TRUE(logged);
  EXPECT_EQ(exit.status, 0) << exit;
  std::vector<int> whole;
  for (const std::string& line : lines(written.str())) {
    jsontext::Document doc;
    double id = 0;
    if (doc.parse(line) && doc.root().member("id").toDouble(&id) &&
        answerText(line) == "echo: " + text) {
      whole.push_back(static_cast<int>(id));
    }
  }
  EXPECT_EQ(whole, (std::vector<int>{1, 2, 6, 7})) << written.str();
  const std::vector<std::string> err = lines(server.stderrText());
  ASSERT_EQ(err.size(), 3u) << server.stderrText();
  for (const std::string& entry : err) {
    EXPECT_EQ(logEntry(entry).message, "Error writing tool response: write stdout: File too large");
  }
#endif
}

// --- Stop signals the parent left ignored ---

// An interrupt or a hang-up that the parent ignores (nohup, a shell's
// background job) stays ignored; a termination request always stops.
TEST(ProcessFaults, IgnoredStopSignalsStayIgnored) {
  const struct {
    int signal;
    const char* name;
    bool stops;
  } cases[] = {
      {SIGHUP, "SIGHUP", false},
      {SIGINT, "SIGINT", false},
      {SIGTERM, "SIGTERM", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerProcess server(Launch{.ignoredSignals = {c.signal}});
    ASSERT_TRUE(server.write(kPing));
    ASSERT_EQ(server.readLine(), kPong);
    ::kill(server.pid(), c.signal);
    if (c.stops) {
      const Exit exit = server.wait(std::chrono::seconds(10));
      EXPECT_EQ(exit.status, 2) << exit;
      EXPECT_EQ(server.stderrText(), "panic: context canceled\n");
      continue;
    }
    // Still serving: the next request is answered, the end of input ends it.
    ASSERT_TRUE(server.write(kPing));
    EXPECT_EQ(server.readLine(std::chrono::seconds(10)), kPong);
    server.closeInput();
    const Exit exit = server.wait(std::chrono::seconds(10));
    EXPECT_EQ(exit.signal, 0);
    EXPECT_EQ(exit.status, 0) << exit;
    EXPECT_EQ(server.stderrText(), "");
  }
}

// --- Exhausted resources ---

struct Scarcity {
  const char* name;
  std::vector<std::pair<int, rlim_t>> limits;
  bool needsPlainBuild;  // a sanitized build needs more memory and descriptors than allowed
  std::string (*input)();
  std::string out;
  std::string err;
  int status;
};
void PrintTo(const Scarcity& s, std::ostream* os) { *os << s.name; }

// A sum long enough for its call to go to a thread: "0+1+1+...+1".
std::string longSum() {
  std::string expression = "0";
  for (int k = 0; k < 3000; ++k) expression += "+1";
  return expression;
}

const Scarcity kScarcities[] = {
    // A thread stack as large as this address space cannot be had, so the
    // long call that would go to a thread is answered by the loop, in order.
    {"Threads",
     {{RLIMIT_STACK, rlim_t{512} << 20}, {RLIMIT_AS, rlim_t{256} << 20}},
     true,
     [] {
       return R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"calculate","arguments":{"expression":")" +
              longSum() + "\"}}}\n" + kPing;
     },
     R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":")" + longSum() +
         " = 3000\"}]}}\n" + kPong + "\n",
     "",
     0},
    // The answer computed before memory runs out still leaves.
    {"Memory",
     {{RLIMIT_AS, rlim_t{64} << 20}},
     true,
     [] { return kPing + std::string(100 << 20, ' ') + "\n"; },
     kPong + "\n",
     "panic: out of memory\n",
     2},
    {"Descriptors",
     {{RLIMIT_NOFILE, 3}},
     true,
     [] { return kPing; },
     "",
     "panic: stop pipe: Too many open files\n",
     2},
};

class Scarce : public ::testing::TestWithParam<Scarcity> {};

TEST_P(Scarce, EndsCleanly) {
  const Scarcity& s = GetParam();
#ifdef TARVELO_SANITIZED
  if (s.needsPlainBuild) GTEST_SKIP() << "a sanitized build needs more than these limits allow";
#endif
#if defined(__APPLE__)
  for (const auto& limit : s.limits) {
    if (limit.first == RLIMIT_AS) GTEST_SKIP() << "macOS does not enforce an address-space limit";
  }
#endif
  ServerProcess server(Launch{.limits = s.limits});
  Feeder feeder(server, s.input());
  const Exit exit = server.wait();
  EXPECT_EQ(exit.signal, 0);
  EXPECT_EQ(exit.status, s.status) << exit;
  EXPECT_EQ(server.stdoutRest(), s.out);
  EXPECT_EQ(server.stderrText(), s.err);
}

INSTANTIATE_TEST_SUITE_P(ProcessFaults, Scarce, ::testing::ValuesIn(kScarcities),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelo::testing
