/*
 * Checks the block scans of string_scan.h against the plain byte loop, and the quick three-byte
 * UTF-8 test against the full one. The stop sets are first pinned byte by byte, which makes the
 * byte loop a sound reference for the sweep over lengths, positions and starts. A table of fixed
 * positions then checks scanString without relying on that loop.
 */
#include "jsontext/string_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "jsontext/utf8.h"

namespace jsontext {
namespace {

// The scans compare bytes as unsigned; through a signed char, 0x80 and up would look negative.
const auto* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Every implementation the build has, for one kind, against the byte loop.
template <ScanKind kKind>
void expectAllAgree(std::string_view text, std::size_t from) {
  // scanBytes asks stopsScan directly, so an error in the kStops table shows up as a difference.
  const std::size_t want = scanBytes<kKind>(bytes(text), text.size(), from);
  EXPECT_EQ(scanShort<kKind>(bytes(text), text.size(), from), want)
      << "table, from " << from << " in " << testing::PrintToString(std::string(text));
  EXPECT_EQ(scanWords<kKind>(bytes(text), text.size(), from), want)
      << "words, from " << from << " in " << testing::PrintToString(std::string(text));
#if JSONTEXT_HAVE_SSE2
  // scanString leaves tails under sixteen bytes to scanShort, so only a direct call starts
  // scanSse2 inside its overlapping tail: with 20 bytes and from 10, it loads bytes 4 to 19 and
  // drops the lowest 6 bits.
  EXPECT_EQ(scanSse2<kKind>(bytes(text), text.size(), from), want)
      << "sse2, from " << from << " in " << testing::PrintToString(std::string(text));
#endif
  EXPECT_EQ(scanString<kKind>(bytes(text), text.size(), from), want);
}

TEST(StringScan, StopSetsByByte) {
  // An int counter, since an unsigned char would wrap to 0 before reaching 256.
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    const bool read = c < 0x20 || c >= 0x80 || c == '"' || c == '\\';
    EXPECT_EQ(stopsScan<ScanKind::kRead>(u), read) << c;
    EXPECT_EQ(stopsScan<ScanKind::kWrite>(u), read || c == '<' || c == '>' || c == '&') << c;
  }
}

TEST(StringScan, FindsTheFirstStopAtEachPlace) {
  // Each byte value alone at every position of texts from 0 to 40 bytes, from
  // starting before, at and after it: the blocks' edges, the tails and the short texts.
  for (std::size_t length = 0; length <= 40; ++length) {
    for (int c = 0; c < 256; ++c) {
      for (std::size_t at = 0; at < length; ++at) {
        // 'x' is in neither stop set, so only the byte placed at `at` can end a scan.
        std::string text(length, 'x');
        text[at] = static_cast<char>(c);
        // Starting at at + 1 puts a possible stop just behind the scan, which must not report it
        // even when the last block loads it again.
        for (std::size_t from : {std::size_t{0}, std::size_t{1}, at, at + 1, length}) {
          if (from > length) continue;
          expectAllAgree<ScanKind::kRead>(text, from);
          expectAllAgree<ScanKind::kWrite>(text, from);
        }
      }
    }
  }
}

TEST(StringScan, Cases) {
  const struct {
    std::string_view text;
    std::size_t from, read, write;
  } cases[] = {
      {"", 0, 0, 0},
      {"plain", 0, 5, 5},
      {"plain", 5, 5, 5},
      {"a<b>c&d\"e", 0, 7, 1},
      {"a<b>c&d\"e", 2, 7, 3},
      {"0123456789abcdef\"", 0, 16, 16},
      {"0123456789abcde\\", 0, 15, 15},
      {"0123456789abcdefg\x1F", 0, 17, 17},
      {"0123456789abcdefg\x7F", 0, 18, 18},  // U+007F is copied as it is
      {"\xE5\xBC\xA0\xE4\xB8\x89", 0, 0, 0},
      {"0123456789abcdef0123456789abcde\xC2\xA0", 3, 31, 31},
      {"=;?%'\x21\x7E", 0, 7, 7},  // neighbours of the stop bytes
      {"0123456789abcdef0123456789abcdef0123456789", 17, 42, 42},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scanString<ScanKind::kRead>(bytes(c.text), c.text.size(), c.from), c.read) << c.text;
    EXPECT_EQ(scanString<ScanKind::kWrite>(bytes(c.text), c.text.size(), c.from), c.write)
        << c.text;
    expectAllAgree<ScanKind::kRead>(c.text, c.from);
    expectAllAgree<ScanKind::kWrite>(c.text, c.from);
  }
}

TEST(StringScan, PlainThreeByteTestAgreesWithTheFullCheck) {
  // The edges of the continuation range 80 to BF, and of the narrower second-byte ranges after E0,
  // ED, F0 and F4.
  const unsigned char tails[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int lead = 0; lead < 256; ++lead) {
    for (unsigned char second : tails) {
      for (unsigned char third : tails) {
        const unsigned char p[3] = {static_cast<unsigned char>(lead), second, third};
        // The quick test is off in a portable build: always false there.
        const bool want = kFastPaths && lead >= 0xE1 && lead <= 0xEF && lead != 0xED &&
                          utf8SequenceLength(p, 3) == 3;
        // E0 A0 80 is well-formed, yet the quick test must refuse it: E0 and ED need tighter
        // second-byte limits than it checks.
        EXPECT_EQ(isPlainThreeByteSequence(p), want)
            << lead << " " << int{second} << " " << int{third};
      }
    }
  }
}

}  // namespace
}  // namespace jsontext
