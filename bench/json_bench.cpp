// The JSON reader on the texts the server meets: request lines, a tools/list
// answer, string-heavy text and one large array of numbers. One Document is
// reused across iterations, as the reader of a serving loop does.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "cmd/tarvelo/catalogue.h"
#include "jsontext/document.h"
#include "protocol/mcp/tool_server.h"
#include "protocol/peer_session.h"
#include "protocol/serving/serving_io.h"
#include "protocol/serving/serving_limits.h"
#include "protocol/serving_context.h"

namespace {

void parseLoop(benchmark::State& state, const std::string& text) {
  jsontext::Document doc;
  if (!doc.parse(text)) {
    state.SkipWithError(("input does not parse: " + doc.error()).c_str());
    return;
  }
  for (auto _ : state) {
    bool ok = doc.parse(text);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

// A typical tools/call request line.
const std::string kToolsCallLine =
    R"({"jsonrpc":"2.0","id":1234,"method":"tools/call","params":{"name":"calculate",)"
    R"("arguments":{"expression":"(12.5+3)*4-7/2"}}})";

void BM_Parse_ToolsCallLine(benchmark::State& state) { parseLoop(state, kToolsCallLine); }
BENCHMARK(BM_Parse_ToolsCallLine);

// The same line into a new Document each time: the price of not reusing one
// (its node list grows from empty again, one allocation per doubling).
void BM_Parse_ToolsCallLineFreshDocument(benchmark::State& state) {
  const std::string& line = kToolsCallLine;
  for (auto _ : state) {
    jsontext::Document doc;
    bool ok = doc.parse(line);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_Parse_ToolsCallLineFreshDocument);

// The server's own tools/list answer: nested objects, Chinese descriptions.
void BM_Parse_ToolsListResponse(benchmark::State& state) {
  protocol::ToolServer server("tarvelo", "1.0.0");
  tarvelo::registerCatalogue(server, protocol::hostClock());
  protocol::PeerSession session{protocol::ServingLimits::kNotificationLines};
  const protocol::ServingContext ctx{&session};
  std::string response;
  server.dispatchMessage(ctx, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", response);
  while (!response.empty() && response.back() == '\n') response.pop_back();
  parseLoop(state, response);
}
BENCHMARK(BM_Parse_ToolsListResponse);

// Strings with every kind of escape, surrogate pairs and raw UTF-8.
void BM_Parse_StringHeavy(benchmark::State& state) {
  std::string text = "[";
  for (int k = 0; k < 64; ++k) {
    if (k > 0) text += ',';
    text += R"("line one\nline \"two\"\tand a tab \\ back\/slash \u00e9\u4e2d\u6587 )"
            R"(\ud83d\ude00 连云港的天气：晴，气温 18℃ — café ünïcödé ✓")";
  }
  text += ']';
  parseLoop(state, text);
}
BENCHMARK(BM_Parse_StringHeavy);

// About 1 MB of numbers: integers, decimals, negatives and exponents.
void BM_Parse_NumberArray1MB(benchmark::State& state) {
  static const char* const kNumbers[] = {"0",        "7",       "-42",          "3.14159",
                                         "1234567",  "-0.001",  "6.02214076e23", "1e-7",
                                         "99.5",     "-1E+10",  "18446744073709551615",
                                         "2.5"};
  std::string text = "[";
  std::size_t k = 0;
  while (text.size() < (std::size_t{1} << 20)) {
    if (k > 0) text += ',';
    text += kNumbers[k % std::size(kNumbers)];
    ++k;
  }
  text += ']';
  parseLoop(state, text);
}
BENCHMARK(BM_Parse_NumberArray1MB);

}  // namespace
