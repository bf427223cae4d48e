// Standard base64 (RFC 4648, alphabet with '+' and '/', '=' padding), as
// tools/list cursors use it. Carriage returns and line feeds are skipped
// anywhere; bits left over in the last group need not be zero.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace protocol {

struct Base64Result {
  std::string bytes;
  bool ok = true;
  std::size_t errorOffset = 0;  // when !ok: offset into the text, from 0
};

// On failure errorOffset is: the offset of a byte outside the alphabet (or of a
// misplaced '='); for a text that ends inside a group of four, the offset at
// which that group began.
Base64Result decodeBase64(std::string_view text);

}  // namespace protocol
