#include "cmd/tarvelo/number_text.h"

#include <cmath>
#include <string>

#include "jsontext/number.h"

namespace tarvelo {

std::string formatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";

  // Whole numbers below 1e6 in magnitude (but zero, for the sign of -0) are
  // plain, and their shortest digits are their own.
  if (value != 0 && std::fabs(value) < 1e6 && value == std::trunc(value)) {
    return std::to_string(static_cast<long long>(value));
  }
  // Exponent form below 1e-4 and from 1e6 on, with at least two exponent digits.
  std::string text;
  jsontext::appendShortestDecimal(text, value, {-4, 5, 2});
  return text;
}

}  // namespace tarvelo
