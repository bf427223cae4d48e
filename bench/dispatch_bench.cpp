// Whole requests through the dispatcher: parse, route, run the tool and write
// the response line, with the full built-in catalogue registered. The output
// buffer is reused, as the serving loop reuses its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/tarvelo/catalogue.h"
#include "jsontext/document.h"
#include "protocol/peer_session.h"
#include "protocol/serving_context.h"
#include "protocol/tool_server.h"

namespace {

struct Fixture {
  protocol::ToolServer server{"tarvelo", "1.0.0"};
  protocol::PeerSession session;
  protocol::ServingContext ctx{&session};

  Fixture() { tarvelo::registerCatalogue(server, tarvelo::systemClock()); }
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
  std::string out;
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
  dispatchLoop(state,
               R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"echo",)"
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
  std::string out;
  for (auto _ : state) {
    out.clear();
    f.server.dispatchMessage(f.ctx, message, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Dispatch_CalculatePreparsed);

}  // namespace
