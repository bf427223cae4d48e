// The fast paths against their plain twins, over every case near the edges
// where a shortcut could part from them, and which paths this build took.
#include "jsontext/fast_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jsontext/document.h"
#include "jsontext/number.h"
#include "jsontext/string_scan.h"
#include "jsontext/utf8.h"
#include "jsontext/writer.h"

namespace jsontext {
namespace {

// writeDouble's layout: plain for decimal exponents -6 to 20.
constexpr DecimalLayout kJsonLayout = {-6, 20, 1};

std::string shortest(double value) {
  std::string text;
  appendShortestDecimal(text, value, kJsonLayout);
  return text;
}

TEST(FastPathTwins, WriteDoubleAgreesWithTheShortestDecimalAroundTwoToThe53) {
  // The whole-number path stops below 2^53; either side of that edge, and of
  // each power of ten, both signs, it must write what the general path writes.
  std::vector<double> values;
  const double edge = 9007199254740992.0;  // 2^53
  double up = edge;
  double down = edge;
  for (int k = 0; k < 2000; ++k) {
    values.push_back(up);
    values.push_back(down);
    up = std::nextafter(up, INFINITY);
    down = std::nextafter(down, 0.0);
  }
  for (double p = 1; p < 1e22; p *= 10) {
    for (double d : {-1.0, 0.0, 1.0, 0.5}) values.push_back(p + d);
    values.push_back(std::nextafter(p, 0.0));
    values.push_back(std::nextafter(p, INFINITY));
  }
  for (std::int64_t k = 1; k < 2000; ++k) {
    values.push_back(static_cast<double>(k * k * k));
    // Whole numbers past 2^53, whose shortest digits end in zeros.
    values.push_back(std::ldexp(static_cast<double>(k * k * k | 1), 34));
  }
  values.push_back(0.0);
  for (double v : values) {
    for (double signed_value : {v, -v}) {
      std::string written;
      ASSERT_TRUE(writeDouble(written, signed_value));
      EXPECT_EQ(written, shortest(signed_value)) << std::hexfloat << signed_value;
    }
  }
}

TEST(FastPathTwins, EqualBytesAgreesWithMemcmpOverLengthsToForty) {
  // Each length from 0 to 40, at two alignments, equal and then differing in
  // each one byte (by a low and by a high bit, which lie at opposite ends of a
  // word in the two byte orders).
  char a[48];
  char b[48];
  for (std::size_t n = 0; n <= 40; ++n) {
    for (std::size_t offset : {std::size_t{0}, std::size_t{3}}) {
      for (std::size_t k = 0; k < sizeof a; ++k) {
        a[k] = b[k] = static_cast<char>('a' + (k * 7) % 26);
      }
      EXPECT_TRUE(equalBytes(a + offset, b + offset, n)) << n;
      for (std::size_t at = 0; at < n; ++at) {
        for (unsigned char bit : {0x01, 0x80}) {
          b[offset + at] = static_cast<char>(b[offset + at] ^ bit);
          EXPECT_EQ(equalBytes(a + offset, b + offset, n),
                    std::memcmp(a + offset, b + offset, n) == 0)
              << "length " << n << ", byte " << at << ", bit " << int{bit};
          b[offset + at] = static_cast<char>(b[offset + at] ^ bit);
        }
      }
      // A difference just past the end is not seen.
      b[offset + n] = '#';
      EXPECT_TRUE(equalBytes(a + offset, b + offset, n)) << n;
    }
  }
}

TEST(FastPathTwins, ExactIntegerValueAgreesWithStrtod) {
  const char* const texts[] = {"0",
                               "-0",
                               "7",
                               "-7",
                               "10",
                               "4503599627370496",
                               "999999999999999",
                               "-999999999999999",
                               "100000000000000",
                               "123456789012345",
                               "9007199254740991"};
  for (const char* text : texts) {
    double quick = 0;
    if (!exactIntegerValue(text, &quick)) continue;  // too long, or a portable build
    const double general = std::strtod(text, nullptr);
    EXPECT_EQ(quick, general) << text;
    EXPECT_EQ(std::signbit(quick), std::signbit(general)) << text;
  }
}

// The paths this build is configured to take, named by CMake from the target
// processor and TARVELO_PORTABLE, independently of the header's choice.
TEST(FastPathsTaken, AreTheOnesThisBuildIsConfiguredFor) {
  const std::string expected = TARVELO_EXPECTED_SCAN_PATH;
  const char* taken = kScanPath == ScanPath::kSse2    ? "sse2"
                      : kScanPath == ScanPath::kWords ? "words"
                                                      : "bytes";
  EXPECT_EQ(taken, expected);
  const bool portable = expected == "bytes";
  EXPECT_EQ(kFastPaths, !portable);

  double value = 0;
  EXPECT_EQ(exactIntegerValue("12", &value), !portable) << "the 15-digit integer shortcut";
  const unsigned char han[] = {0xE4, 0xB8, 0xAD};
  EXPECT_EQ(isPlainThreeByteSequence(han), !portable) << "the 3-byte UTF-8 quick test";
}

}  // namespace
}  // namespace jsontext
