// What clients and attackers may send: every message answered, none lost, no
// crash, no hang.
#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cmd/tarvelo/server_process.h"

namespace tarvelo::testing {
namespace {

std::string ping(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})";
}
std::string pong(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})";
}
std::string nested(int levels, const std::string& inner = "0") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

const std::string kParseError =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
const std::string kFffd = "\xEF\xBF\xBD";

TEST(HostileInput, NestingUpToTheLimitIsServedAndBeyondIsAParseError) {
  // The message object is one level, so 9999 more make the limit of 10000.
  const std::string okId = nested(9999);
  const std::string input =
      ping(okId) + "\n" + ping(nested(10000)) + "\n" +
      R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"x":)" + nested(9998) + "}}\n" +
      R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{"x":)" + nested(9999) + "}}\n" +
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"echo","arguments":{"text":"ok","d":)" +
      nested(9997) + "}}}\n" +
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"echo","arguments":{"text":"ok","d":)" +
      nested(9998) + "}}}\n" + ping("6") + "\n";
  const Outcome run = runServer(input);
  const auto out = lines(run.out);
  const std::set<std::string> answers(out.begin(), out.end());
  EXPECT_EQ(out.size(), 7u);
  EXPECT_TRUE(answers.contains(pong(okId)));
  EXPECT_TRUE(answers.contains(pong("2")));
  EXPECT_TRUE(answers.contains(
      R"({"jsonrpc":"2.0","id":4,"result":{"content":[{"type":"text","text":"echo: ok"}]}})"));
  EXPECT_TRUE(answers.contains(pong("6")));
  EXPECT_EQ(std::count(out.begin(), out.end(), kParseError), 3);
  EXPECT_EQ(run.exit.status, 0);
}

TEST(HostileInput, InvalidTextInEveryStringPositionBecomesReplacementCharacters) {
  const std::string input =
      "{\"jsonrpc\":\"2.0\",\"id\":\"a\xFF\",\"method\":\"ping\"}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":\"\\ud800\",\"method\":\"ping\"}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"pi\xC0ng\"}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"\\udc00\"}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":{\"k\xFE\":1},\"method\":\"ping\"}\n"
      "{\"jsonrpc\":\"2.\xFF\",\"id\":3,\"method\":\"ping\"}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"tools/"
      "call\",\"params\":{\"name\":\"ec\\udbffho\"}}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"tools/"
      "call\",\"params\":{\"name\":\"echo\",\"arguments\":{\"text\":\"x\xED\xA0\x80y\\udfffz\"}}}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":6,\"method\":\"tools/"
      "call\",\"params\":{\"name\":\"echo\",\"arguments\":{\"te\xF8xt\":\"a\",\"text\":"
      "\"\\ud83d\\ude00\"}}}\n";
  const Outcome run = runServer(input);
  const auto out = lines(run.out);
  const std::set<std::string> answers(out.begin(), out.end());
  const std::vector<std::string> expected = {
      pong("\"a" + kFffd + "\""),
      pong("\"" + kFffd + "\""),
      R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method pi)" + kFffd +
          R"(ng not found"}})",
      R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method )" + kFffd +
          R"( not found"}})",
      pong("{\"k" + kFffd + "\":1}"),
      R"({"jsonrpc":"2.0","id":3,"error":{"code":-32600,"message":"Invalid JSON-RPC version"}})",
      R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"tool 'ec)" + kFffd +
          R"(ho' not found: tool not found"}})",
      R"({"jsonrpc":"2.0","id":5,"result":{"content":[{"type":"text","text":"echo: x)" + kFffd +
          kFffd + kFffd + "y" + kFffd + R"(z"}]}})",
      R"({"jsonrpc":"2.0","id":6,"result":{"content":[{"type":"text","text":"echo: )"
      "\xF0\x9F\x98\x80"
      R"("}]}})",
  };
  EXPECT_EQ(out.size(), expected.size());
  for (const std::string& line : expected) EXPECT_TRUE(answers.contains(line)) << line;
}

TEST(HostileInput, HugeGarbageLineIsAnsweredAndServingGoesOn) {
  std::string garbage(5 * 1024 * 1024, 'a');
  garbage[0] = '[';
  const Outcome run = runServer(garbage + "\n" + ping("1") + "\n");
  EXPECT_EQ(lines(run.out), (std::vector<std::string>{kParseError, pong("1")}));
  EXPECT_EQ(run.err, "");
}

TEST(HostileInput, RandomGarbageNeverStopsThePings) {
  std::mt19937 random(20261216);
  std::string input;
  constexpr int kLines = 2000;
  for (int k = 0; k < kLines; ++k) {
    const std::size_t length = random() % 200;
    std::string line;
    for (std::size_t i = 0; i < length; ++i) {
      char c = static_cast<char>(random() % 256);
      line += c == '\n' ? ' ' : c;
    }
    if (k % 3 == 0 && !line.empty()) line[0] = '{';  // sometimes almost JSON
    input += line + "\n" + ping("\"p" + std::to_string(k) + "\"") + "\n";
  }
  const Outcome run = runServer(input);
  std::vector<std::string> pings;
  for (const std::string& line : lines(run.out)) {
    if (line.find(R"("id":"p)") != std::string::npos &&
        line.find("\"result\"") != std::string::npos) {
      pings.push_back(line);
    }
  }
  ASSERT_EQ(pings.size(), static_cast<std::size_t>(kLines));
  for (int k = 0; k < kLines; ++k) EXPECT_EQ(pings[k], pong("\"p" + std::to_string(k) + "\""));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit.status, 0);
}

TEST(HostileInput, ConcurrencyHundredThousandPipelinedCallsEachAnsweredOnce) {
  constexpr int kCalls = 100000;
  std::string input;
  input.reserve(kCalls * 130);
  for (int k = 0; k < kCalls; ++k) {
    input +=
        R"({"jsonrpc":"2.0","id":)" + std::to_string(k) +
        R"(,"method":"tools/call","params":{"name":"calculate","arguments":{"expression":"1+)" +
        std::to_string(k) + "\"}}}\n";
    if (k % 100 == 0) input += ping("\"p" + std::to_string(k) + "\"") + "\n";
  }
  const Outcome run = runServer(input);
  std::vector<char> seen(kCalls, 0);
  std::vector<std::string> pings;
  std::size_t count = 0;
  for (const std::string& line : lines(run.out)) {
    ++count;
    if (line.find(R"("id":"p)") != std::string::npos) {
      pings.push_back(line);
      continue;
    }
    // {"jsonrpc":"2.0","id":K,"result":{"content":[{"type":"text","text":"1+K = K+1"}]}}
    const std::size_t idStart = line.find("\"id\":") + 5;
    const int id = std::stoi(line.substr(idStart));
    ASSERT_TRUE(id >= 0 && id < kCalls) << line;
    EXPECT_EQ(seen[id]++, 0) << "answered twice: " << line;
    EXPECT_EQ(line, R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                        R"(,"result":{"content":[{"type":"text","text":"1+)" + std::to_string(id) +
                        " = " + std::to_string(id + 1) + "\"}]}}");
  }
  EXPECT_EQ(count, static_cast<std::size_t>(kCalls + kCalls / 100));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kCalls);
  ASSERT_EQ(pings.size(), static_cast<std::size_t>(kCalls / 100));
  for (int k = 0; k < kCalls / 100; ++k)
    EXPECT_EQ(pings[k], pong("\"p" + std::to_string(k * 100) + "\""));
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.err, "");
}

// A call that keeps a worker busy for a while: a long flat sum.
std::string slowCall(int id) {
  std::string expression = "1";
  for (int k = 0; k < 200000; ++k) expression += "+1";
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"calculate","arguments":{"expression":")" +
         expression + "\"}}}\n";
}

class StopDuringCalls : public ::testing::TestWithParam<int> {};

TEST_P(StopDuringCalls, ConcurrencyEndsAtOnceWithThePanicLine) {
  ServerProcess server;
  std::string input;
  for (int k = 0; k < 50; ++k) input += slowCall(k);
  input += ping("\"last\"") + "\n";
  ASSERT_TRUE(server.write(input));
  // The ping answer shows that every call has been read.
  for (;;) {
    const auto line = server.readLine();
    ASSERT_TRUE(line.has_value());
    if (*line == pong("\"last\"")) break;
  }
  ::kill(server.pid(), GetParam());
  const Exit exit = server.wait();
  EXPECT_EQ(exit.status, 2);
  EXPECT_EQ(exit.signal, 0);
  EXPECT_EQ(server.stderrText(), "panic: context canceled\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopDuringCalls, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return info.param == SIGINT ? "Interrupt" : "Terminate";
                         });

TEST(HostileInput, ConcurrencyOutputClosedUnderLoad) {
  ServerProcess server;
  std::thread writer([&] {
    std::string chunk;
    for (int k = 0; k < 1000; ++k) {
      chunk += ping(std::to_string(k)) + "\n";
      chunk += R"({"jsonrpc":"2.0","id":)" + std::to_string(k) +
               R"(,"method":"tools/call","params":{"name":"echo","arguments":{"text":"x"}}})"
               "\n";
    }
    // Until the server ends and the pipe breaks.
    for (int round = 0; round < 1000 && server.write(chunk); ++round) {
    }
    server.closeInput();
  });
  for (int k = 0; k < 100; ++k) ASSERT_TRUE(server.readLine().has_value());
  server.closeOutput();
  const Exit exit = server.wait();
  writer.join();
  EXPECT_EQ(exit.status, 2);
  EXPECT_EQ(exit.signal, 0);
  // The log entry that ends serving and the panic line, each once; tool answers
  // lost on the way may be logged too (rarely even after the panic line, by a
  // call that was under way).
  int handled = 0, panics = 0;
  for (const std::string& line : lines(server.stderrText())) {
    if (line == "panic: failed to write response: write stdout: Broken pipe") {
      ++panics;
      continue;
    }
    const std::string entry = logEntry(line).message;
    if (entry == "Error handling message: failed to write response: write stdout: Broken pipe") {
      ++handled;
    } else {
      EXPECT_EQ(entry, "Error writing tool response: write stdout: Broken pipe") << line;
    }
  }
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(panics, 1);
}

}  // namespace
}  // namespace tarvelo::testing
