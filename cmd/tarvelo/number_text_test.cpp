#include "cmd/tarvelo/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "jsontext/number.h"
namespace tarvelo {
namespace {

TEST(FormatNumberTest, TextForms) {
  using Limits = std::numeric_limits<double>;
  struct Case {
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {14, "14"},
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {2.0 / 3, "0.6666666666666666"},
      {-1.0 / 3, "-0.3333333333333333"},
      {100.0 / 3, "33.333333333333336"},
      {100000, "100000"},
      {1, "1"},
      {-1, "-1"},
      {999999, "999999"},
      {-999999, "-999999"},
      {-1000000, "-1e+06"},
      {123456, "123456"},
      {999999.5, "999999.5"},
      {1000000, "1e+06"},
      {1234567, "1.234567e+06"},
      {-1234567, "-1.234567e+06"},
      {123456789, "1.23456789e+08"},
      {9007199254740992.0, "9.007199254740992e+15"},  // 2^53
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {Limits::max(), "1.7976931348623157e+308"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1e-05"},
      {0.000012345, "1.2345e-05"},
      {0.00000025, "2.5e-07"},
      {Limits::denorm_min(), "5e-324"},
      // Layout details: zero padding, split digits, three-digit negative exponent, sign.
      {100, "100"},
      {123456.7, "123456.7"},
      {0.5, "0.5"},
      {1.5, "1.5"},
      {-0.001, "-0.001"},
      {1e-100, "1e-100"},
      {-Limits::denorm_min(), "-5e-324"},
      {Limits::min(), "2.2250738585072014e-308"},
      // Not produced by the calculator, but defined.
      {Limits::infinity(), "+Inf"},
      {-Limits::infinity(), "-Inf"},
      {Limits::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.text) << "expected text " << c.text;
  }
}

TEST(FormatNumberTest, PlainWholeNumbersAreTheDigitsFormatNumberWrites) {
  // The calculator writes the integer itself when there is one; formatNumber
  // defines the text.
  using Limits = std::numeric_limits<double>;
  const struct {
    double value;
    bool whole;
  } cases[] = {
      {14, true},
      {-1, true},
      {999999, true},
      {-999999, true},
      {1, true},
      {0.0, false},
      {-0.0, false},
      {1000000, false},
      {-1000000, false},
      {999999.5, false},
      {0.5, false},
      {-0.5, false},
      {1e300, false},
      {Limits::denorm_min(), false},
      {Limits::infinity(), false},
      {-Limits::infinity(), false},
      {Limits::quiet_NaN(), false},
  };
  for (const auto& c : cases) {
    const auto whole = plainWholeNumber(c.value);
    ASSERT_EQ(whole.has_value(), c.whole) << formatNumber(c.value);
    if (whole) {
      EXPECT_EQ(std::to_string(*whole), formatNumber(c.value));
    }
  }
}

TEST(FormatNumberTest, WholeNumbersHaveTheTextOfTheGeneralLayout) {
  // Whole numbers below a million take a shortcut; the general layout is its twin.
  for (double v = -1000100; v <= 1000100; v += v > -2000 && v < 2000 ? 1 : 997) {
    std::string general;
    jsontext::appendShortestDecimal(general, v, {-4, 5, 2});
    EXPECT_EQ(formatNumber(v), general) << v;
    if (const auto whole = plainWholeNumber(v)) {
      EXPECT_EQ(std::to_string(*whole), general) << v;
    }
  }
}

}  // namespace
}  // namespace tarvelo
