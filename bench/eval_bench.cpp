// The calculator's evaluator on a short expression, a long flat one and one
// nested 10,000 levels deep.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "cmd/tarvelo/safe_eval.h"

namespace {

void evalLoop(benchmark::State& state, const std::string& expression) {
  if (const tarvelo::EvalResult check = tarvelo::safeEval(expression); !check.ok()) {
    state.SkipWithError("expression does not evaluate");
    return;
  }
  for (auto _ : state) {
    tarvelo::EvalResult result = tarvelo::safeEval(expression);
    benchmark::DoNotOptimize(result.value);
    benchmark::DoNotOptimize(result.error.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(expression.size()));
  state.counters["bytes"] = static_cast<double>(expression.size());
}

void BM_SafeEval_Short(benchmark::State& state) { evalLoop(state, "2+3*4"); }
BENCHMARK(BM_SafeEval_Short);

// 100 terms mixing all five operators, blanks and decimals.
void BM_SafeEval_100Terms(benchmark::State& state) {
  static const char* const kOps[] = {" + ", "*", " - ", "/", " % "};
  std::string expression = "1";
  for (int k = 1; k < 100; ++k) {
    expression += kOps[k % 5];
    expression += std::to_string(k + 1);
    if (k % 3 == 0) expression += ".25";
  }
  evalLoop(state, expression);
}
BENCHMARK(BM_SafeEval_100Terms);

// "(1+(1+(1+...1)))" nested as many levels as the argument; 10,000 is the
// case of interest, the smaller depths show whether the cost per level holds.
void BM_SafeEval_Nested(benchmark::State& state) {
  const auto depth = state.range(0);
  std::string expression;
  for (std::int64_t k = 0; k < depth; ++k) expression += "(1+";
  expression += '1';
  for (std::int64_t k = 0; k < depth; ++k) expression += ')';
  evalLoop(state, expression);
  state.counters["levels"] = static_cast<double>(depth);
}
BENCHMARK(BM_SafeEval_Nested)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
