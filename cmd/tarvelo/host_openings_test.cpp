// The opening exchanges of the MCP hosts people use, line for line as those
// hosts send them, against the real binary: the answers they depend on to go
// on (a refused discovery probe, the protocol version offered back, tools/list
// with a progress token, ping) stay byte for byte what they are.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "cmd/tarvelo/server_process.h"

namespace tarvelo::testing {
namespace {

// The golden tools/list result, one line.
std::string toolsListResult() {
  std::ifstream in(TARVELO_TOOLS_LIST, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string initializeAnswer(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":)" + id +
         R"(,"result":{"protocolVersion":"2025-03-26","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"tarvelo","version":"1.0.0"}}})";
}

std::string toolsListAnswer(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":)" + toolsListResult() + "}";
}

std::string pingAnswer(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})";
}

struct Opening {
  const char* host;
  std::vector<std::string> requests;  // lines as the host writes them, without line feeds
  std::vector<std::string> answers;
};

void PrintTo(const Opening& o, std::ostream* os) { *os << o.host; }

class HostOpenings : public ::testing::TestWithParam<Opening> {};

TEST_P(HostOpenings, AnsweredByteForByte) {
  const Opening& o = GetParam();
  std::string input;
  for (const std::string& line : o.requests) input += line + "\n";
  const Outcome run = runServer(input);
  EXPECT_EQ(lines(run.out), o.answers);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit.status, 0);
}

// The tools/list answer is built from the golden file, so these rows are
// functions of it rather than copies.
std::vector<Opening> openings() {
  return {
      // Claude Code probes for the newer session-less protocol first. The probe
      // must be refused as an unknown method: that answer, and the server still
      // reading afterwards, is what makes it fall back to initialize, offering
      // a newer version and clientInfo members the server does not know.
      {"ClaudeCode",
       {R"({"jsonrpc":"2.0","id":"server-discover-probe-1","method":"server/discover","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientInfo":{"name":"claude-code","version":"2.1.328"},"io.modelcontextprotocol/clientCapabilities":{}}}})",
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{"roots":{},"elicitation":{}},"clientInfo":{"name":"claude-code","title":"Claude Code","description":"Anthropic's agentic coding tool","websiteUrl":"https://claude.com/claude-code","version":"2.1.328"}}})",
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
        R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})"},
       {R"({"jsonrpc":"2.0","id":"server-discover-probe-1","error":{"code":-32601,"message":"Method server/discover not found"}})",
        initializeAnswer("0"), toolsListAnswer("1")}},
      // Codex offers 2025-06-18 and asks for the tools with a progress token of 0.
      {"Codex",
       {R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{"elicitation":{}},"clientInfo":{"name":"codex-mcp-client","title":"Codex","version":"0.169.0"}}})",
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
        R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{"progressToken":0}}})"},
       {initializeAnswer("0"), toolsListAnswer("1")}},
      // Gemini CLI offers 2025-06-18, lists the tools and checks health with ping.
      {"GeminiCli",
       {R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{"roots":{"listChanged":true}},"clientInfo":{"name":"gemini-cli-mcp-client-tarvelo","version":"0.61.0"}}})",
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
        R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
        R"({"jsonrpc":"2.0","id":2,"method":"ping"})"},
       {initializeAnswer("0"), toolsListAnswer("1"), pingAnswer("2")}},
  };
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostOpenings, ::testing::ValuesIn(openings()),
                         [](const auto& info) { return std::string(info.param.host); });

}  // namespace
}  // namespace tarvelo::testing
