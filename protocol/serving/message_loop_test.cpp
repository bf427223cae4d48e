// The serving core in-process, through a scripted seam: framing, batching,
// a slow or failing output, stop requests in every phase, the call pool.
#include "protocol/serving/message_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/serving/memory_transport.h"
#include "protocol/serving/scripted_io.h"
#include "protocol/serving/connection_endpoint.h"

namespace protocol::testing {
namespace {

// Test tools: echo; "stop", which requests a stop; "await", which waits until
// the answer to the request whose id is its "text" argument has been written,
// and "wait", the same as a tool that may wait (ToolRun::kMayWait); "slow_echo",
// echo as a tool that may wait;
// "hold", which waits until the reading loop waits for room in the call pool
// and tells whether that answer had been written by then; "notify", which
// queues a notification ("text" times, once when empty). Each uses the ScriptedIo of the current run.
std::atomic<ScriptedIo*> current{nullptr};

std::string answered(const CallToolRequest& r) {
  return "\"id\":" + std::string(stringArgument(r, "text")) + ",\"result\"";
}

ToolServer& server() {
  static ToolServer* instance = [] {
    auto* s = new ToolServer("s", "1");
    const auto text = [](const CallToolRequest& r) {
      return std::string(stringArgument(r, "text"));
    };
    s->registerTools({
        {buildTool("echo", {}),
         [=](const ServingContext&, const CallToolRequest& r) { return toolResultText(text(r)); }},
        {buildTool("stop", {}),
         [](const ServingContext&, const CallToolRequest&) {
           current.load()->requestStop();
           return toolResultText("stopping");
         }},
        {buildTool("await", {}),
         [](const ServingContext&, const CallToolRequest& r) {
           return toolResultText(current.load()->waitForOutput(answered(r)) ? "seen" : "not seen");
         }},
        {buildTool("wait", {}),
         [](const ServingContext&, const CallToolRequest& r) {
           return toolResultText(current.load()->waitForOutput(answered(r)) ? "seen" : "not seen");
         },
         ToolRun::kMayWait},
        {buildTool("slow_echo", {}),
         [=](const ServingContext&, const CallToolRequest& r) { return toolResultText(text(r)); },
         ToolRun::kMayWait},
        {buildTool("hold", {}),
         [](const ServingContext&, const CallToolRequest& r) {
           ScriptedIo* io = current.load();
           if (!io->waitUntilLoopWaits()) return toolResultText("loop never waited");
           const bool early = io->output().find(answered(r)) != std::string::npos;
           return toolResultText(early ? "answered early" : "held back");
         }},
        {buildTool("notify", {}),
         [](const ServingContext&, const CallToolRequest& r) {
           const std::string_view times = stringArgument(r, "text");
           const int n = times.empty() ? 1 : std::stoi(std::string(times));
           for (int k = 0; k < n; ++k) server().broadcastNotification("x/y");
           return toolResultText("notified");
         }},
    });
    return s;
  }();
  return *instance;
}

struct Served {
  Status status;
  std::string output;
  std::vector<std::string> errors;
};

// Serves `script`. A call of the pool may still run when serving has failed,
// so the seam is kept for the life of the test process.
Served serve(Script script, ServingLimits limits = {}) {
  static auto* kept = new std::vector<std::unique_ptr<ScriptedIo>>;
  kept->push_back(std::make_unique<ScriptedIo>(std::move(script)));
  ScriptedIo& io = *kept->back();
  current = &io;
  const Status status = ConnectionEndpoint(server(), io, limits).serve();
  return {status, io.output(), io.errors()};
}

std::string ping(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"ping"})"
         "\n";
}
std::string pong(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"result":{}})"
         "\n";
}

// A tools/call line; `padding` bytes of "_meta" make it as long as wanted.
std::string call(int id, const std::string& tool, const std::string& text,
                 std::size_t padding = 0) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":{"text":")" +
         text + R"("},"_meta":{"pad":")" + std::string(padding, 'p') + "\"}}}\n";
}
std::string answer(int id, const std::string& text) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"result":{"content":[{"type":"text","text":")" + text + "\"}]}}\n";
}
const std::string kParseError =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"
    "\n";
constexpr std::size_t kLong =
    ServingLimits::kLoopCallBytes;  // padding that sends a call to the pool

// --- Framing, whatever the chunks and the output's pace ---

struct Sink {
  const char* name;
  std::size_t writeLimit;
  bool blockEachWrite;
};
void PrintTo(const Sink& sink, std::ostream* os) { *os << sink.name; }

class Framing : public ::testing::TestWithParam<Sink> {};

TEST_P(Framing, EverySplitOfTheInputGivesTheSameAnswers) {
  const std::string input = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                            "\r\n" +
                            call(2, "echo", "张三") + "not json\n\n" +
                            R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                            "\n" +
                            R"({"jsonrpc":"2.0","id":3,"method":"ping"})";  // no line feed
  const std::string expected = pong(1) + answer(2, "张三") + kParseError + kParseError;
  for (std::size_t split = 0; split <= input.size(); ++split) {
    Script script;
    for (std::string chunk : {input.substr(0, split), input.substr(split)}) {
      if (!chunk.empty()) script.input.push_back(chunk);
    }
    script.writeLimit = GetParam().writeLimit;
    script.blockEachWrite = GetParam().blockEachWrite;
    const Served run = serve(script);
    ASSERT_TRUE(run.status.ok()) << "split at " << split << ": " << run.status.message();
    ASSERT_EQ(run.output, expected) << "split at " << split;
    ASSERT_TRUE(run.errors.empty()) << "split at " << split;
  }
}

INSTANTIATE_TEST_SUITE_P(Sinks, Framing,
                         ::testing::Values(Sink{"Whole", SIZE_MAX, false},
                                           Sink{"ByteAtATime", 1, false},
                                           Sink{"FullBeforeEachWrite", SIZE_MAX, true},
                                           Sink{"ByteAtATimeAndFull", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Framing, LinesLongerThanAnyBlock) {
  const std::string text(200000, 'x');
  const Served run = serve({.input = {call(1, "echo", text) + ping(2)}});
  EXPECT_TRUE(run.status.ok());
  // The long call goes to the pool, so its answer may come after the ping's.
  EXPECT_EQ(run.output.size(), answer(1, text).size() + pong(2).size());
  EXPECT_NE(run.output.find(answer(1, text)), std::string::npos);
}

// --- How serving ends ---

struct Ending {
  const char* name;
  Script script;
  std::string status;  // "" for success
  std::string output;
  std::vector<std::string> errors;
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class Endings : public ::testing::TestWithParam<Ending> {};

TEST_P(Endings, StatusOutputAndLog) {
  const Ending& e = GetParam();
  const Served run = serve(e.script);
  EXPECT_EQ(run.status.ok() ? "" : run.status.message(), e.status);
  EXPECT_EQ(run.output, e.output);
  EXPECT_EQ(run.errors, e.errors);
}

const std::string kBroken = "write stdout: Broken pipe";

const Ending kWriteFailures[] = {
    {"ParseErrorLineIsNotWrapped",
     {.input = {"x\n"}, .failAfter = 0},
     kBroken,
     "",
     {"Error handling message: " + kBroken}},
    {"AnswerIsWrapped",
     {.input = {ping(1)}, .failAfter = 0},
     "failed to write response: " + kBroken,
     "",
     {"Error handling message: failed to write response: " + kBroken}},
    {"ToolAnswerIsLoggedAndServingGoesOn",
     {.input = {call(1, "echo", "a"), call(2, "echo", "b")}, .failAfter = 0},
     "",
     "",
     {"Error writing tool response: " + kBroken, "Error writing tool response: " + kBroken}},
    {"EachLostLineOfABatchCounts",
     {.input = {call(1, "echo", "a") + ping(2) + call(3, "echo", "c")}, .failAfter = 0},
     "failed to write response: " + kBroken,
     "",
     {"Error writing tool response: " + kBroken,
      "Error handling message: failed to write response: " + kBroken}},
    {"LinesBeforeTheFailureLeave",
     {.input = {ping(1) + ping(2)}, .failAfter = pong(1).size()},
     "failed to write response: " + kBroken,
     pong(1),
     {"Error handling message: failed to write response: " + kBroken}},
    {"ReadFailure",
     {.input = {ping(1)}, .readFailure = "read stdin: Is a directory"},
     "read stdin: Is a directory",
     pong(1),
     {"Error reading input: read stdin: Is a directory"}},
};
INSTANTIATE_TEST_SUITE_P(WriteAndRead, Endings, ::testing::ValuesIn(kWriteFailures),
                         [](const auto& info) { return std::string(info.param.name); });

const Ending kStops[] = {
    {"WhileReading",
     {.input = {ping(1), ping(2)}, .stopBeforeChunk = 1},
     "context canceled",
     pong(1),
     {}},
    // Nothing of the block under way leaves once the stop has come.
    {"WhileAnswering",
     {.input = {ping(1) + call(2, "stop", "") + ping(3)}},
     "context canceled",
     "",
     {}},
    {"AfterTheEndOfInputWithACallUnderWay",
     {.input = {call(1, "await", "7", kLong)}, .stopAtEnd = true},
     "context canceled",
     "",
     {}},
    // The line under way is finished; the rest of the batch is dropped.
    {"InTheMiddleOfAWrite",
     {.input = {ping(1) + ping(2) + ping(3)}, .writeLimit = 1, .stopAfterBytes = 5},
     "context canceled",
     pong(1),
     {}},
    {"InTheMiddleOfAWriteToAFullOutput",
     {.input = {ping(1) + ping(2)}, .writeLimit = 8, .blockEachWrite = true, .stopAfterBytes = 5},
     "context canceled",
     pong(1),
     {}},
    // A client that reads no more keeps the line unfinished; the grace ends the wait.
    {"InTheMiddleOfAWriteNobodyReads",
     {.input = {ping(1) + ping(2)}, .stuckAfter = 5, .stopAfterBytes = 5},
     "context canceled",
     pong(1).substr(0, 5),
     {}},
};
INSTANTIATE_TEST_SUITE_P(Stop, Endings, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The call pool ---

TEST(CallPool, CallsReadBeforeTheEndOfInputAreAnswered) {
  Script script;
  for (int id = 1; id <= 20; ++id) script.input.push_back(call(id, "echo", "c", kLong));
  const Served run = serve(script, {.poolThreads = 2});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  for (int id = 1; id <= 20; ++id) {
    EXPECT_NE(run.output.find(answer(id, "c")), std::string::npos) << id;
  }
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 20);
}

TEST(CallPool, ALongCallNeverDelaysAPing) {
  const Served run = serve({.input = {call(1, "await", "2", kLong) + ping(2)}});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(run.output, pong(2) + answer(1, "seen"));
}

TEST(CallPool, AShortCallOfAToolThatMayWaitNeverDelaysAPing) {
  const Served run = serve({.input = {call(1, "wait", "2") + ping(2)}});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(run.output, pong(2) + answer(1, "seen"));
}

TEST(CallPool, TheBytesAfterAHandedOverLineStayWithTheLoop) {
  // Calls leave the loop with the bytes they were read into; whatever came in
  // the same read after them is still answered, in order when no thread runs.
  for (const std::size_t padding : {std::size_t{0}, kLong, std::size_t{200000}}) {
    const std::string input = ping(1) + call(2, "slow_echo", "a", padding) + ping(3) +
                              call(4, "echo", "b", padding) + ping(5);
    const std::string inOrder = pong(1) + answer(2, "a") + pong(3) + answer(4, "b") + pong(5);
    for (std::size_t part = 0; part <= 8; ++part) {
      const std::size_t split = input.size() * part / 8;
      Script script;
      for (std::string chunk : {input.substr(0, split), input.substr(split)}) {
        if (!chunk.empty()) script.input.push_back(chunk);
      }
      const Served run = serve(script, {.poolThreads = 0});
      ASSERT_TRUE(run.status.ok()) << run.status.message();
      ASSERT_EQ(run.output, inOrder) << "padding " << padding << ", split at " << split;
    }
  }
}

TEST(CallPool, WithoutThreadsTheLoopAnswersInOrder) {
  const Served run = serve({.input = {call(1, "echo", "a", kLong) + ping(2)}}, {.poolThreads = 0});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(run.output, answer(1, "a") + pong(2));
}

TEST(CallPool, QueuedBytesAreBounded) {
  // One thread holds the first call; the next ones fill the queue's 12 KiB
  // (each is charged its read buffer and its parse tree), so the loop must
  // wait before it reads the rest, and the ping after them.
  std::string input = call(1, "hold", "5", kLong);
  for (int id = 2; id <= 4; ++id) input += call(id, "echo", "q", 5000);
  input += ping(5);
  const Served run =
      serve({.input = {input}}, {.poolThreads = 1, .queuedCalls = 256, .queuedBytes = 12 * 1024});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_NE(run.output.find(answer(1, "held back")), std::string::npos) << run.output;
  for (const std::string& line : {answer(2, "q"), answer(3, "q"), answer(4, "q"), pong(5)}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line;
  }
}

TEST(CallPool, QueuedCallsAreBoundedInNumber) {
  // One thread holds the first call; tiny calls behind it, far below the
  // byte bound, fill the queue's two places, so the loop must wait before it
  // reads the rest, and the ping after them.
  std::string input = call(1, "hold", "6", kLong);
  for (int id = 2; id <= 5; ++id) input += call(id, "slow_echo", "q");
  input += ping(6);
  const Served run = serve({.input = {input}}, {.poolThreads = 1, .queuedCalls = 2});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_NE(run.output.find(answer(1, "held back")), std::string::npos) << run.output;
  for (const std::string& line :
       {answer(2, "q"), answer(3, "q"), answer(4, "q"), answer(5, "q"), pong(6)}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line;
  }
}

TEST(Notifications, TheServerDropsThoseBeyondItsBound) {
  // One inline call queues more notifications than the server lets wait; the
  // loop writes them only after the call, so exactly the bound comes out.
  const std::size_t bound = ServingLimits::kNotificationLines;
  const std::string init = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
                           "\n";
  const Served run = serve({.input = {init, call(2, "notify", std::to_string(bound + 20))}});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  const std::string notification = R"({"jsonrpc":"2.0","method":"x/y","params":{}})";
  std::size_t written = 0;
  for (std::size_t at = 0; (at = run.output.find(notification, at)) != std::string::npos; ++at) {
    ++written;
  }
  EXPECT_EQ(written, bound);
}

TEST(Notifications, TheLoopWritesThemAfterTheAnswersOfTheirBlock) {
  const std::string init = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
                           "\n";
  const Served run = serve({.input = {init, call(2, "notify", "")}});
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(run.output.substr(run.output.find('\n') + 1),
            answer(2, "notified") + R"({"jsonrpc":"2.0","method":"x/y","params":{}})"
                                    "\n");
}

TEST(ConnectionEndpoint, ServesTwoConnectionsToOneServerSideBySide) {
  // Each connection is its own session: each is answered on its own, and a
  // notification reaches both.
  MemoryTransport first("first"), second("second");
  Status served[2];
  std::thread serving[2] = {
      std::thread([&] { served[0] = ConnectionEndpoint(server(), first).serve(); }),
      std::thread([&] { served[1] = ConnectionEndpoint(server(), second).serve(); })};
  const std::string init = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
                           "\n";
  for (MemoryTransport* connection : {&first, &second}) {
    connection->send(init);
    const std::optional<std::string> answer = connection->nextLine();
    ASSERT_TRUE(answer.has_value()) << connection->connectionId();
    EXPECT_NE(answer->find(R"("id":1,"result")"), std::string::npos) << *answer;
  }
  second.send(call(2, "echo", "to the second"));
  EXPECT_EQ(second.nextLine().value_or("none") + "\n", answer(2, "to the second"));
  first.send(call(3, "notify", ""));
  const std::string notification = R"({"jsonrpc":"2.0","method":"x/y","params":{}})";
  EXPECT_EQ(first.nextLine().value_or("none") + "\n", answer(3, "notified"));
  EXPECT_EQ(first.nextLine().value_or("none"), notification);
  EXPECT_EQ(second.nextLine().value_or("none"), notification);
  first.closeInput();
  second.closeInput();
  for (std::thread& t : serving) t.join();
  EXPECT_TRUE(served[0].ok()) << served[0].message();
  EXPECT_TRUE(served[1].ok()) << served[1].message();
  EXPECT_EQ(first.errorText() + second.errorText(), "");
}

TEST(ConnectionEndpoint, RefusesToServeWhileItsSessionIdIsTaken) {
  ToolServer taken("s", "1");
  PeerSession other(1);
  ASSERT_TRUE(taken.addSession(&other).ok());
  ScriptedIo io({});
  const Status served = ConnectionEndpoint(taken, io).serve();
  EXPECT_EQ(served.message(), "register session: session already exists");
}

}  // namespace
}  // namespace protocol::testing
