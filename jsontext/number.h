// Decimal text to double, correctly rounded, independent of the locale.
#pragma once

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

}  // namespace jsontext
