#include "cmd/tarvelo/number_text.h"

#include <cmath>

#include "jsontext/number.h"

namespace tarvelo {

std::string formatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";

  // Exponent form below 1e-4 and from 1e6 on, with at least two exponent digits.
  std::string text;
  jsontext::appendShortestDecimal(text, value, {-4, 5, 2});
  return text;
}

}  // namespace tarvelo
