// The string scanners alone, each implementation on the same text: how far
// ahead of the byte loop the 8-byte-word and SSE2 paths run, for long plain
// text and for the short strings that fill a request line (bytes/s of text).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "jsontext/string_scan.h"

namespace {

using jsontext::ScanKind;

using Scanner = std::size_t (*)(const unsigned char*, std::size_t, std::size_t);

// Scans `text` to its end, stop by stop, as a reader passing over it would.
void scanLoop(benchmark::State& state, Scanner scan, const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    std::size_t at = 0, stops = 0;
    while ((at = scan(p, text.size(), at)) < text.size()) {
      ++at;
      ++stops;
    }
    benchmark::DoNotOptimize(stops);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

const std::string kAscii1K = [] {
  std::string s;
  while (s.size() < 1024) s += "The quick brown fox jumps over the lazy dog 0123456789. ";
  return s.substr(0, 1024);
}();
const std::string kShort = "calculate";  // a short member value, as in a request line

template <ScanKind kKind>
void BM_ScanBytes_Ascii1K(benchmark::State& state) {
  scanLoop(state, jsontext::scanBytes<kKind>, kAscii1K);
}
template <ScanKind kKind>
void BM_ScanWords_Ascii1K(benchmark::State& state) {
  scanLoop(state, jsontext::scanWords<kKind>, kAscii1K);
}
template <ScanKind kKind>
void BM_ScanBytes_Short(benchmark::State& state) {
  scanLoop(state, jsontext::scanBytes<kKind>, kShort);
}
template <ScanKind kKind>
void BM_ScanWords_Short(benchmark::State& state) {
  scanLoop(state, jsontext::scanWords<kKind>, kShort);
}
// The table lookup for short texts, and the entry the reader and writer use.
template <ScanKind kKind>
void BM_ScanShort_Short(benchmark::State& state) {
  scanLoop(state, jsontext::scanShort<kKind>, kShort);
}
template <ScanKind kKind>
void BM_ScanString_Short(benchmark::State& state) {
  scanLoop(state, jsontext::scanString<kKind>, kShort);
}
BENCHMARK(BM_ScanBytes_Ascii1K<ScanKind::kRead>);
BENCHMARK(BM_ScanWords_Ascii1K<ScanKind::kRead>);
BENCHMARK(BM_ScanBytes_Ascii1K<ScanKind::kWrite>);
BENCHMARK(BM_ScanWords_Ascii1K<ScanKind::kWrite>);
BENCHMARK(BM_ScanBytes_Short<ScanKind::kWrite>);
BENCHMARK(BM_ScanWords_Short<ScanKind::kWrite>);
BENCHMARK(BM_ScanShort_Short<ScanKind::kWrite>);
BENCHMARK(BM_ScanString_Short<ScanKind::kWrite>);

#if JSONTEXT_HAVE_SSE2
template <ScanKind kKind>
void BM_ScanSse2_Ascii1K(benchmark::State& state) {
  scanLoop(state, jsontext::scanSse2<kKind>, kAscii1K);
}
template <ScanKind kKind>
void BM_ScanSse2_Short(benchmark::State& state) {
  scanLoop(state, jsontext::scanSse2<kKind>, kShort);
}
BENCHMARK(BM_ScanSse2_Ascii1K<ScanKind::kRead>);
BENCHMARK(BM_ScanSse2_Ascii1K<ScanKind::kWrite>);
BENCHMARK(BM_ScanSse2_Short<ScanKind::kWrite>);
#endif

}  // namespace
