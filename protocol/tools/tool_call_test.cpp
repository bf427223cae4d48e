#include "protocol/tools/tool_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jsontext/writer.h"

namespace protocol {
namespace {

std::string jsonString(std::string_view text) {
  std::string out;
  jsontext::writeString(out, text);
  return out;
}

// A result whose one item is `text`, as a plain writer of the whole text has it.
std::string wholeText(std::string_view text) {
  return R"({"content":[{"type":"text","text":)" + jsonString(text) + "}]}";
}

TEST(ToolResult, PiecesWriteAsTheWholeTextWould) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"echo: ", "hello"},
      {"2+3*4", " = ", "14"},
      {"错误：", "除数不能为 0"},
      {"a\"b\\c", "\n\t\x01", "<&>", "\x7F"},
      {"\xE2\x80\xA8", "x", "\xE2\x80\xA9"},
      {"\xFF", "\xC0\x80", "\xED\xA0\x80"},  // bytes that are not well-formed UTF-8
      {std::string(40, 'a'), std::string(17, '"'), "张三"},
  };
  for (const auto& pieces : cases) {
    jsontext::Output out;
    std::string whole;
    ToolResult result(out);
    result.beginText();
    for (const std::string& piece : pieces) {
      result.append(piece);
      whole += piece;
    }
    result.endText();
    result.finish();
    EXPECT_EQ(out.view(), wholeText(whole)) << testing::PrintToString(pieces);

    // The same pieces escaped ahead of time.
    jsontext::Output early;
    ToolResult again(early);
    again.beginText();
    for (const std::string& piece : pieces) again.append(EscapedText(piece));
    again.endText();
    again.finish();
    EXPECT_EQ(early.view(), out.view()) << testing::PrintToString(pieces);
  }
}

TEST(ToolResult, QuotedTextIsAJsonStringInsideTheText) {
  std::vector<std::string> cases = {
      "", "张三", "a\"b", "back\\slash", "<&>", "line\nfeed", "\xE2\x80\xA8", "\xFF", "\\\"\\",
  };
  // Long texts are escaped a piece at a time: sequences of every length, cut
  // and whole, and escapes, across every alignment with a piece's end.
  for (std::size_t shift = 0; shift < 4; ++shift) {
    for (const char* unit : {"张", "\xF0\x9F\x98\x80", "\xE4\xB8", "\xC3\xA9<\"", "\x80\x80\x80\x80"}) {
      std::string text(shift, 'a');
      while (text.size() < 40 * 1024) text += unit;
      cases.push_back(text);
    }
  }
  for (const std::string& text : cases) {
    jsontext::Output out;
    ToolResult result(out);
    result.beginText();
    result.append("{\"name\":");
    result.appendQuoted(text);
    result.append("}");
    result.endText();
    result.finish();
    EXPECT_EQ(out.view(), wholeText("{\"name\":" + jsonString(text) + "}")) << text.substr(0, 40);
  }
}

TEST(ToolResult, IntegersItemsAndErrorResults) {
  const struct {
    std::int64_t value;
    const char* text;
  } ints[] = {{0, "0"}, {-1, "-1"}, {30, "30"}, {INT64_MIN, "-9223372036854775808"}};
  for (const auto& c : ints) {
    jsontext::Output out;
    ToolResult result(out);
    result.beginText();
    result.appendInt(c.value);
    result.endText();
    result.finish();
    EXPECT_EQ(out.view(), wholeText(c.text));
  }

  jsontext::Output out;
  out += "prefix";
  ToolResult result(out);
  result.addText("one");
  result.addText("two");
  result.markError();
  result.finish();
  EXPECT_EQ(
      out.view(),
      R"(prefix{"content":[{"type":"text","text":"one"},{"type":"text","text":"two"}],"isError":true})");

  jsontext::Output none;
  ToolResult empty(none);
  empty.finish();
  EXPECT_EQ(none.view(), R"({"content":[]})");
}

TEST(ToolResult, FailureKeepsItsMessage) {
  jsontext::Output out;
  ToolResult result(out);
  EXPECT_TRUE(result.status().ok());
  result.fail(Status::failure("it broke"));
  EXPECT_FALSE(result.status().ok());
  EXPECT_EQ(result.status().message(), "it broke");
}

TEST(ToolResult, WholeResultsAreWrittenAsGiven) {
  const struct {
    CallToolResult whole;
    std::string written;
  } cases[] = {
      {toolResultText("a<b"), R"({"content":[{"type":"text","text":"a\u003cb"}]})"},
      {{{"x", "y"}, true},
       R"({"content":[{"type":"text","text":"x"},{"type":"text","text":"y"}],"isError":true})"},
  };
  for (const auto& c : cases) {
    const RegisteredTool tool(
        buildTool("t", {}), WholeResultCallback([&](const ServingContext&, const CallToolRequest&) {
          return c.whole;
        }));
    jsontext::Output out;
    ToolResult result(out);
    tool.callback({}, CallToolRequest{}, result);
    EXPECT_TRUE(result.status().ok());
    result.finish();
    EXPECT_EQ(out.view(), c.written);
  }
}

}  // namespace
}  // namespace protocol
