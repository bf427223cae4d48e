#include "cmd/tarvelo/safe_eval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/tarvelo/number_text.h"

namespace tarvelo {
namespace {

using namespace std::string_literals;

const std::string kBadFactor = "表达式格式错误（无法识别的字符）";
const std::string kBadNumber = "数字格式错误: ";
const std::string kMissingParen = "缺少右括号";
const std::string kDivisionByZero = "除数不能为 0";
const std::string kModuloByZero = "取模除数不能为 0";
const std::string kInvalidResult = "计算结果无效";
const std::string kTrailing = "无法解析的表达式（非法字符）";

// The value as the calculator prints it (so negative zero shows as -0), or the error message.
std::string outcome(const EvalResult& result) {
  if (!result.ok()) {
    EXPECT_EQ(result.value, 0) << "a failure carries the value 0";
    return result.error;
  }
  return formatNumber(result.value);
}

struct Case {
  std::string expression;
  std::string expected;  // value text or error message
};

void expectOutcomes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown = c.expression.substr(0, 80);
    if (shown.size() < c.expression.size()) shown += "...";
    EXPECT_EQ(outcome(safeEval(c.expression)), c.expected)
        << "expression (" << c.expression.size() << " bytes): " << shown;
  }
}

TEST(SafeEvalTest, ValuesAndFailures) {
  const std::string X = "1" + std::string(308, '0');  // finite; X*10 overflows
  // 2^1024 - 2^970: halfway between the largest double and 2^1024; ties-to-even rounds it up.
  const std::string kHalfwayAboveMax =
      "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490"
      "1797758720709633028641669288791094655554785194040263065748867150582068190890200070838367"
      "6273854845817711531764475730270069855571366959622842914819860834936475292719074168444365"
      "510704342711559699508093042880177904174497792";
  std::string justBelowHalfway = kHalfwayAboveMax;
  justBelowHalfway.back() = '1';
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const std::string smallestSubnormal = "0." + std::string(323, '0') + "5";

  expectOutcomes({
      // Precedence, associativity, blanks.
      {"2+3*4", "14"},
      {"(2+3)*4", "20"},
      {" \t2 + 3\t", "5"},
      {"8/2/2", "2"},
      {"1-2-3", "-4"},
      {"2*3%4", "2"},
      {"10/4", "2.5"},
      {"1+2*3-4/2%3", "5"},
      {"10-(2-3)", "11"},
      {"2*(3+4)*5", "70"},
      {"( 1 + 2 ) * 3", "9"},
      {"((((1))))", "1"},
      // Remainder of truncated division, sign of the dividend, negative zero kept.
      {"7%3", "1"},
      {"(0-7)%3", "-1"},
      {"7%(0-3)", "1"},
      {"5.5%2", "1.5"},
      {"(0-6)%3", "-0"},
      {"(0-1)*0", "-0"},
      {"(0-1)*0-0", "-0"},
      {"((0-1)*0)", "-0"},
      // Literals.
      {"0.1+0.2", "0.30000000000000004"},
      {"007", "7"},
      {"1.", "1"},
      {".5", "0.5"},
      {"1.2.3", "1.2"},
      {"1..2", "1"},
      {".5.5", "0.5"},
      {"9007199254740993", "9.007199254740992e+15"},
      {"999999999999999", "9.99999999999999e+14"},  // 15 digits: exact without conversion
      {"1000000000000000", "1e+15"},                // 16 digits: converted
      {"000000000000000000001", "1"},
      {"12345678901234567890", "1.2345678901234567e+19"},
      {tiny, "0"},
      {smallestSubnormal, "5e-324"},
      {justBelowHalfway, "1.7976931348623157e+308"},
      {kHalfwayAboveMax, kBadNumber + kHalfwayAboveMax},
      {".", kBadNumber + "."},
      {"..", kBadNumber + ".."},
      {"..5", kBadNumber + "..5"},
      {X + "0", kBadNumber + X + "0"},
      {"1+..+2", kBadNumber + ".."},
      // Intermediate infinities and NaNs are allowed; only the final value is tested.
      {"1/(" + X + "*10)", "0"},
      {"(0-1)/(" + X + "*10)", "-0"},
      {"5%(" + X + "*10)", "5"},
      {X + "*10", kInvalidResult},
      {X + "*10-" + X + "*10", kInvalidResult},
      {"(" + X + "*10)%5", kInvalidResult},
      {"1/(" + X + "*10-" + X + "*10)", kInvalidResult},
      // A factor is missing or starts with a foreign byte.
      {"", kBadFactor},
      {"-5", kBadFactor},
      {"+5", kBadFactor},
      {"2*-3", kBadFactor},
      {"()", kBadFactor},
      {"2+", kBadFactor},
      {"abc", kBadFactor},
      {"\0"s, kBadFactor},
      {"\uFEFF2+2", kBadFactor},  // not a blank
      // Unclosed brackets.
      {"(1", kMissingParen},
      {"(1+2", kMissingParen},
      {"(1 2)", kMissingParen},
      {"((1)", kMissingParen},
      {"(1\0)"s, kMissingParen},
      // Bytes left after a whole expression.
      {"1)", kTrailing},
      {"1 2", kTrailing},
      {"2(3)", kTrailing},
      {"2x", kTrailing},
      {"1e5", kTrailing},
      {"1,5", kTrailing},
      {"3 . 5", kTrailing},
      {"1\n+2", kTrailing},
      {"1\0"s, kTrailing},
      {"1\u3000+2", kTrailing},  // ideographic space
      {"2+2\u200B", kTrailing},  // zero width space
      {X + "*10 x", kTrailing},  // checked before the final value
      // Zero divisors, reported as soon as the right operand is complete.
      {"1/0", kDivisionByZero},
      {"1/(0*(0-1))", kDivisionByZero},
      {"5%0", kModuloByZero},
      {"5%0.0", kModuloByZero},
      {"5%(0*(0-1))", kModuloByZero},
      {"1/0+(", kDivisionByZero},
      {"(1/0", kDivisionByZero},
      {"1/(0", kMissingParen},
      // What the calculator hands over after trimming its argument.
      {"2 + 3 * 4", "14"},
      {"1000000", "1e+06"},
      {"123456*10", "1.23456e+06"},
      {"1/100000", "1e-05"},
      {"1/3", "0.3333333333333333"},
      {"(0-1)/3", "-0.3333333333333333"},
      {"2+2", "4"},
      {"3", "3"},
  });
}

// Depth and length are limited by memory only, and the work stays linear.
TEST(SafeEvalTest, DeepAndLongInputs) {
  constexpr std::size_t kDepth = 1'000'000;
  const std::string open(kDepth, '(');
  const std::string close(kDepth, ')');
  std::string chain;  // 1+(1+(1+(...1)...)): every level keeps a pending sum
  for (std::size_t i = 0; i < kDepth; ++i) chain += "1+(";
  chain += "1" + close;
  std::string mixed;  // ((1*((1*((1*...: levels that have read nothing beside ones that have
  for (std::size_t i = 0; i < kDepth / 2; ++i) mixed += "((1*";
  mixed += "2" + close;
  std::string flatSum = "1";  // about 3 MB
  for (int i = 1; i < 1'500'000; ++i) flatSum += "+1";

  expectOutcomes({
      {open + "1" + close, "1"},
      {open + "1", kMissingParen},
      {chain, "1.000001e+06"},
      {mixed, "2"},
      {mixed.substr(0, mixed.size() - 1), kMissingParen},
      {"((2-((3))))", "-1"},
      {"((2)-((3)*((4))))", "-10"},
      {"(((1)))+(((2)))*((3))", "7"},
      {"((((1))+2)*3)-(((4)/((2))))", "7"},
      {flatSum, "1.5e+06"},
  });
}

}  // namespace
}  // namespace tarvelo
