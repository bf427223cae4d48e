// The complete server through the binary: the tool listing, cursors, calls of
// unknown tools and unreadable requests, a whole session, many calls in flight.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cmd/tarvelo/server_process.h"

namespace tarvelo::testing {
namespace {

// The exact tools/list result, kept in one file that the end-to-end tests and
// the bundle manifest read too.
std::string goldenToolsList() {
  std::ifstream file(TARVELO_TOOLS_LIST, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

struct ListedTool {
  std::string name;
  std::string text;  // its exact compact JSON text
};

// The tools of a {"tools":[...]} text, in order. Every tool's text ends with
// its "name" member (members are written in byte order).
std::vector<ListedTool> listedTools(const std::string& list) {
  const std::string head = R"({"tools":[)";
  EXPECT_EQ(list.compare(0, head.size(), head), 0) << list;
  std::vector<ListedTool> tools;
  int depth = 0;
  bool inString = false;
  std::size_t start = 0;
  for (std::size_t k = head.size(); k < list.size(); ++k) {
    const char c = list[k];
    if (inString) {
      if (c == '\\') ++k;
      if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{') {
      if (depth++ == 0) start = k;
    } else if (c == '}' && --depth == 0) {
      std::string text = list.substr(start, k + 1 - start);
      const std::size_t name = text.rfind(R"(,"name":")");
      EXPECT_NE(name, std::string::npos) << text;
      tools.push_back({text.substr(name + 9, text.size() - name - 11), std::move(text)});
    }
  }
  return tools;
}

// The texts of the tools whose names are byte-wise greater than `after`, comma-separated.
std::string toolsAfter(const std::vector<ListedTool>& tools, const std::string& after) {
  std::string out;
  for (const ListedTool& tool : tools) {
    if (tool.name > after) out += (out.empty() ? "" : ",") + tool.text;
  }
  return out;
}

TEST(Catalogue, GoldenListHoldsTheBuiltInToolsInNameOrder) {
  const std::vector<ListedTool> tools = listedTools(goldenToolsList());
  std::set<std::string> names;
  for (std::size_t k = 0; k < tools.size(); ++k) {
    if (k > 0) {
      EXPECT_LT(tools[k - 1].name, tools[k].name);
    }
    names.insert(tools[k].name);
  }
  for (const char* tool : {"calculate", "echo", "get_time", "get_user_profile", "weather_query"})
    EXPECT_TRUE(names.contains(tool)) << tool;
}

std::string listAnswer(int id, const std::string& tools) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{"tools":[)" + tools +
         "]}}";
}

TEST(Catalogue, ListsEveryToolExactlyAndHonoursCursors) {
  const std::vector<ListedTool> tools = listedTools(goldenToolsList());
  const std::string all = toolsAfter(tools, "");
  const std::string afterEcho = toolsAfter(tools, "echo");
  ASSERT_EQ(afterEcho, toolsAfter(tools, "f"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", listAnswer(1, all)},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{}})", listAnswer(2, all)},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":{"cursor":""}})",
       listAnswer(3, all)},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/list","params":{"cursor":"ZWNobw=="}})",
       listAnswer(4, afterEcho)},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/list","params":{"cursor":"Zg=="}})",
       listAnswer(5, afterEcho)},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/list","params":{"cursor":"d2VhdGhlcl9xdWVyeQ=="}})",
       listAnswer(6, toolsAfter(tools, "weather_query"))},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/list","params":{"cursor":"ZWNo\r\nbw=="}})",
       listAnswer(7, afterEcho)},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/list","params":{"cursor":"ab!d"}})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32602,"message":"illegal base64 data at input byte 2"}})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/list","params":{"cursor":"abc"}})",
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32602,"message":"illegal base64 data at input byte 0"}})"},
      {R"({"jsonrpc":"2.0","id":10,"method":"tools/list","params":{"cursor":5}})",
       R"({"jsonrpc":"2.0","id":10,"error":{"code":-32600,"message":"unparsable tools/list request: params.cursor: expected string, found number"}})"},
      {R"({"jsonrpc":"2.0","id":11,"method":"tools/list","params":[]})",
       R"({"jsonrpc":"2.0","id":11,"error":{"code":-32600,"message":"unparsable tools/list request: params: expected object, found array"}})"},
  };
  std::string input;
  std::vector<std::string> expected;
  for (const auto& [line, answer] : cases) {
    input += line + "\n";
    expected.push_back(answer);
  }
  const Outcome run = runServer(input);
  EXPECT_EQ(lines(run.out), expected);
}

TEST(Catalogue, RefusesUnknownToolsAndUnreadableCalls) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"name":"ECHO"})", "error -32602: tool 'ECHO' not found: tool not found"},
      {R"({})", "error -32602: tool '' not found: tool not found"},
      {R"({"name":"\u0065cho2"})", "error -32602: tool 'echo2' not found: tool not found"},
      {R"("x")",
       "error -32600: unparsable tools/call request: params: expected object, found string"},
      {R"({"name":5})",
       "error -32600: unparsable tools/call request: params.name: expected string, found number"},
      {R"({"name":"echo","_meta":[]})",
       "error -32600: unparsable tools/call request: params._meta: expected object, found array"},
      {R"({"name":"echo","arguments":{"a":[{"b":1e400}]}})",
       "error -32600: unparsable tools/call request: params.arguments: number out of range for a "
       "double"},
      {R"({"name":"echo","_meta":null,"arguments":{"text":"ok"},"extra":1e400})", "echo: ok"},
      {R"({"name":"echo","_meta":{"progressToken":1},"arguments":{"text":"ok"}})", "echo: ok"},
      // Names match ignoring ASCII case; of several members the last that is not null counts.
      {R"({"NAME":"nope","Name":"echo","ARGUMENTS":{"text":"a"},"arguments":null})", "echo: a"},
      {R"({"name":"echo","_META":5})",
       "error -32600: unparsable tools/call request: params._meta: expected object, found number"},
      {R"({"name":"echo","arguments":[1e400]})",
       "error -32600: unparsable tools/call request: params.arguments: number out of range for a "
       "double"},
  };
  std::vector<std::string> params;
  for (const auto& c : cases) params.push_back(c.first);
  const auto answers = callTools(params);
  for (std::size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(answerText(answers[k]), cases[k].second) << cases[k].first;
}

TEST(Catalogue, FullSessionGivesTheExactLines) {
  ServerProcess server("Asia/Shanghai");
  const auto send = [&](const std::string& line) { ASSERT_TRUE(server.write(line + "\n")); };
  send(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"probe","version":"0.1"}}})");
  EXPECT_EQ(
      server.readLine(),
      R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-03-26","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"tarvelo","version":"1.0.0"}}})");
  send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  EXPECT_EQ(server.readLine(), R"({"jsonrpc":"2.0","id":2,"result":)" + goldenToolsList() + "}");
  const auto call = [&](int id, const std::string& params) {
    send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":)" +
         params + "}");
    const auto line = server.readLine();
    return line ? *line : std::string("no answer");
  };
  EXPECT_EQ(
      call(3, R"({"name":"calculate","arguments":{"expression":"2+3*4"}})"),
      R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"2+3*4 = 14"}]}})");
  EXPECT_EQ(call(4, R"({"name":"echo","arguments":{"text":"hi"}})"),
            R"({"jsonrpc":"2.0","id":4,"result":{"content":[{"type":"text","text":"echo: hi"}]}})");
  EXPECT_EQ(
      call(5, R"({"name":"get_user_profile","arguments":{"name":"张三<&>","age":30.7}})"),
      R"({"jsonrpc":"2.0","id":5,"result":{"content":[{"type":"text","text":"{\"age\":30,\"name\":\"张三\\u003c\\u0026\\u003e\",\"note\":\"这是一条来自内置演示 MCP 服务的测试数据\",\"role\":\"演示用户\"}"}]}})");
  const std::string time = answerText(call(6, R"({"name":"get_time","arguments":{"ignored":1}})"));
  EXPECT_TRUE(std::regex_match(
      time, std::regex("当前时间：[0-9]{4}-[0-9]{2}-[0-9]{2} "
                       "[0-9]{2}:[0-9]{2}:[0-9]{2}（星期(日|一|二|三|四|五|六)）")))
      << time;
  const std::string weather =
      answerText(call(7, R"({"name":"weather_query","arguments":{"city":" 北京 "}})"));
  EXPECT_TRUE(
      std::regex_match(weather, std::regex("【北京】今天 (晴|多云|小雨|阴|晴转多云)，气温 "
                                           "(18|19|2[0-9]|3[0-2])℃，空气质量：良（模拟数据）")))
      << weather;
  server.closeInput();
  EXPECT_EQ(server.wait().status, 0);
  EXPECT_EQ(server.stderrText(), "");
  EXPECT_EQ(server.stdoutRest(), "");
}

TEST(Catalogue, ManyCallsInFlightAreEachAnsweredOnceWithTheirId) {
  constexpr int kCalls = 2000;
  std::string input;
  for (int k = 0; k < kCalls; ++k) {
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(k) +
             R"(,"method":"tools/call","params":{"name":"calculate","arguments":{"expression":")" +
             std::to_string(k) + "+1\"}}}\n";
    if (k % 10 == 0)
      input += R"({"jsonrpc":"2.0","id":"p)" + std::to_string(k) +
               R"(","method":"ping"})"
               "\n";
  }
  const Outcome run = runServer(input);
  std::set<std::string> seen;
  std::vector<std::string> pings;
  for (const std::string& line : lines(run.out)) {
    if (line.find("\"id\":\"p") != std::string::npos) {
      pings.push_back(line);
      continue;
    }
    EXPECT_TRUE(seen.insert(line).second) << "answered twice: " << line;
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCalls));
  for (int k = 0; k < kCalls; ++k) {
    const std::string expected = R"({"jsonrpc":"2.0","id":)" + std::to_string(k) +
                                 R"(,"result":{"content":[{"type":"text","text":")" +
                                 std::to_string(k) + "+1 = " + std::to_string(k + 1) + "\"}]}}";
    EXPECT_TRUE(seen.contains(expected)) << expected;
  }
  // Answers of the reading loop keep the order of their requests.
  ASSERT_EQ(pings.size(), static_cast<std::size_t>(kCalls / 10));
  for (int k = 0; k < kCalls / 10; ++k) {
    EXPECT_EQ(pings[k],
              R"({"jsonrpc":"2.0","id":"p)" + std::to_string(k * 10) + R"(","result":{}})");
  }
  EXPECT_EQ(run.exit.status, 0);
}

}  // namespace
}  // namespace tarvelo::testing
