#include "cmd/tarvelo/number_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace tarvelo {

std::string formatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";

  // std::to_chars in scientific form without a precision yields the shortest round-trip
  // digits (nearest candidate on ties) as "d[.ddd]e±XX", the exponent with at least two
  // digits, which is exactly the exponent text wanted. Only the layout is decided here.
  char buffer[32];  // the longest such text, "2.2250738585072014e-308", has 23 characters
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific)
          .ptr;
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  std::size_t ePos = scientific.find('e');
  std::string digits(1, scientific[0]);
  if (ePos > 1) digits.append(scientific.substr(2, ePos - 2));  // skip the '.'
  int exponent = 0;
  std::from_chars(scientific.data() + ePos + 2, end, exponent);
  if (scientific[ePos + 1] == '-') exponent = -exponent;

  std::string text = std::signbit(value) ? "-" : "";
  const int n = static_cast<int>(digits.size());
  if (exponent < -4 || exponent >= 6) {
    text += digits[0];
    if (n > 1) text.append(".").append(digits, 1);
    text.append(scientific.substr(ePos));
  } else if (exponent >= 0) {
    // Plain form, magnitude at least 1: pad whole numbers with zeros, else split the digits.
    const int intDigits = exponent + 1;
    if (n <= intDigits) {
      text.append(digits).append(static_cast<std::size_t>(intDigits - n), '0');
    } else {
      text.append(digits, 0, static_cast<std::size_t>(intDigits))
          .append(".")
          .append(digits, static_cast<std::size_t>(intDigits));
    }
  } else {
    // Plain form, magnitude below 1: "0." then -exponent-1 zeros, then all digits.
    text.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
  }
  return text;
}

}  // namespace tarvelo
