// The calculator's arithmetic: one expression text in, one double or one error message out.
#pragma once

#include <string>
#include <string_view>

namespace tarvelo {

struct EvalResult {
  double value = 0;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Evaluates `expression`, a byte string of any length (UTF-8 bytes are never decoded).
//
// Accepted: non-negative decimal literals (runs of digits and '.'; a run is read up to its
// second '.', the rest of the run is dropped), the infix operators + - * / % with the usual
// precedence and left associativity, parentheses, and blanks (space and tab only) between
// tokens. There is no unary sign and no exponent notation. Every + - * / is one IEEE
// double operation; % is the exact remainder of truncated division (sign of the dividend).
//
// Failures: on failure `value` is 0 and `error` holds exactly one of
//   "表达式格式错误（无法识别的字符）"  a factor is expected but the next byte is not '(',
//                                        a digit or '.', or the text ends;
//   "数字格式错误: <run>"               a literal with no digit before its second '.', or one
//                                        that rounds to infinity;
//   "缺少右括号"                         a bracketed expression is not followed by ')';
//   "除数不能为 0" / "取模除数不能为 0" the right operand of / or % equals zero (either sign);
//   "无法解析的表达式（非法字符）"      a whole expression is read and a non-blank byte remains;
//   "计算结果无效"                       the final value is infinite or NaN.
// The first failure met reading left to right wins; intermediate infinities and NaNs are not
// failures, and the remaining-byte test precedes the final-value test.
//
// Work is linear in the length of the text, and nesting depth is bounded only by memory
// (no recursion). Pure function: safe to call from several threads at once.
EvalResult safeEval(std::string_view expression);

}  // namespace tarvelo
