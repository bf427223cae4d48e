#include "jsontext/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "jsontext/document.h"

namespace jsontext {
namespace {

TEST(WriteDouble, ShortestTextPlainOnlyInItsRange) {
  const std::pair<double, std::string> cases[] = {
      {1, "1"},
      {-5, "-5"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {0.000001, "0.000001"},
      {0.00003, "0.00003"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e-10, "1e-10"},
      {123456789012345678.0, "123456789012345680"},
      {12345678901234567890.0, "12345678901234567000"},
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-2.5e-300, "-2.5e-300"},
  };
  for (const auto& [value, text] : cases) {
    std::string out;
    EXPECT_TRUE(writeDouble(out, value));
    EXPECT_EQ(out, text);
  }
  std::string out;
  EXPECT_FALSE(writeDouble(out, std::nan("")));
  EXPECT_FALSE(writeDouble(out, std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(writeDouble(out, -std::numeric_limits<double>::infinity()));
  EXPECT_EQ(out, "");
}

// Texts and their JSON strings: one case of each rule.
const std::pair<std::string, std::string> kEscapeCases[] = {
    {"plain /slash", R"("plain /slash")"},
    {"\"\\", R"("\"\\")"},
    {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
    {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
    {"<a&b>", R"("\u003ca\u0026b\u003e")"},
    {"\x7F", "\"\x7F\""},
    {"\xE4\xB8\xAD\xE6\x96\x87", "\"\xE4\xB8\xAD\xE6\x96\x87\""},
    {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
    {"\xE2\x80\xAA", "\"\xE2\x80\xAA\""},
    {"a\xFF"
     "b",
     R"("a\ufffdb")"},
    {"\xE4\xB8", R"("\ufffd\ufffd")"},
    {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
    {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
};

TEST(WriteInt, DecimalDigitsOnBothSidesOfTheSmallNumberPath) {
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "0"},
      {9, "9"},
      {10, "10"},
      {99, "99"},
      {100, "100"},
      {-1, "-1"},
      {-10, "-10"},
      {12345, "12345"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
  };
  for (const auto& [value, text] : cases) {
    std::string out = "x";
    writeInt(out, value);
    std::string expected = "x";
    expected += text;
    EXPECT_EQ(out, expected) << value;
  }
}

TEST(WriteString, EscapesExactlyTheRuleSet) {
  for (const auto& [text, json] : kEscapeCases) {
    std::string out;
    writeString(out, text);
    EXPECT_EQ(out, json);
  }
}

// What one byte on its own is written as.
std::string escapedByte(unsigned char c) {
  switch (c) {
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    default:
      break;
  }
  if (c < 0x20 || c == '<' || c == '>' || c == '&') {
    const char hex[] = "0123456789abcdef";
    return std::string("\\u00") + hex[c >> 4] + hex[c & 0xF];
  }
  if (c >= 0x80) return "\\ufffd";  // a lone lead or continuation byte
  return std::string(1, static_cast<char>(c));
}

TEST(WriteString, EscapesAlikeAtEveryOffsetAndLength) {
  // Short tails and sixteen-byte blocks are scanned in different ways: each
  // case, and each byte on its own, is placed at every offset of texts up to
  // about forty bytes long.
  std::vector<std::pair<std::string, std::string>> cases;
  for (const auto& [text, json] : kEscapeCases) {
    cases.emplace_back(text, json.substr(1, json.size() - 2));
  }
  for (int c = 0; c < 256; ++c) {
    cases.emplace_back(std::string(1, static_cast<char>(c)),
                       escapedByte(static_cast<unsigned char>(c)));
  }
  for (const auto& [text, escaped] : cases) {
    for (std::size_t before = 0; before <= 20; ++before) {
      for (std::size_t after = 0; after <= 20; ++after) {
        std::string out = "x";
        writeStringContent(out, std::string(before, 'a') + text + std::string(after, 'z'));
        // Built by appending: GCC 12 at -O3 warns falsely (restrict) on "x" + temporary.
        std::string expected = "x";
        expected.append(before, 'a').append(escaped).append(after, 'z');
        ASSERT_EQ(out, expected) << testing::PrintToString(text) << " after " << before
                                 << " bytes, before " << after;
      }
    }
  }
}

TEST(WriteValue, WritesGenericValuesCanonically) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {R"({"a":1,"a":{"z":null,"y":[1.0,1e2,"<"]}})", R"({"a":{"y":[1,100,"\u003c"],"z":null}})"},
      {R"( [ true , false , null , "\u0041" ] )", R"([true,false,null,"A"])"},
      {"9007199254740993", "9007199254740992"},
      {"{}", "{}"},
      {"[[],{}]", "[[],{}]"},
      // Names given more than once, anywhere: the last member of each counts.
      {R"({"b":1,"a":2,"b":3,"a":[4],"c":5,"a":{"x":6}})", R"({"a":{"x":6},"b":3,"c":5})"},
      {R"({"":0,"":1,"":2})", R"({"":2})"},
      {R"({"ab":1,"a":2,"":3,"a":4})", R"({"":3,"a":4,"ab":1})"},
      // An object in order holding one that is not, and the other way round.
      {R"({"a":{"z":1,"y":2},"b":[{"d":1,"c":2}]})", R"({"a":{"y":2,"z":1},"b":[{"c":2,"d":1}]})"},
      {R"({"b":{"a":1,"b":2},"a":{"b":[],"a":{}}})", R"({"a":{"a":{},"b":[]},"b":{"a":1,"b":2}})"},
      // A number that does not convert, replaced by a later member, is not written.
      {R"({"a":1e400,"a":1})", R"({"a":1})"},
  };
  for (const auto& [in, expected] : cases) {
    Document doc;
    ASSERT_TRUE(doc.parse(in)) << doc.error();
    std::string out;
    EXPECT_TRUE(writeValue(out, doc.root()));
    EXPECT_EQ(out, expected);
  }
  Document doc;
  ASSERT_TRUE(doc.parse("[1,1e400]"));
  std::string out;
  EXPECT_FALSE(writeValue(out, doc.root()));
}

TEST(WriteValue, NumbersAtTheEdgesOfTheIntegerShortcut) {
  // Integers of at most 15 characters are written as read; longer ones and
  // every other form go through their double.
  const std::pair<std::string, std::string> cases[] = {
      {"0", "0"},
      {"-0", "-0"},
      {"7", "7"},
      {"-7", "-7"},
      {"999999999999999", "999999999999999"},
      {"-99999999999999", "-99999999999999"},
      {"-999999999999999", "-999999999999999"},
      {"1000000000000000", "1000000000000000"},
      {"9007199254740993", "9007199254740992"},
      {"100000000000000000000000", "1e+23"},
      {"-0.0", "-0"},
      {"1.0", "1"},
      {"1e2", "100"},
      {"1E+2", "100"},
      {"0.5", "0.5"},
  };
  for (const auto& [in, expected] : cases) {
    Document doc;
    ASSERT_TRUE(doc.parse(in)) << doc.error();
    std::string out;
    EXPECT_TRUE(writeValue(out, doc.root()));
    EXPECT_EQ(out, expected) << in;
    double d = 0;
    ASSERT_TRUE(doc.root().toDouble(&d));
    std::string viaDouble;
    ASSERT_TRUE(writeDouble(viaDouble, d));
    EXPECT_EQ(viaDouble, expected) << in;
  }
}

TEST(WriteValue, HandlesTheDeepestValidNesting) {
  std::string text;
  for (int k = 0; k < 5000; ++k) text += "[{\"k\":";
  text += "0";
  for (int k = 0; k < 5000; ++k) text += "}]";
  Document doc;
  ASSERT_TRUE(doc.parse(text)) << doc.error();
  std::string out;
  ASSERT_TRUE(writeValue(out, doc.root()));
  EXPECT_EQ(out, text);
}

}  // namespace
}  // namespace jsontext
