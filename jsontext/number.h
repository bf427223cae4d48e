// Decimal text to double, correctly rounded, independent of the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "jsontext/fast_paths.h"

namespace jsontext {

// A whole number of at most this many digits is below 10^15 < 2^53: a double
// holds it exactly, so it converts without rounding, and JSON's integer text
// of it (no leading zeros) is also its shortest text as a double.
inline constexpr std::size_t kExactIntegerDigits = 15;

// The value of `text` when it is an optional '-' and 1 to kExactIntegerDigits
// digits, the quick and exact conversion of the usual number; false, leaving
// *out untouched, for any other text, and always in a portable build, whose
// callers then take the general conversion (decimalToDouble) alone.
inline bool exactIntegerValue(std::string_view text, double* out) {
  if constexpr (!kFastPaths) return false;
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t first = negative ? 1 : 0;
  if (text.size() == first || text.size() - first > kExactIntegerDigits) return false;
  std::uint64_t v = 0;
  for (std::size_t k = first; k < text.size(); ++k) {
    const unsigned digit = static_cast<unsigned char>(text[k]) - unsigned{'0'};
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  *out = negative ? -static_cast<double>(v) : static_cast<double>(v);
  return true;
}

enum class DecimalStatus { kOk, kOverflow, kInvalid };

// Converts `text`, a decimal number in the form digits[.digits][e[+-]digits] with
// an optional leading '-' (a lone leading or trailing '.' is accepted: ".5", "1."),
// to the nearest double, ties to even, however many digits it has.
//  - kOk: *out holds the value; a magnitude too small for a double gives the
//    nearest subnormal or a zero with the text's sign.
//  - kOverflow: the correctly rounded value would be infinite; *out is untouched.
//  - kInvalid: the whole text is not such a number; *out is untouched.
DecimalStatus decimalToDouble(std::string_view text, double* out);

// How a double is laid out from its shortest digits d1.d2...dn x 10^e: plain
// decimal when e lies in [minPlainExponent, maxPlainExponent], otherwise
// d1[.d2...dn]e±N with N written with at least minExponentDigits digits.
struct DecimalLayout {
  int minPlainExponent;
  int maxPlainExponent;
  int minExponentDigits;
};

// Appends a finite `value` as the shortest decimal text that reads back as the
// same double (of equally short candidates the nearest), laid out as `layout`
// says; "-" leads negative values and negative zero ("-0").
void appendShortestDecimal(std::string& out, double value, DecimalLayout layout);

}  // namespace jsontext
