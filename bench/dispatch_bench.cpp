// Whole requests through the dispatcher: parse, route, run the tool and write
// the response line, with the full built-in catalogue registered. The output
// buffer is reused, as the serving loop reuses its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/tarvelo/catalogue.h"
#include "jsontext/document.h"
#include "protocol/mcp/envelope.h"
#include "protocol/mcp/tool_server.h"
#include "protocol/peer_session.h"
#include "protocol/serving/serving_io.h"
#include "protocol/serving/serving_limits.h"
#include "protocol/serving_context.h"
#include "protocol/tools/tool_call.h"

namespace {

struct Fixture {
  protocol::ToolServer server{"tarvelo", "1.0.0"};
  protocol::PeerSession session{protocol::ServingLimits::kNotificationLines};
  protocol::ServingContext ctx{&session};

  Fixture() { tarvelo::registerCatalogue(server, protocol::hostClock()); }
};

// Fails the benchmark unless `line` gets a result (not an error) answer.
bool answers(benchmark::State& state, Fixture& f, std::string_view line) {
  std::string out;
  f.server.dispatchMessage(f.ctx, line, out);
  if (out.find("\"result\":") == std::string::npos) {
    state.SkipWithError(("unexpected answer: " + out).c_str());
    return false;
  }
  return true;
}

void dispatchLoop(benchmark::State& state, std::string_view line) {
  Fixture f;
  if (!answers(state, f, line)) return;
  jsontext::Output out;
  std::size_t answerBytes = 0;
  for (auto _ : state) {
    out.clear();
    f.server.dispatchMessage(f.ctx, line, out);
    answerBytes = out.size();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["answer_bytes"] = static_cast<double>(answerBytes);
}

void BM_Dispatch_Ping(benchmark::State& state) {
  dispatchLoop(state, R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
}
BENCHMARK(BM_Dispatch_Ping);

void BM_Dispatch_ToolsList(benchmark::State& state) {
  dispatchLoop(state, R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})");
}
BENCHMARK(BM_Dispatch_ToolsList);

void BM_Dispatch_Calculate(benchmark::State& state) {
  dispatchLoop(state,
               R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"calculate",)"
               R"("arguments":{"expression":"2+3*4"}}})");
}
BENCHMARK(BM_Dispatch_Calculate);

void BM_Dispatch_Echo(benchmark::State& state) {
  dispatchLoop(state, R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"echo",)"
                      R"("arguments":{"text":"hello"}}})");
}
BENCHMARK(BM_Dispatch_Echo);

// The same calculate request already parsed: the dispatcher's share alone.
void BM_Dispatch_CalculatePreparsed(benchmark::State& state) {
  const std::string line =
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"calculate",)"
      R"("arguments":{"expression":"2+3*4"}}})";
  Fixture f;
  if (!answers(state, f, line)) return;
  jsontext::Document message;
  message.parse(line);
  jsontext::Output out;
  for (auto _ : state) {
    out.clear();
    f.server.dispatchMessage(f.ctx, message, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Dispatch_CalculatePreparsed);

void BM_Dispatch_Profile(benchmark::State& state) {
  dispatchLoop(
      state, R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_user_profile",)"
             R"("arguments":{"name":"张三","age":30}}})");
}
BENCHMARK(BM_Dispatch_Profile);

// The tool side of one tools/call: find the tool, run it on arguments parsed
// ahead of time and close its result, as callTool does after reading params.
void toolCallLoop(benchmark::State& state, std::string_view name, std::string_view arguments) {
  Fixture f;
  jsontext::Document parsed;
  const protocol::ToolCallback* callback = f.server.findTool(name);
  if (callback == nullptr || !parsed.parse(arguments)) {
    state.SkipWithError("unknown tool or arguments that do not parse");
    return;
  }
  const protocol::CallToolRequest request{name, parsed.root(), {}};
  jsontext::Output out;
  for (auto _ : state) {
    out.clear();
    protocol::ToolResult result(out);
    (*f.server.findTool(name))(f.ctx, request, result);
    result.finish();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["answer_bytes"] = static_cast<double>(out.size());
}

void BM_ToolCall_Calculate(benchmark::State& state) {
  toolCallLoop(state, "calculate", R"({"expression":"2+3*4"})");
}
BENCHMARK(BM_ToolCall_Calculate);

void BM_ToolCall_Echo(benchmark::State& state) {
  toolCallLoop(state, "echo", R"({"text":"hello"})");
}
BENCHMARK(BM_ToolCall_Echo);

void BM_ToolCall_Profile(benchmark::State& state) {
  toolCallLoop(state, "get_user_profile", R"({"name":"张三","age":30})");
}
BENCHMARK(BM_ToolCall_Profile);

// What the message loop does for each line of the throughput mix (calculate,
// echo, get_user_profile in turn, ids counting up), framing and I/O aside:
// parse into its one Document, read the envelope once, dispatch it.
void BM_Loop_BenchMix(benchmark::State& state) {
  const std::string lines[] = {
      R"({"jsonrpc":"2.0","id":1000,"method":"tools/call","params":{"name":"calculate",)"
      R"("arguments":{"expression":"2+3*4"}}})",
      R"({"jsonrpc":"2.0","id":1001,"method":"tools/call","params":{"name":"echo",)"
      R"("arguments":{"text":"hello"}}})",
      R"({"jsonrpc":"2.0","id":1002,"method":"tools/call","params":{"name":"get_user_profile",)"
      R"("arguments":{"name":"张三","age":30}}})",
  };
  Fixture f;
  for (const std::string& line : lines) {
    if (!answers(state, f, line)) return;
  }
  jsontext::Document message;
  jsontext::Output out;
  std::size_t k = 0;
  for (auto _ : state) {
    const std::string& line = lines[k];
    k = k == 2 ? 0 : k + 1;
    out.clear();
    message.parse(line);
    protocol::Envelope envelope;
    const bool readable = protocol::readEnvelope(message.root(), &envelope);
    benchmark::DoNotOptimize(envelope.method);
    f.server.dispatchEnvelope(f.ctx, readable ? &envelope : nullptr, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Loop_BenchMix);

}  // namespace
