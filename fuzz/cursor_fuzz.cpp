// tools/list cursors: base64 decoding of arbitrary bytes.
//
// The decoder is compared with a straightforward decoder written here from the
// documented rules (standard alphabet, '=' padding filling only the last one or
// two places of the last group, CR and LF skipped anywhere, leftover bits
// ignored): same verdict, same bytes, same error offset. Besides:
//  - a failure points inside the text;
//  - decoded bytes, encoded again by the encoder here, decode to the same bytes,
//    and that encoding differs from the text (less its line breaks) at most in
//    the leftover bits of the last character before the padding.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "protocol/texts.h"
#include "protocol/tools/base64.h"

namespace {

using fuzzcheck::require;

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                            std::uint32_t{static_cast<unsigned char>(bytes[i + 2])};
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

int sextet(char c) {
  const std::size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

struct Decoded {
  bool ok = true;
  std::size_t errorOffset = 0;
  std::string bytes;
};

Decoded referenceDecode(std::string_view text) {
  // The significant characters with their offsets.
  struct Char {
    char c;
    std::size_t at;
  };
  std::vector<Char> chars;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') chars.push_back({text[i], i});
  }
  Decoded d;
  auto failAt = [&](std::size_t at) {
    d.ok = false;
    d.errorOffset = at;
    d.bytes.clear();
    return d;
  };
  for (std::size_t g = 0; g < chars.size(); g += 4) {
    std::uint32_t bits = 0;
    int data = 0;
    int pads = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      if (g + k >= chars.size()) return failAt(chars[g].at);
      const Char ch = chars[g + k];
      if (ch.c == '=') {
        if (k < 2) return failAt(ch.at);
        ++pads;
        continue;
      }
      const int v = sextet(ch.c);
      if (v < 0 || pads > 0) return failAt(ch.at);
      bits |= static_cast<std::uint32_t>(v) << (18 - 6 * k);
      ++data;
    }
    // data characters carry 6 * data bits: 2, 3 or 4 characters give 1, 2 or 3 bytes.
    for (int b = 0; b < data - 1; ++b) d.bytes += static_cast<char>((bits >> (16 - 8 * b)) & 0xFF);
    if (pads > 0 && g + 4 < chars.size()) return failAt(chars[g + 4].at);
  }
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  const protocol::Status result = protocol::decodeBase64(text, &bytes);
  const Decoded expected = referenceDecode(text);

  require(result.ok() == expected.ok, "decoder and reference disagree about validity");
  if (!result.ok()) {
    require(expected.errorOffset < size, "error offset outside the text");
    require(result.message() == protocol::badCursorText(expected.errorOffset),
            "error offset differs from the reference");
    require(bytes.empty(), "a failed decoding leaves bytes behind");
    return 0;
  }
  require(bytes == expected.bytes, "decoded bytes differ from the reference");

  const std::string encoded = encode(bytes);
  std::string again;
  require(protocol::decodeBase64(encoded, &again).ok() && again == bytes,
          "re-encoded bytes do not decode the same");

  std::string significant;
  for (char c : text) {
    if (c != '\r' && c != '\n') significant += c;
  }
  require(significant.size() == encoded.size(), "encoding length differs from the text");
  const std::size_t pad = encoded.find('=');
  const std::size_t last = (pad == std::string::npos ? encoded.size() : pad);
  for (std::size_t k = 0; k < encoded.size(); ++k) {
    if (encoded[k] == significant[k]) continue;
    // Only the last data character of a padded text may carry leftover bits.
    require(pad != std::string::npos && k + 1 == last, "text differs from its canonical encoding");
  }
  return 0;
}
