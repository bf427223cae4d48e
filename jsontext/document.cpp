#include "jsontext/document.h"

#include <array>
#include <cstring>
#include <limits>

#include "jsontext/number.h"
#include "jsontext/string_scan.h"
#include "jsontext/utf8.h"

namespace jsontext {

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kFalse:
    case Kind::kTrue:
      return "boolean";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

// One pass over the text with an explicit stack of open containers.
class Parser {
 public:
  Parser(Document& doc, std::string_view text)
      : doc_(doc), p_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()) {}

  bool run();

 private:
  using Node = Document::Node;

  bool fail(const char* what, std::size_t at);
  void skipSpace() {
    // Compact text has none: one test for the usual byte above the space.
    while (i_ < n_ && p_[i_] <= ' ' &&
           (p_[i_] == ' ' || p_[i_] == '\t' || p_[i_] == '\n' || p_[i_] == '\r')) {
      ++i_;
    }
  }
  bool push(Kind kind, bool decoded, std::size_t offset, std::size_t length) {
    // Every value starts at a byte of its own: a text shorter than the limit
    // cannot reach it.
    if (!shortText_ && doc_.nodes_.size() >= kMostNodes) return fail("too many values", i_);
    const auto index = static_cast<std::uint32_t>(doc_.nodes_.size());
    doc_.nodes_.push_back(Node{kind, decoded, index + 1, 0, offset, length});
    return true;
  }
  bool scalar();
  bool memberName();  // a name, its ':' and the white space up to the value
  // A string from its opening quote at i_. Plain ASCII and well-formed UTF-8
  // without escapes stays in the source; the usual string, a run of plain
  // bytes up to the closing quote, is read here.
  bool string() {
    const std::size_t start = ++i_;
    const std::size_t at = scanString<ScanKind::kRead>(p_, n_, start);
    if (at < n_ && p_[at] == '"') [[likely]] {
      i_ = at + 1;
      return push(Kind::kString, false, start, at - start);
    }
    i_ = at;
    return stringFrom(start);
  }
  bool stringFrom(std::size_t start);    // string() from the first byte it stopped at
  bool decodeString(std::size_t start);  // string() from the first byte it cannot keep
  // Moves i_ past the well-formed UTF-8 sequences that start at i_, up to the
  // next ASCII byte. False when it stops at a byte that is not well-formed.
  bool skipUtf8Run() {
    while (i_ < n_ && p_[i_] >= 0x80) {
      if (n_ - i_ >= 3 && isPlainThreeByteSequence(p_ + i_)) {
        i_ += 3;
        continue;
      }
      const std::size_t len = utf8SequenceLength(p_ + i_, n_ - i_);
      if (len == 0) return false;
      i_ += len;
    }
    return true;
  }
  bool number();
  bool literal(const char* word, Kind kind);
  bool hex4(std::size_t at, std::uint32_t* out) const;

  Document& doc_;
  const unsigned char* p_;
  std::size_t n_;
  std::size_t i_ = 0;
  static constexpr std::size_t kMostNodes = std::numeric_limits<std::uint32_t>::max() - 1;
  const bool shortText_ = n_ < kMostNodes;
  std::vector<std::uint32_t>& open_ = doc_.open_;  // indices of the containers not yet closed
};

bool Parser::fail(const char* what, std::size_t at) {
  doc_.error_ = std::string(what) + " at offset " + std::to_string(at);
  return false;
}

bool Parser::literal(const char* word, Kind kind) {
  const std::size_t len = std::strlen(word);
  if (n_ - i_ < len || std::memcmp(p_ + i_, word, len) != 0) return fail("invalid literal", i_);
  i_ += len;
  return push(kind, false, 0, 0);
}

bool Parser::number() {
  const std::size_t start = i_;
  auto digit = [&] { return i_ < n_ && p_[i_] >= '0' && p_[i_] <= '9'; };
  if (p_[i_] == '-') ++i_;
  if (!digit()) return fail("invalid number", start);
  if (p_[i_] == '0') {
    ++i_;
  } else {
    while (digit()) ++i_;
  }
  if (i_ < n_ && p_[i_] == '.') {
    ++i_;
    if (!digit()) return fail("invalid number", start);
    while (digit()) ++i_;
  }
  if (i_ < n_ && (p_[i_] == 'e' || p_[i_] == 'E')) {
    ++i_;
    if (i_ < n_ && (p_[i_] == '+' || p_[i_] == '-')) ++i_;
    if (!digit()) return fail("invalid number", start);
    while (digit()) ++i_;
  }
  return push(Kind::kNumber, false, start, i_ - start);
}

bool Parser::hex4(std::size_t at, std::uint32_t* out) const {
  if (n_ - at < 4) return false;
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const unsigned char c = p_[at + k];
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= c - '0';
    else if (c >= 'a' && c <= 'f')
      v |= c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v |= c - 'A' + 10;
    else
      return false;
  }
  *out = v;
  return true;
}

bool Parser::stringFrom(std::size_t start) {
  for (;;) {
    if (i_ >= n_) return fail("unterminated string", i_);
    const unsigned char c = p_[i_];
    if (c == '"') {
      ++i_;
      return push(Kind::kString, false, start, i_ - 1 - start);
    }
    if (c < 0x20) return fail("control character in string", i_);
    if (c == '\\' || !skipUtf8Run()) return decodeString(start);
    i_ = scanString<ScanKind::kRead>(p_, n_, i_);
  }
}

// Decodes into the document's own buffer: the string from `start` holds an
// escape or a byte that is not well-formed UTF-8 at i_.
bool Parser::decodeString(std::size_t start) {
  std::string& out = doc_.decoded_;
  const std::size_t offset = out.size();
  out.append(reinterpret_cast<const char*>(p_ + start), i_ - start);
  while (i_ < n_) {
    const std::size_t plain = scanString<ScanKind::kRead>(p_, n_, i_);
    out.append(reinterpret_cast<const char*>(p_ + i_), plain - i_);
    i_ = plain;
    if (i_ >= n_) break;
    const unsigned char c = p_[i_];
    if (c == '"') {
      ++i_;
      return push(Kind::kString, true, offset, out.size() - offset);
    }
    if (c < 0x20) return fail("control character in string", i_);
    if (c >= 0x80) {
      const std::size_t len = utf8SequenceLength(p_ + i_, n_ - i_);
      if (len == 0) {
        out += kReplacementUtf8;
        ++i_;
      } else {
        out.append(reinterpret_cast<const char*>(p_ + i_), len);
        i_ += len;
      }
      continue;
    }
    if (i_ + 1 >= n_) return fail("unterminated string", n_);
    const unsigned char e = p_[i_ + 1];
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint32_t cp = 0;
        if (!hex4(i_ + 2, &cp)) return fail("invalid \\u escape in string", i_);
        i_ += 6;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low = 0;
          if (n_ - i_ >= 6 && p_[i_] == '\\' && p_[i_ + 1] == 'u' && hex4(i_ + 2, &low) &&
              low >= 0xDC00 && low <= 0xDFFF) {
            i_ += 6;
            appendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
          } else {
            out += kReplacementUtf8;  // a lone high surrogate; what follows is read on its own
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          out += kReplacementUtf8;
        } else {
          appendUtf8(out, cp);
        }
        continue;
      }
      default:
        return fail("invalid escape in string", i_);
    }
    i_ += 2;
  }
  return fail("unterminated string", i_);
}

bool Parser::memberName() {
  if (i_ >= n_ || p_[i_] != '"') return fail("expected a string member name", i_);
  if (!string()) return false;
  skipSpace();
  if (i_ >= n_ || p_[i_] != ':') return fail("expected ':'", i_);
  ++i_;
  skipSpace();
  return true;
}

bool Parser::scalar() {
  switch (p_[i_]) {
    case '"':
      return string();
    case 't':
      return literal("true", Kind::kTrue);
    case 'f':
      return literal("false", Kind::kFalse);
    case 'n':
      return literal("null", Kind::kNull);
    default:
      if (p_[i_] == '-' || (p_[i_] >= '0' && p_[i_] <= '9')) return number();
      return fail("expected a value", i_);
  }
}

bool Parser::run() {
  skipSpace();
  for (;;) {
    // A value is expected at i_.
    if (i_ >= n_) return fail("unexpected end of input, expected a value", i_);
    const unsigned char c = p_[i_];
    if (c == '[' || c == '{') {
      if (open_.size() >= kMaxDepth) return fail("nesting deeper than 10000 levels", i_);
      if (!push(c == '[' ? Kind::kArray : Kind::kObject, false, i_, 0)) return false;
      open_.push_back(static_cast<std::uint32_t>(doc_.nodes_.size() - 1));
      ++i_;
      skipSpace();
      if (i_ < n_ && p_[i_] == (c == '[' ? ']' : '}')) {
        ++i_;
        open_.pop_back();  // an empty container: its end is already index + 1
      } else if (c == '{') {
        if (!memberName()) return false;
        continue;
      } else {
        continue;
      }
    } else {
      if (!scalar()) return false;
    }
    // A value is complete: close containers as far as the text says.
    for (;;) {
      if (open_.empty()) {
        skipSpace();
        if (i_ != n_) return fail("extra text after the value", i_);
        return true;
      }
      Node& top = doc_.nodes_[open_.back()];
      ++top.count;
      const bool isArray = top.kind == Kind::kArray;
      skipSpace();
      if (i_ >= n_) return fail(isArray ? "expected ',' or ']'" : "expected ',' or '}'", i_);
      if (p_[i_] == ',') {
        ++i_;
        skipSpace();
        if (!isArray && !memberName()) return false;
        break;  // read the next value
      }
      if (p_[i_] != (isArray ? ']' : '}')) {
        return fail(isArray ? "expected ',' or ']'" : "expected ',' or '}'", i_);
      }
      ++i_;
      top.end = static_cast<std::uint32_t>(doc_.nodes_.size());
      open_.pop_back();
    }
  }
}

bool Document::parse(std::string_view text) {
  source_ = text;
  decoded_.clear();
  nodes_.clear();
  error_.clear();
  open_.clear();
  Parser parser(*this, text);
  if (parser.run()) return true;
  nodes_.clear();
  return false;
}

void Document::adopt(Document& other, std::string_view source) {
  nodes_.swap(other.nodes_);
  decoded_.swap(other.decoded_);
  error_.swap(other.error_);
  source_ = source;
  other.nodes_.clear();
  other.source_ = {};
}

// --- Value ---

bool Value::toDouble(double* out) const {
  if (kind() != Kind::kNumber) return false;
  const std::string_view t = text();
  if (t.size() <= 15) {
    // An integer of at most 15 digits is below 2^53 and so exact as a double.
    const bool negative = t[0] == '-';
    std::uint64_t v = 0;
    std::size_t k = negative ? 1 : 0;
    for (; k < t.size(); ++k) {
      const unsigned digit = static_cast<unsigned char>(t[k]) - unsigned{'0'};
      if (digit > 9) break;
      v = v * 10 + digit;
    }
    if (k == t.size()) {
      *out = negative ? -static_cast<double>(v) : static_cast<double>(v);
      return true;
    }
  }
  return decimalToDouble(t, out) == DecimalStatus::kOk;
}

std::size_t Value::size() const { return doc_ ? doc_->nodes_[index_].count : 0; }

Value::Members Value::members() const {
  if (kind() != Kind::kObject) return Members(doc_, 0, 0);
  return Members(doc_, index_ + 1, doc_->nodes_[index_].end);
}

Value::Elements Value::elements() const {
  if (kind() != Kind::kArray) return Elements(doc_, 0, 0);
  return Elements(doc_, index_ + 1, doc_->nodes_[index_].end);
}

Value Value::field(std::string_view name) const {
  if (kind() != Kind::kObject) return {};
  const Document::Node* nodes = doc_->nodes_.data();
  const std::uint32_t end = nodes[index_].end;
  std::uint32_t found = 0;
  // A member is its name's node followed by its value's nodes.
  for (std::uint32_t k = index_ + 1; k < end; k = nodes[k + 1].end) {
    const Document::Node& n = nodes[k];
    if (n.length != name.size() || nodes[k + 1].kind == Kind::kNull) continue;
    const char* text = (n.decoded ? doc_->decoded_.data() : doc_->source_.data()) + n.offset;
    if (sameFieldName(std::string_view(text, n.length), name)) found = k + 1;
  }
  return found == 0 ? Value() : Value(doc_, found);
}

Value Value::member(std::string_view name) const {
  if (kind() != Kind::kObject) return {};
  const Document::Node* nodes = doc_->nodes_.data();
  const std::uint32_t end = nodes[index_].end;
  std::uint32_t found = 0;
  for (std::uint32_t k = index_ + 1; k < end; k = nodes[k + 1].end) {
    const Document::Node& n = nodes[k];
    if (n.length != name.size()) continue;
    const char* text = (n.decoded ? doc_->decoded_.data() : doc_->source_.data()) + n.offset;
    if (std::string_view(text, n.length) == name) found = k + 1;
  }
  return found == 0 ? Value() : Value(doc_, found);
}

bool Value::numbersConvert() const {
  if (!doc_) return true;
  double ignored;
  for (std::uint32_t k = index_; k < doc_->nodes_[index_].end; ++k) {
    if (doc_->nodes_[k].kind == Kind::kNumber && !Value(doc_, k).toDouble(&ignored)) return false;
  }
  return true;
}

}  // namespace jsontext
