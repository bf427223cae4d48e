// UTF-8 well-formedness, byte by byte, as the JSON reader and writer need it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "jsontext/fast_paths.h"

namespace jsontext {

// Length (2 to 4) of the well-formed multi-byte sequence that starts at p[0],
// or 0 when p[0] does not start one within the n available bytes. Overlong
// forms, encoded surrogates and code points above U+10FFFF are not well-formed.
inline std::size_t utf8SequenceLength(const unsigned char* p, std::size_t n) {
  const unsigned char c = p[0];
  auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < n && p[i] >= lo && p[i] <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// Whether the three bytes at p[0] (all available) are a well-formed sequence
// led by E1 to EF but ED: U+1000 to U+FFFF but the surrogates, which holds
// CJK text and most other scripts' bulk. A faster first test than
// utf8SequenceLength, for runs of such text; always false in a portable
// build, whose callers then take the full test alone.
inline bool isPlainThreeByteSequence(const unsigned char* p) {
  if constexpr (!kFastPaths) return false;
  return p[0] >= 0xE1 && p[0] <= 0xEF && p[0] != 0xED && (p[1] & 0xC0) == 0x80 &&
         (p[2] & 0xC0) == 0x80;
}

// Writes the UTF-8 form of a Unicode scalar value (not a surrogate) at `to`,
// which has room for four bytes; returns how many it wrote.
inline std::size_t encodeUtf8(std::uint32_t cp, char* to) {
  if (cp < 0x80) {
    to[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    to[0] = static_cast<char>(0xC0 | (cp >> 6));
    to[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    to[0] = static_cast<char>(0xE0 | (cp >> 12));
    to[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    to[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  to[0] = static_cast<char>(0xF0 | (cp >> 18));
  to[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  to[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  to[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Appends the UTF-8 form of a Unicode scalar value (not a surrogate).
inline void appendUtf8(std::string& out, std::uint32_t cp) {
  char bytes[4];
  out.append(bytes, encodeUtf8(cp, bytes));
}

inline constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

}  // namespace jsontext
