// The real process's memory around one large line, read from the kernel's
// account of the child (/proc/<pid>/status): what it grows to while it
// answers, and what it still holds once the answer has left. The bounds are
// generous, far from the figures of bench/serving-memory, and far below what
// a server that keeps or doubles its parse memory holds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "cmd/tarvelo/server_process.h"

namespace tarvelo::testing {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// A field of /proc/<pid>/status ("VmRSS", "VmHWM", "VmPeak") in bytes. A
// reading that cannot be made fails the test that needs it (and gives 0).
std::size_t statusBytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string name;
  std::size_t kib = 0;
  while (status >> name) {
    if (name == field + ":") {
      if (status >> kib) return kib * 1024;
      break;
    }
    status.ignore(1 << 20, '\n');
  }
  ADD_FAILURE() << "no " << field << " in /proc/" << pid << "/status";
  return 0;
}

// Why these tests cannot measure the server here, or null.
const char* unmeasured() {
#if !defined(__linux__)
  return "the server's memory is read from /proc/<pid>/status, which only Linux has";
#elif defined(TARVELO_SANITIZED)
  return "a sanitized build's memory is the sanitizer's";
#else
  return nullptr;
#endif
}

// `count` elements "[]", comma-separated: a parse node for every three bytes.
std::string arrays(std::size_t count) {
  std::string text;
  text.reserve(count * 3);
  for (std::size_t k = 0; k < count; ++k) text += k == 0 ? "[]" : ",[]";
  return text;
}

// About `bytes` of text that decodes to a string of its own (every "\n" is an
// escape), so the reader cannot point into the line.
std::string escapedString(std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  while (text.size() + 3 <= bytes) text += "a\\n";
  return text;
}

// A message is made by its test, not when the cases are listed: the lines
// are tens of megabytes, and every process of the suite lists every case.
struct Message {
  const char* name;
  std::string (*line)();  // without its line feed
};
void PrintTo(const Message& m, std::ostream* os) { *os << m.name; }

const std::string kPing = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
const std::string kPong = R"({"jsonrpc":"2.0","id":2,"result":{}})";

class MemoryGivenBack : public ::testing::TestWithParam<Message> {};

TEST_P(MemoryGivenBack, OnceTheAnswerHasLeft) {
  if (const char* why = unmeasured()) GTEST_SKIP() << why;
  ServerProcess server;
  ASSERT_TRUE(server.write(GetParam().line() + "\n"));
  const std::optional<std::string> answer = server.readLine();
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->rfind(R"({"jsonrpc":"2.0","id":1,"result":)", 0), 0u) << answer->substr(0, 200);
  const std::size_t peak = statusBytes(server.pid(), "VmHWM");
  ASSERT_TRUE(server.write(kPing + "\n"));
  EXPECT_EQ(server.readLine(), kPong);
  // A call's memory is freed by the thread that ran it, after its answer has
  // left: the resident size may still fall for a moment after the pong.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::size_t after = statusBytes(server.pid(), "VmRSS");
  while (after >= 32 * kMiB && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    after = statusBytes(server.pid(), "VmRSS");
  }
  // The message took far more than the bound, and gave it back.
  EXPECT_GT(peak, 32 * kMiB);
  EXPECT_LT(after, 32 * kMiB) << "peak " << peak / kMiB << " MiB";
  server.closeInput();
  EXPECT_EQ(server.wait().status, 0);
}

const std::size_t kBig = 20 * 1000 * 1000;
INSTANTIATE_TEST_SUITE_P(
    ProcessMemory, MemoryGivenBack,
    ::testing::Values(
        Message{"PingOfSmallArrays",
                [] {
                  return R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":[)" +
                         arrays(kBig / 3) + "]}}";
                }},
        // A string is decoded over its own line, which is all this message
        // holds: twice as long a line to take more than the bound.
        Message{"PingOfAnEscapedString",
                [] {
                  return R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")" +
                         escapedString(2 * kBig) + "\"}}";
                }},
        Message{
            "EchoOfAnEscapedString",
            [] {
              return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":")" +
                     escapedString(kBig) + "\"}}}";
            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessMemory, ALongCallIsParsedOnce) {
  if (const char* why = unmeasured()) GTEST_SKIP() << why;
  // A call of small arrays takes about 11 bytes of parse tree per byte of its
  // line; two trees alive at once, or a copy of the line, take far more.
  const std::string line =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":"x","pad":[)" +
      arrays(kBig / 3) + "]}}}\n";
  ServerProcess server;
  ASSERT_TRUE(server.write(line));
  const std::optional<std::string> answer = server.readLine();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answerText(*answer), "echo: x");
  const std::size_t peak = statusBytes(server.pid(), "VmHWM");
  EXPECT_GT(peak, 0u);
  EXPECT_LT(peak, 18 * line.size())
      << peak / kMiB << " MiB for a line of " << line.size() / kMiB << " MiB";
  server.closeInput();
  EXPECT_EQ(server.wait().status, 0);
}

// `count` elements "0", comma-separated: a parse node for every two bytes.
std::string zeros(std::size_t count) {
  std::string text;
  text.reserve(count * 2);
  for (std::size_t k = 0; k < count; ++k) text += k == 0 ? "0" : ",0";
  return text;
}

std::string callLine(const std::string& arguments) {
  return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo","arguments":{)" +
         arguments + "}}}\n";
}

// Address space is counted whether or not it is touched (an address-space
// limit, strict overcommit): a line reserves what it needs, so that one that
// fits in memory is answered, and the session goes on.
TEST(ProcessMemory, LongLinesAreAnsweredWithinAnAddressSpaceLimit) {
#if defined(TARVELO_SANITIZED)
  GTEST_SKIP() << "a sanitizer reserves far more address space than the limit";
#elif defined(TARVELO_LAUNCHED)
  GTEST_SKIP() << "the launcher (Wine, qemu-user) needs more address space than the limit";
#endif
  ServerProcess server(Launch{.limits = {{RLIMIT_AS, rlim_t{64} << 20}}});
  const std::string text(kBig, 'a');
  ASSERT_TRUE(server.write(callLine(R"("text":")" + text + "\"")));
  const std::optional<std::string> echoed = server.readLine();
  ASSERT_TRUE(echoed.has_value()) << server.stderrText();
  EXPECT_EQ(answerText(*echoed), "echo: " + text);
  ASSERT_TRUE(server.write(callLine(R"("text":"x","pad":[)" + zeros(2'000'000) + "]")));
  const std::optional<std::string> padded = server.readLine();
  ASSERT_TRUE(padded.has_value()) << server.stderrText();
  EXPECT_EQ(answerText(*padded), "echo: x");
  ASSERT_TRUE(server.write(kPing + "\n"));
  EXPECT_EQ(server.readLine(), kPong);
  server.closeInput();
  const Exit exit = server.wait();
  EXPECT_EQ(exit.status, 0) << exit;
  EXPECT_EQ(server.stderrText(), "");
}

// Sends a ping whose id is `id` to a fresh server, expects it back as
// `written`, and the memory of the whole exchange, resident and reserved, within
// 12 times the line.
void expectIdWrittenInProportion(const std::string& id, const std::string& written) {
  const std::string line = R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})" "\n";
  ServerProcess server;
  ASSERT_TRUE(server.write(kPing + "\n"));
  ASSERT_EQ(server.readLine(), kPong);
  const std::size_t idle = statusBytes(server.pid(), "VmPeak");
  ASSERT_TRUE(server.write(line));
  EXPECT_EQ(server.readLine(), R"({"jsonrpc":"2.0","id":)" + written + R"(,"result":{}})");
  const std::size_t resident = statusBytes(server.pid(), "VmHWM");
  const std::size_t reserved = statusBytes(server.pid(), "VmPeak") - idle;
  EXPECT_LT(resident, 12 * line.size()) << resident / kMiB << " MiB resident";
  EXPECT_LT(reserved, 12 * line.size()) << reserved / kMiB << " MiB reserved";
  server.closeInput();
  EXPECT_EQ(server.wait().status, 0);
}

// A request id is written back as it came, whatever its shape and size: the
// writer walks it in place. Its memory, resident and reserved, stays within
// a few times the line (the parse takes 8 bytes per byte of "0," elements).
class LargeIds : public ::testing::TestWithParam<Message> {};

TEST_P(LargeIds, StayInProportionToTheirLine) {
  if (const char* why = unmeasured()) GTEST_SKIP() << why;
#if defined(TARVELO_LAUNCHED)
  GTEST_SKIP() << "the process measured would be the launcher's";
#endif
  const std::string id = GetParam().line();
  expectIdWrittenInProportion(id, id);
}

// Written back as they are: arrays in order, objects with their names in
// ascending order and given once.
INSTANTIATE_TEST_SUITE_P(
    ProcessMemory, LargeIds,
    ::testing::Values(Message{"Zeros", [] { return "[" + zeros(kBig / 2) + "]"; }},
                      Message{"Arrays", [] { return "[" + arrays(kBig / 3) + "]"; }},
                      Message{"NamesInOrder",
                              [] {
                                std::string id = "{";
                                for (std::size_t k = 0; id.size() < kBig; ++k) {
                                  if (k > 0) id += ',';
                                  const std::string n = std::to_string(100'000'000 + k);
                                  id += '"' + n + "\":" + std::to_string(k % 10);
                                }
                                return id + "}";
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// An object whose names are given out of order and more than once is written
// with each name once, the last member of a name counting, in ascending
// order: 20 MB of one name repeated comes back as one member.
TEST(ProcessMemory, ARepeatedNameIdIsWrittenOnceWithinProportion) {
  if (const char* why = unmeasured()) GTEST_SKIP() << why;
#if defined(TARVELO_LAUNCHED)
  GTEST_SKIP() << "the process measured would be the launcher's";
#endif
  std::string id = R"({"b":1)";
  while (id.size() < kBig) id += R"(,"":0)";
  id += R"(,"":7,"a":2})";
  expectIdWrittenInProportion(id, R"({"":7,"a":2,"b":1})");
}

TEST(ProcessMemory, ClientInformationIsNotKeptPastItsUse) {
  if (const char* why = unmeasured()) GTEST_SKIP() << why;
  const std::string init = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":")";
  ServerProcess server;
  ASSERT_TRUE(server.write(kPing + "\n"));
  EXPECT_EQ(server.readLine(), kPong);
  const std::size_t fresh = statusBytes(server.pid(), "VmRSS");
  // A client name of 20 MB, then an initialize that names the client "c".
  ASSERT_TRUE(server.write(init + std::string(kBig, 'n') + R"(","version":"1"}}})" "\n"));
  ASSERT_TRUE(server.readLine().has_value());
  ASSERT_TRUE(server.write(init + R"(c","version":"1"}}})" "\n"));
  ASSERT_TRUE(server.readLine().has_value());
  ASSERT_TRUE(server.write(kPing + "\n"));
  EXPECT_EQ(server.readLine(), kPong);
  const std::size_t after = statusBytes(server.pid(), "VmRSS");
  EXPECT_LT(after, fresh + 4 * kMiB) << "fresh " << fresh / 1024 << " KiB, after " << after / 1024
                                     << " KiB";
  server.closeInput();
  EXPECT_EQ(server.wait().status, 0);
}

TEST(ProcessMemory, QueuedCallsHoldNoMoreThanTheQueueBound) {
  if (const char* why = unmeasured()) GTEST_SKIP() << why;
  // Standard output is never read: the first answer, larger than the pipe,
  // blocks, and the calls after it wait in the queue. Each of them is a line
  // of 64 KB whose parse tree is many times its size; the queue may hold
  // 64 MiB of memory, and beside it the server holds little.
  ServerProcess server;
  const std::string echo =
      R"({"jsonrpc":"2.0","id":0,"method":"tools/call","params":{"name":"echo","arguments":{"text":")" +
      std::string(1 << 20, 'a') + "\"}}}\n";
  const std::string call =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":"x","pad":[)" +
      arrays(64 * 1000 / 3) + "]}}}\n";
  std::atomic<int> written{0};
  std::thread writer([&] {
    if (!server.write(echo)) return;
    for (int k = 0; k < 400 && server.write(call); ++k) ++written;
  });
  // Until the server stops reading (the writer makes no progress for a
  // while) or every call is written.
  int seen = -1;
  auto still = std::chrono::steady_clock::now();
  const auto deadline = still + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && written < 400) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (written != seen) {
      seen = written;
      still = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - still > std::chrono::seconds(2)) {
      break;
    }
  }
  const std::size_t peak = statusBytes(server.pid(), "VmHWM");
  ::kill(server.pid(), SIGKILL);
  writer.join();
  EXPECT_GT(written, 10);
  EXPECT_LT(peak, 96 * kMiB) << peak / kMiB << " MiB with " << written << " calls written";
}

}  // namespace
}  // namespace tarvelo::testing
