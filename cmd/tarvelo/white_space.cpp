#include "cmd/tarvelo/white_space.h"

#include <cstdint>

#include "jsontext/utf8.h"

namespace tarvelo {
namespace {

bool isWhiteSpace(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point of the well-formed sequence of `len` bytes at p.
std::uint32_t decode(const unsigned char* p, std::size_t len) {
  switch (len) {
    case 1:
      return p[0];
    case 2:
      return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    case 3:
      return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    default:
      return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
             (p[3] & 0x3Fu);
  }
}

// Length of the character at p (0 when it is not well-formed).
std::size_t charLength(const unsigned char* p, std::size_t n) {
  return p[0] < 0x80 ? 1 : jsontext::utf8SequenceLength(p, n);
}

}  // namespace

std::string_view trimWhiteSpace(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t begin = 0, end = text.size();
  // A printable ASCII byte (0x21 to 0x7F) ends either loop at once: most texts
  // start and end with one.
  while (begin < end) {
    if (p[begin] > 0x20 && p[begin] < 0x80) break;
    const std::size_t len = charLength(p + begin, end - begin);
    if (len == 0 || !isWhiteSpace(decode(p + begin, len))) break;
    begin += len;
  }
  while (end > begin) {
    if (p[end - 1] > 0x20 && p[end - 1] < 0x80) break;
    // The last character starts at most three continuation bytes back.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (p[start] & 0xC0) == 0x80) --start;
    const std::size_t len = charLength(p + start, end - start);
    if (len != end - start || !isWhiteSpace(decode(p + start, len))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tarvelo
