// The calculator's arithmetic on arbitrary bytes.
//
// safeEval must not crash; on success the value is finite, on failure the value
// is 0 and the message is one of the known ones. Besides, for texts nested not
// too deeply, the result must equal, bit for bit, that of a plain
// recursive-descent evaluator of the same grammar written here, whose literals
// go through the C library's correctly rounded strtod.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cmd/tarvelo/safe_eval.h"
#include "fuzz/fuzz_check.h"

namespace {

using fuzzcheck::require;

constexpr std::string_view kBadFactor = "表达式格式错误（无法识别的字符）";
constexpr std::string_view kBadNumberPrefix = "数字格式错误: ";
constexpr std::string_view kMissingParen = "缺少右括号";
constexpr std::string_view kDivisionByZero = "除数不能为 0";
constexpr std::string_view kModuloByZero = "取模除数不能为 0";
constexpr std::string_view kTrailing = "无法解析的表达式（非法字符）";
constexpr std::string_view kInvalidResult = "计算结果无效";

bool isRunByte(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Recursive descent over
//   expr := term (('+'|'-') term)*   term := factor (('*'|'/'|'%') factor)*
//   factor := '(' expr ')' | number
// stopping at the first failure. Gives up (deep == true) past kMaxDepth brackets.
class Reference {
 public:
  static constexpr int kMaxDepth = 200;

  explicit Reference(std::string_view text) : text_(text) {}

  bool deep = false;
  std::string error;

  double evaluate() {
    const double v = expr();
    if (failed()) return 0;
    skipBlanks();
    if (pos_ < text_.size()) return fail(kTrailing);
    if (!std::isfinite(v)) return fail(kInvalidResult);
    return v;
  }

 private:
  bool failed() const { return deep || !error.empty(); }

  double fail(std::string_view message) {
    error = std::string(message);
    return 0;
  }

  void skipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  double expr() {
    double sum = term();
    for (;;) {
      if (failed()) return 0;
      skipBlanks();
      const char op = peek();
      if (op != '+' && op != '-') return sum;
      ++pos_;
      const double t = term();
      if (failed()) return 0;
      sum = op == '+' ? sum + t : sum - t;
    }
  }

  double term() {
    double product = factor();
    for (;;) {
      if (failed()) return 0;
      skipBlanks();
      const char op = peek();
      if (op != '*' && op != '/' && op != '%') return product;
      ++pos_;
      const double f = factor();
      if (failed()) return 0;
      if (op == '*') {
        product *= f;
      } else if (op == '/') {
        if (f == 0) return fail(kDivisionByZero);
        product /= f;
      } else {
        if (f == 0) return fail(kModuloByZero);
        product = std::fmod(product, f);
      }
    }
  }

  double factor() {
    skipBlanks();
    if (peek() == '(') {
      ++pos_;
      if (++depth_ > kMaxDepth) {
        deep = true;
        return 0;
      }
      const double v = expr();
      --depth_;
      if (failed()) return 0;
      skipBlanks();
      if (peek() != ')') return fail(kMissingParen);
      ++pos_;
      return v;
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && isRunByte(text_[pos_])) ++pos_;
    const std::string_view run = text_.substr(start, pos_ - start);
    if (run.empty()) return fail(kBadFactor);
    // Only the part before the run's second '.' counts.
    std::string_view used = run;
    if (const std::size_t dot = run.find('.'); dot != std::string_view::npos) {
      used = run.substr(0, run.find('.', dot + 1));
    }
    if (used.find_first_of("0123456789") == std::string_view::npos) {
      return fail(std::string(kBadNumberPrefix).append(run));
    }
    const std::string copy(used);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    require(end == copy.c_str() + copy.size(), "strtod did not read the whole literal");
    if (std::isinf(v)) return fail(std::string(kBadNumberPrefix).append(run));
    return v;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

bool knownMessage(std::string_view error, std::string_view input) {
  if (error == kBadFactor || error == kMissingParen || error == kDivisionByZero ||
      error == kModuloByZero || error == kTrailing || error == kInvalidResult) {
    return true;
  }
  if (error.substr(0, kBadNumberPrefix.size()) != kBadNumberPrefix) return false;
  // The rest is the offending run of digits and dots, taken from the text.
  const std::string_view run = error.substr(kBadNumberPrefix.size());
  if (run.empty()) return false;
  for (char c : run) {
    if (!isRunByte(c)) return false;
  }
  return input.find(run) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const tarvelo::EvalResult result = tarvelo::safeEval(input);
  if (result.ok()) {
    require(std::isfinite(result.value), "success with a value that is not finite");
  } else {
    require(result.value == 0, "failure with a value other than 0");
    require(knownMessage(result.error, input), "unknown failure message");
  }

  Reference reference(input);
  const double expected = reference.evaluate();
  if (reference.deep) return 0;
  if (reference.error != result.error) {
    std::fprintf(stderr, "safeEval: \"%s\", reference: \"%s\"\n", result.error.c_str(),
                 reference.error.c_str());
    fuzzcheck::fail("safeEval fails differently from the reference");
  }
  if (result.ok() && std::memcmp(&expected, &result.value, sizeof expected) != 0) {
    std::fprintf(stderr, "safeEval: %a, reference: %a\n", result.value, expected);
    fuzzcheck::fail("safeEval value differs from the reference");
  }
  return 0;
}
