// The block-at-a-time string paths against their byte-at-a-time twins.
//
// For arbitrary bytes:
//  - scanShort, scanWords, scanSse2 and scanString find the same byte as
//    scanBytes, for both stop sets, from every starting point near either end
//    and from a sample between;
//  - writeString writes exactly the bytes of a plain byte loop over the text;
//  - a JSON string token made of the bytes (a quote, then the bytes) reads as
//    a byte loop decodes it: the same text, or the same error at the same offset.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "jsontext/document.h"
#include "jsontext/string_scan.h"
#include "jsontext/utf8.h"
#include "jsontext/writer.h"

namespace {

using fuzzcheck::require;
using jsontext::ScanKind;

template <ScanKind kKind>
void checkScanners(const unsigned char* p, std::size_t n) {
  for (std::size_t from = 0; from <= n; ++from) {
    // Every start near either end, and a sample in between.
    if (from >= 64 && n - from >= 64 && from % 61 != 0) continue;
    const std::size_t want = jsontext::scanBytes<kKind>(p, n, from);
    require(jsontext::scanShort<kKind>(p, n, from) == want, "scanShort differs from scanBytes");
    require(jsontext::scanWords<kKind>(p, n, from) == want, "scanWords differs from scanBytes");
    require(jsontext::scanString<kKind>(p, n, from) == want, "scanString differs from scanBytes");
#if JSONTEXT_HAVE_SSE2
    require(jsontext::scanSse2<kKind>(p, n, from) == want, "scanSse2 differs from scanBytes");
#endif
  }
}

// writeString one byte at a time.
std::string referenceWrite(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::string out = "\"";
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c >= 0x80) {
      const std::size_t len = jsontext::utf8SequenceLength(p + i, n - i);
      if (len == 0) {
        out += "\\ufffd";
        ++i;
      } else if (len == 3 && c == 0xE2 && p[i + 1] == 0x80 && (p[i + 2] & 0xFE) == 0xA8) {
        out += p[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
        i += 3;
      } else {
        out.append(text.data() + i, len);
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&') {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out + "\"";
}

// The string token that starts at text[0] (a quote), decoded one byte at a
// time. Gives the offset just past it, or sets `error` as the reader words it.
std::size_t referenceRead(std::string_view text, std::string& decoded, std::string& error) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  auto fail = [&](const char* what, std::size_t at) {
    error = std::string(what) + " at offset " + std::to_string(at);
    return std::size_t{0};
  };
  auto hex4 = [&](std::size_t at, std::uint32_t* out) {
    if (n - at < 4) return false;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const unsigned char c = p[at + k];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      v = v << 4 | static_cast<std::uint32_t>(digit);
    }
    *out = v;
    return true;
  };
  std::size_t i = 1;
  while (i < n) {
    const unsigned char c = p[i];
    if (c == '"') return i + 1;
    if (c < 0x20) return fail("control character in string", i);
    if (c >= 0x80) {
      const std::size_t len = jsontext::utf8SequenceLength(p + i, n - i);
      decoded.append(len == 0 ? jsontext::kReplacementUtf8 : text.substr(i, len));
      i += len == 0 ? 1 : len;
      continue;
    }
    if (c != '\\') {
      decoded += static_cast<char>(c);
      ++i;
      continue;
    }
    if (i + 1 >= n) return fail("unterminated string", n);
    const char* simple = nullptr;
    switch (p[i + 1]) {
      case '"':
        simple = "\"";
        break;
      case '\\':
        simple = "\\";
        break;
      case '/':
        simple = "/";
        break;
      case 'b':
        simple = "\b";
        break;
      case 'f':
        simple = "\f";
        break;
      case 'n':
        simple = "\n";
        break;
      case 'r':
        simple = "\r";
        break;
      case 't':
        simple = "\t";
        break;
      case 'u':
        break;
      default:
        return fail("invalid escape in string", i);
    }
    if (simple != nullptr) {
      decoded += simple;
      i += 2;
      continue;
    }
    std::uint32_t cp = 0;
    if (!hex4(i + 2, &cp)) return fail("invalid \\u escape in string", i);
    i += 6;
    std::uint32_t low = 0;
    if (cp >= 0xD800 && cp <= 0xDBFF && n - i >= 6 && p[i] == '\\' && p[i + 1] == 'u' &&
        hex4(i + 2, &low) && low >= 0xDC00 && low <= 0xDFFF) {
      i += 6;
      jsontext::appendUtf8(decoded, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      decoded += jsontext::kReplacementUtf8;
    } else {
      jsontext::appendUtf8(decoded, cp);
    }
  }
  return fail("unterminated string", i);
}

void checkReader(std::string_view input) {
  const std::string text = "\"" + std::string(input);
  std::string decoded, error;
  std::size_t end = referenceRead(text, decoded, error);
  if (error.empty()) {
    // What follows the token must be white space for the whole text to parse.
    while (end < text.size() &&
           (text[end] == ' ' || text[end] == '\t' || text[end] == '\n' || text[end] == '\r')) {
      ++end;
    }
    if (end != text.size()) error = "extra text after the value at offset " + std::to_string(end);
  }
  jsontext::Document doc;
  const bool parsed = doc.parse(text);
  require(parsed == error.empty(), "the reader and the byte loop disagree about validity");
  if (parsed) {
    require(doc.root().text() == decoded, "the reader decodes differently from the byte loop");
  } else {
    require(doc.error() == error, "the reader's error differs from the byte loop's");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkScanners<ScanKind::kRead>(data, size);
  checkScanners<ScanKind::kWrite>(data, size);
  std::string written;
  jsontext::writeString(written, input);
  require(written == referenceWrite(input), "writeString differs from the byte loop");
  checkReader(input);
  return 0;
}
