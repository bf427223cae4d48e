// The JSON writer: string escaping on four kinds of text, a tool's text
// written in pieces, shortest round-trip doubles, and generic values as the
// response id is written.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "jsontext/document.h"
#include "jsontext/writer.h"
#include "protocol/tools/tool_call.h"

namespace {

void writeStringLoop(benchmark::State& state, const std::string& text) {
  jsontext::Output out;
  for (auto _ : state) {
    out.clear();
    jsontext::writeString(out, text);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

// Plain ASCII, nothing to escape.
void BM_WriteString_Ascii(benchmark::State& state) {
  std::string text;
  while (text.size() < 1000) text += "The quick brown fox jumps over the lazy dog 0123456789. ";
  writeStringLoop(state, text);
}
BENCHMARK(BM_WriteString_Ascii);

// Chinese text: three-byte UTF-8 sequences, all passed through unchanged.
void BM_WriteString_Chinese(benchmark::State& state) {
  std::string text;
  while (text.size() < 1000)
    text += "计算一个数学表达式，支持加减乘除与括号。查询指定城市的模拟天气信息。";
  writeStringLoop(state, text);
}
BENCHMARK(BM_WriteString_Chinese);

// Text where many bytes need an escape: quotes, backslashes, controls, <>&,
// U+2028 and a malformed byte.
void BM_WriteString_Escapes(benchmark::State& state) {
  std::string text;
  while (text.size() < 1000) {
    text += "say \"hi\"\n\tpath C:\\tmp\\x <b>&amp;</b> \x01\x1f line\xe2\x80\xa8sep \xff end\r\n";
  }
  writeStringLoop(state, text);
}
BENCHMARK(BM_WriteString_Escapes);

// A short ASCII string, as most strings of an answer are: the scanner's tail.
void BM_WriteString_Short(benchmark::State& state) { writeStringLoop(state, "echo: hello"); }
BENCHMARK(BM_WriteString_Short);

// A short Chinese name: a tail of three-byte sequences, validated as it is copied.
void BM_WriteString_ShortChinese(benchmark::State& state) { writeStringLoop(state, "张三"); }
BENCHMARK(BM_WriteString_ShortChinese);

// The profile tool's text in pieces through ToolResult: constants escaped
// ahead of time, the integer, and the name quoted inside the text.
void BM_ToolResult_Profile(benchmark::State& state) {
  const protocol::EscapedText age("{\"age\":"), name(",\"name\":"),
      rest(",\"note\":\"这是一条来自内置演示 MCP 服务的测试数据\",\"role\":\"演示用户\"}");
  jsontext::Output out;
  for (auto _ : state) {
    out.clear();
    protocol::ToolResult result(out);
    result.beginText();
    result.append(age);
    result.appendInt(30);
    result.append(name);
    result.appendQuoted("张三");
    result.append(rest);
    result.endText();
    result.finish();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_ToolResult_Profile);

// A mix of doubles: integers, short and long fractions, both exponent forms, -0.
void BM_WriteDouble_Mix(benchmark::State& state) {
  static const double kValues[] = {14.0,      0.1,           -0.0,       3.141592653589793,
                                   1e21,      1e-7,          123456.789, -2.5,
                                   1.0 / 3.0, 6.02214076e23, 5e-324,     1.7976931348623157e308,
                                   42.0,      0.3,           -1e-6,      9007199254740993.0};
  jsontext::Output out;
  for (auto _ : state) {
    out.clear();
    for (double v : kValues) jsontext::writeDouble(out, v);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::size(kValues)));
}
BENCHMARK(BM_WriteDouble_Mix);

void writeValueLoop(benchmark::State& state, const std::string& text) {
  jsontext::Document doc;
  if (!doc.parse(text)) {
    state.SkipWithError(("input does not parse: " + doc.error()).c_str());
    return;
  }
  const jsontext::Value value = doc.root();
  jsontext::Output out;
  for (auto _ : state) {
    out.clear();
    bool ok = jsontext::writeValue(out, value);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The common request id: one integer, written back as a double.
void BM_WriteValue_NumberId(benchmark::State& state) { writeValueLoop(state, "1234"); }
BENCHMARK(BM_WriteValue_NumberId);

// A small object id: members re-sorted by name on output.
void BM_WriteValue_ObjectId(benchmark::State& state) {
  writeValueLoop(state, R"({"seq":17,"client":"cli-7","retry":false,"tag":null})");
}
BENCHMARK(BM_WriteValue_ObjectId);

}  // namespace
