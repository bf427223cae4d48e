#include "jsontext/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#ifdef TARVELO_FAST_FLOAT
// The standard library lacks floating-point std::from_chars (libc++ before 20):
// fast_float, the correctly rounded algorithm libstdc++ itself uses, reads instead.
#include <fast_float/fast_float.h>
#endif

namespace jsontext {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the accepted shape; std::from_chars alone would also take "inf", "nan"
// and hexadecimal-free forms such as "1e" prefixes that JSON forbids.
bool wellFormed(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  std::size_t intDigits = 0, fracDigits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++intDigits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == t.size();
}

// For a text that std::from_chars found out of range: whether its magnitude is
// at least 1 (so the range error is an overflow) rather than below 1 (underflow).
bool magnitudeAtLeastOne(std::string_view t) {
  std::size_t i = (!t.empty() && t[0] == '-') ? 1 : 0;
  // Decimal exponent of the first non-zero digit, counted so that a value with
  // exponent >= 0 is at least 1. Saturating arithmetic keeps huge exponents safe.
  std::int64_t position = 0;
  bool seenNonZero = false;
  std::int64_t firstExp = 0;
  for (; i < t.size() && isDigit(t[i]); ++i) {
    if (!seenNonZero && t[i] != '0') seenNonZero = true, firstExp = position;
    ++position;
  }
  std::int64_t intLength = position;
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (std::int64_t k = 0; i < t.size() && isDigit(t[i]); ++i, ++k) {
      if (!seenNonZero && t[i] != '0') seenNonZero = true, firstExp = intLength + k;
    }
  }
  if (!seenNonZero) return false;
  // The first non-zero digit stands for 10^(intLength - 1 - firstExp).
  std::int64_t exponent = intLength - 1 - firstExp;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
    std::int64_t e = 0;
    for (; i < t.size(); ++i) {
      if (e < 1'000'000'000) e = e * 10 + (t[i] - '0');
    }
    exponent += negative ? -e : e;
  }
  return exponent >= 0;
}

// Reads a well-formed text to the nearest double. An out-of-range result is
// reported as std::errc::result_out_of_range whichever library reads.
std::from_chars_result readDouble(std::string_view t, double& value) {
#ifdef TARVELO_FAST_FLOAT
  // fast_float rounds an overflow to infinity and an underflow to a signed zero.
  const auto r = fast_float::from_chars(t.data(), t.data() + t.size(), value);
  if (r.ec == std::errc() && std::isinf(value)) return {r.ptr, std::errc::result_out_of_range};
  return {r.ptr, r.ec};
#else
  return std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
#endif
}

}  // namespace

DecimalStatus decimalToDouble(std::string_view text, double* out) {
  if (exactIntegerValue(text, out)) return DecimalStatus::kOk;
  if (!wellFormed(text)) return DecimalStatus::kInvalid;
  double value = 0;
  const auto [end, ec] = readDouble(text, value);
  if (ec == std::errc()) {
    if (end != text.data() + text.size()) return DecimalStatus::kInvalid;
    *out = value;
    return DecimalStatus::kOk;
  }
  if (ec != std::errc::result_out_of_range) return DecimalStatus::kInvalid;
  if (magnitudeAtLeastOne(text)) return DecimalStatus::kOverflow;
  *out = text[0] == '-' ? -0.0 : 0.0;
  return DecimalStatus::kOk;
}

void appendShortestDecimal(std::string& out, double value, DecimalLayout layout) {
  if (std::signbit(value)) out += '-';
  if (value == 0) {
    out += '0';
    return;
  }
  // std::to_chars in scientific form without a precision gives the shortest
  // round-trip digits as "d[.ddd]e±XX"; only the layout is decided here.
  char buf[64];
  const auto r =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  const char* e = std::find(static_cast<const char*>(buf), static_cast<const char*>(r.ptr), 'e');
  char digits[24];
  std::size_t n = 0;
  for (const char* q = buf; q < e; ++q) {
    if (*q != '.') digits[n++] = *q;
  }
  int exponent = 0;
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, r.ptr, exponent);

  if (exponent >= layout.minPlainExponent && exponent <= layout.maxPlainExponent) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, n);
    } else if (static_cast<std::size_t>(exponent) + 1 >= n) {
      out.append(digits, n);
      out.append(static_cast<std::size_t>(exponent) + 1 - n, '0');
    } else {
      out.append(digits, static_cast<std::size_t>(exponent) + 1);
      out += '.';
      out.append(digits + exponent + 1, n - static_cast<std::size_t>(exponent) - 1);
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits + 1, n - 1);
  }
  out += exponent < 0 ? "e-" : "e+";
  char expBuf[8];
  const auto er =
      std::to_chars(expBuf, expBuf + sizeof expBuf, exponent < 0 ? -exponent : exponent);
  const auto written = static_cast<int>(er.ptr - expBuf);
  if (written < layout.minExponentDigits) {
    out.append(static_cast<std::size_t>(layout.minExponentDigits - written), '0');
  }
  out.append(expBuf, er.ptr);
}

}  // namespace jsontext
