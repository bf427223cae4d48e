// The program through its real binary: every exchange of the data answered
// byte for byte; and how the process ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cmd/tarvelo/exchange_files.h"
#include "cmd/tarvelo/server_process.h"

namespace tarvelo::testing {
namespace {

// Every wire exchange kept as data (cmd/tarvelo/exchanges, the form in
// exchange_files.h), answered the same by the binary as in-process.
TEST(Process, AnswersEveryExchangeAsWritten) {
  for (const ExchangeFile& file : readExchangeFiles(TARVELO_EXCHANGES)) {
    for (const ExchangeCase& c : file.cases) {
      SCOPED_TRACE(file.path + ": " + c.name);
      const Outcome run = runServer(c.input);
      EXPECT_EQ(lines(run.out), c.answers);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.exit.status, 0) << run.exit;
    }
  }
}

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
