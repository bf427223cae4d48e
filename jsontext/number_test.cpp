#include "jsontext/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace jsontext {
namespace {

const std::string kOverflowBound =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775"
    "8720709633028641669288791094655554785194040263065748867150582068190890200070838367627385484581"
    "7711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699"
    "508093042880177904174497792";

struct Case {
  std::string text;
  DecimalStatus status;
  double value;  // when kOk
};

TEST(DecimalToDouble, RoundsCorrectlyAndReportsRange) {
  const double max = std::numeric_limits<double>::max();
  const double minSub = std::numeric_limits<double>::denorm_min();
  const Case cases[] = {
      {"0", DecimalStatus::kOk, 0},
      {"-0", DecimalStatus::kOk, -0.0},
      {"1.5", DecimalStatus::kOk, 1.5},
      {"1.", DecimalStatus::kOk, 1},
      {".5", DecimalStatus::kOk, 0.5},
      {"007", DecimalStatus::kOk, 7},
      {"1E2", DecimalStatus::kOk, 100},
      {"1e+2", DecimalStatus::kOk, 100},
      {"9007199254740993", DecimalStatus::kOk, 9007199254740992.0},  // tie to even
      {"0.1", DecimalStatus::kOk, 0.1},
      {"5e-324", DecimalStatus::kOk, minSub},
      {"2.4703282292062328e-324", DecimalStatus::kOk, minSub},  // just above half: rounds up
      {"2e-324", DecimalStatus::kOk, 0},                        // below half: underflow to 0
      {"-1e-400", DecimalStatus::kOk, -0.0},
      {"0." + std::string(400, '0') + "1", DecimalStatus::kOk, 0},
      {"1.7976931348623157e308", DecimalStatus::kOk, max},
      {"1.7976931348623158e308", DecimalStatus::kOk, max},
      // 2^1024 - 2^970 is the tie between the largest double and infinity.
      {kOverflowBound, DecimalStatus::kOverflow, 0},
      {kOverflowBound.substr(0, 308) + "1.99", DecimalStatus::kOk, max},
      {"1.7976931348623157999e308", DecimalStatus::kOk, max},
      {"1" + std::string(309, '0'), DecimalStatus::kOverflow, 0},
      {"1e400", DecimalStatus::kOverflow, 0},
      {"-1e400", DecimalStatus::kOverflow, 0},
      {"1e999999999999999999999", DecimalStatus::kOverflow, 0},
      {"0e999999999999999999999", DecimalStatus::kOk, 0},
      {"0.0001e-999999999999999", DecimalStatus::kOk, 0},
      {".", DecimalStatus::kInvalid, 0},
      {"", DecimalStatus::kInvalid, 0},
      {"+1", DecimalStatus::kInvalid, 0},
      {"inf", DecimalStatus::kInvalid, 0},
      {"nan", DecimalStatus::kInvalid, 0},
      {"0x10", DecimalStatus::kInvalid, 0},
      {"1e", DecimalStatus::kInvalid, 0},
      {"1.2.3", DecimalStatus::kInvalid, 0},
      {" 1", DecimalStatus::kInvalid, 0},
  };
  for (const Case& c : cases) {
    std::string shown = c.text.substr(0, 40);
    if (shown.size() < c.text.size()) shown += "...";
    SCOPED_TRACE(shown);
    double out = 12345;
    const DecimalStatus status = decimalToDouble(c.text, &out);
    ASSERT_EQ(status, c.status);
    if (status == DecimalStatus::kOk) {
      EXPECT_EQ(out, c.value);
      EXPECT_EQ(std::signbit(out), std::signbit(c.value));
    } else {
      EXPECT_EQ(out, 12345);
    }
  }
}

}  // namespace
}  // namespace jsontext
