// Decimal text to double, correctly rounded, independent of the locale.
#pragma once

#include <string>
#include <string_view>

namespace jsontext {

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
