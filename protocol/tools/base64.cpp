#include "protocol/tools/base64.h"

#include <array>
#include <cstdint>

#include "protocol/texts.h"

namespace protocol {
namespace {

constexpr std::int8_t kPad = -2;
constexpr std::int8_t kInvalid = -1;

constexpr std::array<std::int8_t, 256> kTable = [] {
  std::array<std::int8_t, 256> t{};
  t.fill(kInvalid);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int k = 0; k < 64; ++k)
    t[static_cast<unsigned char>(alphabet[k])] = static_cast<std::int8_t>(k);
  t['='] = kPad;
  return t;
}();

}  // namespace

Status decodeBase64(std::string_view text, std::string* bytes) {
  std::string& out = *bytes;
  out.clear();
  auto fail = [&](std::size_t at) {
    out.clear();
    return Status::failure(badCursorText(at));
  };
  std::size_t i = 0;
  auto nextSignificant = [&]() {
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
  };
  for (;;) {
    nextSignificant();
    if (i >= text.size()) return Status::success();
    const std::size_t groupStart = i;
    int values[4];
    int count = 0;  // characters of the group that are not padding
    int pads = 0;
    for (int slot = 0; slot < 4; ++slot) {
      nextSignificant();
      if (i >= text.size()) return fail(groupStart);
      const std::int8_t v = kTable[static_cast<unsigned char>(text[i])];
      if (v == kInvalid) return fail(i);
      if (v == kPad) {
        // Padding may fill only the last one or two places of a group.
        if (slot < 2) return fail(i);
        ++pads;
      } else {
        if (pads > 0) return fail(i);
        values[count++] = v;
      }
      ++i;
    }
    const std::uint32_t bits = (static_cast<std::uint32_t>(values[0]) << 18) |
                               (static_cast<std::uint32_t>(values[1]) << 12) |
                               (count > 2 ? static_cast<std::uint32_t>(values[2]) << 6 : 0) |
                               (count > 3 ? static_cast<std::uint32_t>(values[3]) : 0);
    out += static_cast<char>(bits >> 16);
    if (count > 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (count > 3) out += static_cast<char>(bits & 0xFF);
    if (pads > 0) {
      // Nothing but line breaks may follow the padding.
      nextSignificant();
      if (i < text.size()) return fail(i);
      return Status::success();
    }
  }
}

}  // namespace protocol
