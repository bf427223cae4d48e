// Standard base64 (RFC 4648, alphabet with '+' and '/', '=' padding), as
// tools/list cursors use it. Carriage returns and line feeds are skipped
// anywhere; bits left over in the last group need not be zero.
#pragma once

#include <string>
#include <string_view>

#include "protocol/status.h"

namespace protocol {

// Decodes `text` into `*bytes` (replacing what was there). A failure says
// "illegal base64 data at input byte N", N counted from 0: the offset of a
// byte outside the alphabet (or of a misplaced '='); for a text that ends
// inside a group of four, the offset at which that group began. `*bytes` is
// empty after a failure.
Status decodeBase64(std::string_view text, std::string* bytes);

}  // namespace protocol
