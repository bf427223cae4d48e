#include "cmd/tarvelo/safe_eval.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "jsontext/number.h"

namespace tarvelo {
namespace {

constexpr std::string_view kBadFactor = "表达式格式错误（无法识别的字符）";
constexpr std::string_view kBadNumberPrefix = "数字格式错误: ";
constexpr std::string_view kMissingParen = "缺少右括号";
constexpr std::string_view kDivisionByZero = "除数不能为 0";
constexpr std::string_view kModuloByZero = "取模除数不能为 0";
constexpr std::string_view kInvalidResult = "计算结果无效";
constexpr std::string_view kTrailing = "无法解析的表达式（非法字符）";

// Reads the text one byte at a time; the cursor only moves forward and never passes the end.
class Scanner {
 public:
  explicit Scanner(std::string_view source) : source_(source) {}

  // Only space and tab are blanks here; every other byte is significant.
  void skipSpace() {
    while (cursor_ < source_.size() && (source_[cursor_] == ' ' || source_[cursor_] == '\t')) {
      ++cursor_;
    }
  }

  // The byte at the cursor, or 0 at the end (a 0 byte in the text is an ordinary byte that
  // matches no operator or bracket, so the two only differ for atEnd()).
  char peek() const { return cursor_ < source_.size() ? source_[cursor_] : '\0'; }
  void advance() { ++cursor_; }
  bool atEnd() const { return cursor_ == source_.size(); }
  std::size_t position() const { return cursor_; }

  // Takes the maximal run of digits and '.' at the cursor; empty when there is none.
  std::string_view takeRun() {
    std::size_t start = cursor_;
    while (cursor_ < source_.size() &&
           ((source_[cursor_] >= '0' && source_[cursor_] <= '9') || source_[cursor_] == '.')) {
      ++cursor_;
    }
    return source_.substr(start, cursor_ - start);
  }

 private:
  std::string_view source_;
  std::size_t cursor_ = 0;
};

// Converts a run of digits and '.': only the part before the run's second '.' counts, and it
// must hold a digit and round to a finite double (underflow gives a subnormal or zero).
bool literalValue(std::string_view run, double* out) {
  // The value of the digits before the first '.'. A run of digits alone, short enough to be
  // exact in a double, is that value: the common literal needs no conversion.
  std::uint64_t whole = 0;
  std::size_t k = 0;
  for (; k < run.size() && run[k] != '.'; ++k) {
    whole = whole * 10 + static_cast<unsigned>(run[k] - '0');
  }
  if (k == run.size() && k <= jsontext::kExactIntegerDigits) {
    *out = static_cast<double>(whole);
    return true;
  }
  std::size_t end = k < run.size() ? k + 1 : k;
  while (end < run.size() && run[end] != '.') ++end;
  return jsontext::decimalToDouble(run.substr(0, end), out) == jsontext::DecimalStatus::kOk;
}

// The pending state of one bracket level (the whole text is the outermost level): the sum of
// the terms completed so far and the product of the current term's completed factors, each
// with the operator that waits for its next operand.
struct Level {
  double sum = 0;
  double product = 0;
  char sumOp = 0;      // '+' or '-'; 0 while the level's first term is being read
  char productOp = 0;  // '*', '/' or '%'; 0 while the term's first factor is being read
  // On the stack of suspended levels: how many levels that had read nothing
  // yet were suspended right inside this one. Such a level is all defaults, so
  // "((((" costs a count, not a level each.
  std::uint32_t freshInside = 0;

  bool fresh() const { return sumOp == 0 && productOp == 0; }
};

// The levels suspended at an open '(', innermost last.
class Suspended {
 public:
  explicit Suspended(std::string_view expression) : expression_(expression) {}

  bool empty() const { return levels_.empty(); }

  // Suspends `level` at the '(' at `at`.
  void push(const Level& level, std::size_t at) {
    if (level.fresh() && !levels_.empty() &&
        levels_.back().freshInside < std::numeric_limits<std::uint32_t>::max()) {
      ++levels_.back().freshInside;
      return;
    }
    if (levels_.size() == levels_.capacity() && levels_.size() >= kFewLevels) {
      // A deep text: room for every '(' still to come at once, rather than
      // doubling (two arrays alive while one is copied into the other).
      const auto opens = std::count(expression_.begin() + static_cast<std::ptrdiff_t>(at),
                                    expression_.end(), '(');
      levels_.reserve(levels_.size() + static_cast<std::size_t>(opens));
    }
    levels_.push_back(level);
    levels_.back().freshInside = 0;
  }

  // The innermost suspended level, taken off the stack.
  Level pop() {
    Level& top = levels_.back();
    if (top.freshInside > 0) {
      --top.freshInside;
      return Level{};
    }
    Level level = top;
    levels_.pop_back();
    return level;
  }

 private:
  static constexpr std::size_t kFewLevels = 64;
  std::string_view expression_;
  std::vector<Level> levels_;
};

// Combines a completed factor into the current term. The zero-divisor tests run here, so they
// fire as soon as the right operand is complete and before anything after it is read.
// Returns the failure message, or an empty view.
std::string_view takeFactor(Level& level, double factor) {
  switch (level.productOp) {
    case '*':
      level.product *= factor;
      break;
    case '/':
      if (factor == 0) return kDivisionByZero;  // true for +0 and -0, false for NaN
      level.product /= factor;
      break;
    case '%':
      if (factor == 0) return kModuloByZero;
      // fmod is exact (truncated quotient, sign of the dividend, -0 kept) and gives NaN for an
      // infinite or NaN dividend or a NaN divisor, and the dividend for an infinite divisor.
      level.product = std::fmod(level.product, factor);
      break;
    default:
      level.product = factor;
  }
  return {};
}

// Adds the completed current term into the level's sum and starts a new term.
void takeTerm(Level& level) {
  if (level.sumOp == '+') {
    level.sum += level.product;
  } else if (level.sumOp == '-') {
    level.sum -= level.product;
  } else {
    level.sum = level.product;  // not 0 + product, which would turn -0 into +0
  }
  level.productOp = 0;
}

EvalResult failure(std::string_view message) { return {0, std::string(message)}; }

}  // namespace

// One left-to-right pass. The grammar is
//   expr := term (('+'|'-') term)*   term := factor (('*'|'/'|'%') factor)*
//   factor := '(' expr ')' | number
// and every operation is carried out the moment its right operand is complete, exactly where
// a recursive-descent evaluator would do it, so values and the first failure are the same.
// Instead of recursing at '(' the enclosing level is pushed on an explicit stack and popped
// at the matching ')', so depth costs heap memory only (none for a bracket opened before
// anything else of its level). Each byte is visited a bounded number of times, and a
// literal's conversion is linear in its length.
EvalResult safeEval(std::string_view expression) {
  Scanner in(expression);
  Suspended enclosing(expression);
  Level level;
  for (;;) {
    // A factor is expected: open any brackets, then read a literal.
    in.skipSpace();
    if (in.peek() == '(') {
      enclosing.push(level, in.position());
      in.advance();
      level = Level{};
      continue;
    }
    std::string_view run = in.takeRun();
    if (run.empty()) return failure(kBadFactor);
    double factor = 0;
    if (!literalValue(run, &factor)) {
      return failure(std::string(kBadNumberPrefix).append(run));
    }

    // A factor is complete. Combine it, and keep completing factors for as long as the text
    // closes brackets; stop at an operator that needs another factor.
    for (;;) {
      if (std::string_view error = takeFactor(level, factor); !error.empty()) {
        return failure(error);
      }
      in.skipSpace();
      char c = in.peek();
      if (c == '*' || c == '/' || c == '%') {
        level.productOp = c;
        in.advance();
        break;
      }
      takeTerm(level);
      if (c == '+' || c == '-') {
        level.sumOp = c;
        in.advance();
        break;
      }
      // This level's expression is complete.
      if (enclosing.empty()) {
        if (!in.atEnd()) return failure(kTrailing);
        if (!std::isfinite(level.sum)) return failure(kInvalidResult);
        return {level.sum, {}};
      }
      if (c != ')') return failure(kMissingParen);
      in.advance();
      factor = level.sum;  // the bracket is a complete factor of the enclosing level
      level = enclosing.pop();
    }
  }
}

}  // namespace tarvelo
