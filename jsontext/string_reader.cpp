// Decoding the strings the block scan cannot keep in the source: escapes,
// and bytes that are not well-formed UTF-8.
#include <cstring>
#include <string>

#include "jsontext/parser.h"
#include "jsontext/string_scan.h"
#include "jsontext/utf8.h"

namespace jsontext {
namespace {

// Decoding a string with more than this many bytes of text after its start
// makes room for all of them.
constexpr std::size_t kRoomForRestBytes = 64 * 1024;

}  // namespace

bool StringReader::skipUtf8Run(std::size_t* i) const {
  std::size_t k = *i;
  bool wellFormed = true;
  while (k < n_ && p_[k] >= 0x80) {
    if (n_ - k >= 3 && isPlainThreeByteSequence(p_ + k)) {
      k += 3;
      continue;
    }
    const std::size_t len = utf8SequenceLength(p_ + k, n_ - k);
    if (len == 0) {
      wellFormed = false;
      break;
    }
    k += len;
  }
  *i = k;
  return wellFormed;
}

bool StringReader::hex4(std::size_t at, std::uint32_t* out) const {
  if (n_ - at < 4) return false;
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const unsigned char c = p_[at + k];
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= c - '0';
    else if (c >= 'a' && c <= 'f')
      v |= c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v |= c - 'A' + 10;
    else
      return false;
  }
  *out = v;
  return true;
}

bool StringReader::rest(std::size_t start, std::size_t i, StringEnd* end) {
  for (;;) {
    if (i >= n_) return doc_.fail("unterminated string", i);
    const unsigned char c = p_[i];
    if (c == '"') {
      *end = {i + 1, false, start, i - start};
      return true;
    }
    if (c < 0x20) return doc_.fail("control character in string", i);
    if (c == '\\' || !skipUtf8Run(&i)) return decode(start, i, end);
    i = scanString<ScanKind::kRead>(p_, n_, i);
  }
}

bool StringReader::decode(std::size_t start, std::size_t i, StringEnd* end) {
  // Decoded straight into the Document's storage, after the strings before it.
  std::string& out = doc_.decoded_;
  const std::size_t at = out.size();
  // A string in a long text may be long: room for all of the text's rest at
  // once, rather than doubling (two buffers alive while one is copied into
  // the other). Room that decoding does not fill is never touched.
  if (n_ - start > kRoomForRestBytes && out.capacity() - at < n_ - start) {
    out.reserve(at + (n_ - start));
  }
  out.append(reinterpret_cast<const char*>(p_ + start), i - start);
  while (i < n_) {
    const std::size_t plain = scanString<ScanKind::kRead>(p_, n_, i);
    out.append(reinterpret_cast<const char*>(p_ + i), plain - i);
    i = plain;
    if (i >= n_) break;
    const unsigned char c = p_[i];
    if (c == '"') {
      if (out.size() > kMostTextBytes) return doc_.fail("text too long", i);
      doc_.bases_[1] = out.data();  // where the strings decoded so far now are
      *end = {i + 1, true, at, out.size() - at};
      return true;
    }
    if (c < 0x20) return doc_.fail("control character in string", i);
    if (c >= 0x80) {
      const std::size_t len = utf8SequenceLength(p_ + i, n_ - i);
      if (len == 0) {
        out += kReplacementUtf8;
        ++i;
      } else {
        out.append(reinterpret_cast<const char*>(p_ + i), len);
        i += len;
      }
      continue;
    }
    if (i + 1 >= n_) return doc_.fail("unterminated string", n_);
    const unsigned char e = p_[i + 1];
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint32_t cp = 0;
        if (!hex4(i + 2, &cp)) return doc_.fail("invalid \\u escape in string", i);
        i += 6;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low = 0;
          if (n_ - i >= 6 && p_[i] == '\\' && p_[i + 1] == 'u' && hex4(i + 2, &low) &&
              low >= 0xDC00 && low <= 0xDFFF) {
            i += 6;
            appendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
          } else {
            out += kReplacementUtf8;  // a lone high surrogate; what follows is read on its own
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          out += kReplacementUtf8;
        } else {
          appendUtf8(out, cp);
        }
        continue;
      }
      default:
        return doc_.fail("invalid escape in string", i);
    }
    i += 2;
  }
  return doc_.fail("unterminated string", i);
}

}  // namespace jsontext
