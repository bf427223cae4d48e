#include "cmd/tarvelo/number_text.h"

#include <cmath>
#include <string>

#include "jsontext/number.h"

namespace tarvelo {

std::optional<std::int64_t> plainWholeNumber(double value) {
  // Whole numbers below 1e6 in magnitude (but zero, for the sign of -0) are
  // plain, and their shortest digits are their own. NaN fails every test.
  if (value != 0 && std::fabs(value) < 1e6 && value == std::trunc(value)) {
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

std::string formatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (const auto whole = plainWholeNumber(value)) return std::to_string(*whole);
  // Exponent form below 1e-4 and from 1e6 on, with at least two exponent digits.
  std::string text;
  jsontext::appendShortestDecimal(text, value, {-4, 5, 2});
  return text;
}

}  // namespace tarvelo
