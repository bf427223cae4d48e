// The program through its real binary: every line a client can send, answered
// byte for byte; and how the process ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cmd/tarvelo/server_process.h"

namespace tarvelo::testing {
namespace {

struct Exchange {
  const char* name;
  std::string input;  // lines as the client writes them
  std::vector<std::string> output;
};

const std::string kInitialized =
    R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-03-26","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"tarvelo","version":"1.0.0"}}})";
const std::string kParseError =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";

// Test names and failure reports show the case's name, never its bytes.
void PrintTo(const Exchange& e, std::ostream* os) { *os << e.name; }

class Exchanges : public ::testing::TestWithParam<Exchange> {};

TEST_P(Exchanges, AnswersByteForByte) {
  const Exchange& e = GetParam();
  const Outcome run = runServer(e.input);
  EXPECT_EQ(lines(run.out), e.output);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit.status, 0) << run.exit;
}

const Exchange kEnvelope[] = {
    {"UnknownMethod",
     "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"foo/bar\"}\n",
     {R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method foo/bar not found"}})"}},
    {"ResourcesRefused",
     "{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"method\":\"resources/list\"}\n",
     {R"({"jsonrpc":"2.0","id":"a","error":{"code":-32601,"message":"resources not supported"}})"}},
    {"OtherRefusedFamilies",
     R"({"jsonrpc":"2.0","id":1,"method":"resources/templates/list"})"
     "\n"
     R"({"jsonrpc":"2.0","id":2,"method":"resources/read","params":{"uri":"x"}})"
     "\n"
     R"({"jsonrpc":"2.0","id":3,"method":"prompts/list"})"
     "\n"
     R"({"jsonrpc":"2.0","id":4,"method":"prompts/get"})"
     "\n"
     R"({"jsonrpc":"2.0","id":5,"method":"logging/setLevel","params":{"level":"debug"}})"
     "\n",
     {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"resources not supported"}})",
      R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"resources not supported"}})",
      R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"prompts not supported"}})",
      R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"prompts not supported"}})",
      R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"logging not supported"}})"}},
    {"WrongVersion",
     "{\"jsonrpc\":\"1.0\",\"id\":5,\"method\":\"ping\"}\n",
     {R"({"jsonrpc":"2.0","id":5,"error":{"code":-32600,"message":"Invalid JSON-RPC version"}})"}},
    {"NoVersion",
     "{\"id\":5,\"method\":\"ping\"}\n{\"method\":\"ping\"}\n",
     {R"({"jsonrpc":"2.0","id":5,"error":{"code":-32600,"message":"Invalid JSON-RPC version"}})",
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid JSON-RPC version"}})"}},
    {"Batch",
     "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]\n",
     {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Failed to parse message"}})"}},
    {"NonObjects",
     "\"ping\"\n5\ntrue\n",
     {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Failed to parse message"}})",
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Failed to parse message"}})",
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Failed to parse message"}})"}},
    {"WrongKindInEnvelope",
     "{\"jsonrpc\":2,\"id\":1,\"method\":\"ping\"}\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":[]}\n",
     {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Failed to parse message"}})",
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Failed to parse message"}})"}},
    {"NullMessage",
     "null\n",
     {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid JSON-RPC version"}})"}},
    {"NotificationWithListParams",
     "{\"jsonrpc\":\"2.0\",\"method\":\"x\",\"params\":[1]}\n",
     {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Failed to parse notification"}})"}},
    {"NullIdIsNotification", "{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"ping\"}\n", {}},
    {"Notifications",
     "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
     "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\",\"params\":{}}\n"
     "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/cancelled\",\"params\":null}\n",
     {}},
    {"Reply", "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}\n", {}},
    {"ErrorReplyIsARequestWithoutMethod",
     "{\"jsonrpc\":\"2.0\",\"id\":3,\"error\":{\"code\":1,\"message\":\"x\"}}\n",
     {R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method  not found"}})"}},
    {"MemberNamesIgnoreCase",
     "{\"JSONRPC\":\"2.0\",\"ID\":9,\"METHOD\":\"ping\"}\n"
     "{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"Ping\"}\n",
     {R"({"jsonrpc":"2.0","id":9,"result":{}})",
      R"({"jsonrpc":"2.0","id":10,"error":{"code":-32601,"message":"Method Ping not found"}})"}},
    {"LaterMemberWins",
     "{\"jsonrpc\":\"2.0\",\"id\":1,\"id\":2,\"method\":\"x\",\"Method\":\"ping\"}\n",
     {R"({"jsonrpc":"2.0","id":2,"result":{}})"}},
    {"NotificationMethodWithId",
     "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"notifications/initialized\"}\n",
     {R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"Method notifications/initialized not found"}})"}},
    {"IdsComeBackReencoded",
     "{\"jsonrpc\":\"2.0\",\"id\":1.0,\"method\":\"ping\"}\n"
     "{\"jsonrpc\":\"2.0\",\"id\":1e2,\"method\":\"ping\"}\n"
     "{\"jsonrpc\":\"2.0\",\"id\":9007199254740993,\"method\":\"ping\"}\n"
     "{\"jsonrpc\":\"2.0\",\"id\":{\"b\":1,\"a\":2},\"method\":\"ping\"}\n"
     "{\"jsonrpc\":\"2.0\",\"id\":\"\\u0041<\",\"method\":\"ping\"}\n"
     "{\"jsonrpc\":\"2.0\",\"id\":[true,false],\"method\":\"ping\"}\n"
     "{\"jsonrpc\":\"2.0\",\"id\":-0,\"method\":\"ping\"}\n"
     "{\"jsonrpc\":\"2.0\",\"id\":1e400,\"method\":\"ping\"}\n"
     "{\"jsonrpc\":\"2.0\",\"id\":1e-400,\"method\":\"ping\"}\n",
     {R"({"jsonrpc":"2.0","id":1,"result":{}})", R"({"jsonrpc":"2.0","id":100,"result":{}})",
      R"({"jsonrpc":"2.0","id":9007199254740992,"result":{}})",
      R"({"jsonrpc":"2.0","id":{"a":2,"b":1},"result":{}})",
      R"({"jsonrpc":"2.0","id":"A\u003c","result":{}})",
      R"({"jsonrpc":"2.0","id":[true,false],"result":{}})",
      R"({"jsonrpc":"2.0","id":-0,"result":{}})",
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Failed to parse message"}})",
      R"({"jsonrpc":"2.0","id":0,"result":{}})"}},
    {"HugeNumberInAReplyOrUnreadMember",
     "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":[1e400]}\n"
     "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"ping\",\"extra\":1e400}\n",
     {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Failed to parse message"}})",
      R"({"jsonrpc":"2.0","id":4,"result":{}})"}},
};
INSTANTIATE_TEST_SUITE_P(Envelope, Exchanges, ::testing::ValuesIn(kEnvelope),
                         [](const auto& info) { return std::string(info.param.name); });

const Exchange kLines[] = {
    {"EmptyAndBlankLines", "\n\r\n \t\n", {kParseError, kParseError, kParseError}},
    {"CrLfLikeLf",
     "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\r\n",
     {R"({"jsonrpc":"2.0","id":2,"result":{}})"}},
    {"NoFinalLineFeed", "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}", {}},
    {"TwoValuesOnALine", "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"} {}\n", {kParseError}},
    {"GarbageThenPing",
     "{\"jsonrpc\":\n\xFF\xFE\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n",
     {kParseError, kParseError, R"({"jsonrpc":"2.0","id":2,"result":{}})"}},
    {"PingsInOrder",
     "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":"
     "\"ping\"}\n",
     {R"({"jsonrpc":"2.0","id":1,"result":{}})", R"({"jsonrpc":"2.0","id":2,"result":{}})"}},
};
INSTANTIATE_TEST_SUITE_P(Lines, Exchanges, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

const Exchange kSession[] = {
    {"InitializeOlderVersion",
     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"probe","version":"0.1"}}})"
     "\n",
     {R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2024-11-05","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"tarvelo","version":"1.0.0"}}})"}},
    {"InitializeOtherVersions",
     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"
     "\n"
     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
     "\n"
     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":""}})"
     "\n"
     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
     "\n"
     R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"
     "\n",
     {kInitialized, kInitialized, kInitialized, kInitialized, kInitialized}},
    {"InitializeUnparsable",
     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":"x"})"
     "\n"
     R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"clientInfo":5}})"
     "\n"
     R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"capabilities":{"roots":{"listChanged":"yes"}}}})"
     "\n",
     {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"unparsable initialize request: params: expected object, found string"}})",
      R"({"jsonrpc":"2.0","id":2,"error":{"code":-32600,"message":"unparsable initialize request: params.clientInfo: expected object, found number"}})",
      R"({"jsonrpc":"2.0","id":3,"error":{"code":-32600,"message":"unparsable initialize request: params.capabilities.roots.listChanged: expected boolean, found string"}})"}},
    {"PingParams",
     R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{}})"
     "\n"
     R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{"_meta":5}})"
     "\n",
     {R"({"jsonrpc":"2.0","id":2,"result":{}})",
      R"({"jsonrpc":"2.0","id":3,"error":{"code":-32600,"message":"unparsable ping request: params._meta: expected object, found number"}})"}},
    {"NoListChangedNotification",
     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
     "\n"
     R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
     "\n"
     R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
     "\n",
     {kInitialized, R"({"jsonrpc":"2.0","id":2,"result":{}})"}},
};
INSTANTIATE_TEST_SUITE_P(Session, Exchanges, ::testing::ValuesIn(kSession),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lines, SeveralMegabyteLineIsReadWhole) {
  const std::string text(5 * 1024 * 1024, 'x');
  const Outcome run = runServer(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":")" +
      text +
      "\"}}}\n"
      R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
      "\n");
  const auto out = lines(run.out);
  ASSERT_EQ(out.size(), 2u);
  const std::string echoed =
      R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"echo: )" + text +
      "\"}]}}";
  EXPECT_TRUE(out[0] == echoed || out[1] == echoed);
  EXPECT_EQ(run.exit.status, 0) << run.exit;
}

// --- How the process ends ---

TEST(Process, InputClosedAtOnce) {
  const Outcome run = runServer("");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit.status, 0) << run.exit;
}

TEST(Process, CallsAlreadyReadAreAnsweredBeforeExit) {
  std::string input;
  for (int k = 0; k < 200; ++k) {
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(k) +
             R"(,"method":"tools/call","params":{"name":"echo","arguments":{"text":"x"}}})"
             "\n";
  }
  const Outcome run = runServer(input);
  EXPECT_EQ(lines(run.out).size(), 200u);
  EXPECT_EQ(run.exit.status, 0) << run.exit;
}

class StopRequest : public ::testing::TestWithParam<int> {};

TEST_P(StopRequest, WhileWaitingEndsWithPanicLine) {
  ServerProcess server;
  ASSERT_TRUE(server.write("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n"));
  ASSERT_EQ(server.readLine(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  ::kill(server.pid(), GetParam());
  const Exit exit = server.wait();
  EXPECT_EQ(exit.status, 2) << exit;
  EXPECT_EQ(server.stderrText(), "panic: context canceled\n");
  EXPECT_EQ(server.stdoutRest(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return info.param == SIGINT ? "Interrupt" : "Terminate";
                         });

// Checks an error-log entry: a stamp and then `message`.
void expectLogEntry(const std::string& line, const std::string& message) {
  const LogEntry entry = logEntry(line);
  EXPECT_FALSE(entry.stamp.empty()) << line;
  EXPECT_EQ(entry.message, message);
}

TEST(Process, ClosedOutputEndsServingWithLogEntryAndPanic) {
  ServerProcess server;
  server.closeOutput();
  ASSERT_TRUE(server.write("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n"));
  const Exit exit = server.wait();
  EXPECT_EQ(exit.status, 2) << exit;
  EXPECT_EQ(exit.signal, 0);
  const auto err = lines(server.stderrText());
  ASSERT_EQ(err.size(), 2u) << server.stderrText();
  expectLogEntry(err[0],
                 "Error handling message: failed to write response: write stdout: Broken pipe");
  EXPECT_EQ(err[1], "panic: failed to write response: write stdout: Broken pipe");
}

TEST(Process, ClosedOutputOnParseErrorLineIsNotWrapped) {
  ServerProcess server;
  server.closeOutput();
  ASSERT_TRUE(server.write("not json\n"));
  const Exit exit = server.wait();
  EXPECT_EQ(exit.status, 2) << exit;
  const auto err = lines(server.stderrText());
  ASSERT_EQ(err.size(), 2u) << server.stderrText();
  expectLogEntry(err[0], "Error handling message: write stdout: Broken pipe");
  EXPECT_EQ(err[1], "panic: write stdout: Broken pipe");
}

TEST(Process, ClosedOutputLosesToolAnswersButServingGoesOn) {
  ServerProcess server;
  server.closeOutput();
  ASSERT_TRUE(
      server.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo"}})"
                   "\n"));
  server.closeInput();
  const Exit exit = server.wait();
  EXPECT_EQ(exit.status, 0) << exit;
  const auto err = lines(server.stderrText());
  ASSERT_EQ(err.size(), 1u) << server.stderrText();
  expectLogEntry(err[0], "Error writing tool response: write stdout: Broken pipe");
}

TEST(Process, DirectoryAsInputIsAReadError) {
  const std::string command = std::string("exec ") + TARVELO_BINARY + " < / 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const auto err = lines(out);
  ASSERT_EQ(err.size(), 2u) << out;
  expectLogEntry(err[0], "Error reading input: read stdin: Is a directory");
  EXPECT_EQ(err[1], "panic: read stdin: Is a directory");
}

}  // namespace
}  // namespace tarvelo::testing
