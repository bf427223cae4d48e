// The text form in which the calculator prints a double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvelo {

// Formats `value` with its shortest round-trip decimal digits (the fewest significant digits
// that read back to exactly `value`; among equally short candidates the nearest one).
// With d1.d2...dn x 10^e the normalised form of those digits:
//  - e < -4 or e >= 6: exponent form "d1[.d2...dn]e±XX", the exponent with at least two
//    digits (1e+06, 1.234567e+06, 1e-05, 5e-324, 1.7976931348623157e+308);
//  - otherwise plain form without exponent, grouping or trailing zeros (123456, 0.0001).
// Zero is "0", negative zero "-0", negative values start with '-'. Non-finite values, which
// the calculator never prints, give "+Inf", "-Inf" and "NaN".
// Pure function; safe to call from several threads at once.
std::string formatNumber(double value);

// The integer whose decimal digits formatNumber(value) is, when there is one: for the whole
// values of magnitude below 1e6 but zero (written with the sign of -0). Lets a caller write
// those digits without building the text.
std::optional<std::int64_t> plainWholeNumber(double value);

}  // namespace tarvelo
