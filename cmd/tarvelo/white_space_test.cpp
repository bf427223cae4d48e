#include "cmd/tarvelo/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelo {
namespace {

TEST(TrimWhiteSpace, RemovesExactlyTheWhiteSpaceCharactersAtBothEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\xC2\x85"
       "x"
       "\xC2\xA0",
       "x"},  // U+0085, U+00A0
      {"\xE1\x9A\x80"
       "x"
       "\xE2\x80\x80\xE2\x80\x8A",
       "x"},  // U+1680, U+2000, U+200A
      {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F"
       "x",
       "x"},                                     // U+2028 U+2029 U+202F U+205F
      {"\xE3\x80\x80上海\xE3\x80\x80", "上海"},  // U+3000
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},                               // U+200B stays
      {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},  // U+FEFF stays
      {"\xE1\xA0\x8E"
       "x",
       "\xE1\xA0\x8E"
       "x"},               // U+180E stays
      {" \xFF ", "\xFF"},  // a stray byte is not space
      {" \x80\xA0 ", "\x80\xA0"},
      {"\xA0 x", "\xA0 x"},  // the second byte of U+00A0 alone is not U+00A0
      // Printable ASCII (0x21 to 0x7F) ends the trimming at once; other
      // control bytes are not white space either.
      {"!~", "!~"},
      {"\x7F", "\x7F"},
      {" \x7F\t", "\x7F"},
      {"\x1F a \x0E", "\x1F a \x0E"},
      {"\x08\x09x\x0D\x0E", "\x08\x09x\x0D\x0E"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trimWhiteSpace(in), out);
}

}  // namespace
}  // namespace tarvelo
