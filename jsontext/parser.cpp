// The grammar of the reader: one pass over the text, a function per rule.
#include <cstring>
#include <string>
#include <vector>

#include "jsontext/parser.h"
#include "jsontext/string_scan.h"

namespace jsontext {
namespace {

// A number without an exponent and of at most this many bytes converts to a double.
constexpr std::size_t kNarrowNumberBytes = 308;
inline bool isDigit(unsigned char c) { return static_cast<unsigned>(c - '0') <= 9; }

const std::string& depthMessage() {
  static const std::string message = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
  return message;
}
}  // namespace

// The steps of the parser are small and run for every value: each is inlined
// into run(), where the parser's fields then live in registers. The rare paths
// (strings with escapes or bytes that are not plain ASCII, growing the node
// storage, errors) are functions of their own that do not see the parser.
#define JSONTEXT_STEP [[gnu::always_inline]] inline

// One pass over the text with an explicit stack of open containers, a
// function for each rule of the grammar, reading at the cursor i_. With
// kRoomForAll the node storage has room for a node per byte of text, which is
// more than a text can have: adding a node then needs no check.
template <bool kRoomForAll>
class Parser {
 public:
  Parser(Document& doc, std::string_view text)
      : doc_(doc),
        p_(reinterpret_cast<const unsigned char*>(text.data())),
        n_(text.size()),
        nodes_(doc.nodes_.get()),
        capacity_(doc.capacity_) {}

  // Parses the whole text.
  JSONTEXT_STEP bool run();

 private:
  using Node = Document::Node;
  // What a step leaves to read next.
  enum class Next : std::uint8_t {
    kFailed,      // nothing: the text is not valid, and the error is set
    kValue,       // a value (after '[', '{' and a member name, or ',')
    kAfterValue,  // what follows a complete value: ',', a closing bracket or the end
    kDone,        // nothing: the text was one value
  };

  // A value at the cursor: a string, number or literal read whole, or an
  // array or object opened.
  JSONTEXT_STEP Next value();
  // The ',' or the closing brackets after a complete value, up to the next
  // value or the end of the text.
  JSONTEXT_STEP Next afterValue();
  // '[' or '{' at the cursor, and what follows it up to the first value.
  JSONTEXT_STEP Next open(Kind kind, unsigned char close);
  // ']' or '}' at the cursor, closing the innermost container.
  JSONTEXT_STEP void close();
  // A string token: its node.
  JSONTEXT_STEP bool string();
  // A member's name, its ':' and the white space up to its value.
  JSONTEXT_STEP bool memberName();
  JSONTEXT_STEP bool number();
  JSONTEXT_STEP bool literal(std::string_view word, Kind kind);
  // The digits at the cursor, if any.
  JSONTEXT_STEP void digits() {
    while (i_ < n_ && isDigit(p_[i_])) ++i_;
  }
  // Compact text has none: one test for the usual byte above the space.
  JSONTEXT_STEP void skipSpace() {
    while (i_ < n_ && p_[i_] <= ' ' &&
           (p_[i_] == ' ' || p_[i_] == '\t' || p_[i_] == '\n' || p_[i_] == '\r')) {
      ++i_;
    }
  }
  // Appends a node for a value whose text is [text, text + length).
  JSONTEXT_STEP bool add(Kind kind, bool decoded, std::size_t at, std::size_t length);
  // The node storage is full: grows it.
  bool grow();
  // The text of the whole document is complete.
  JSONTEXT_STEP void finish() { doc_.size_ = size_; }
  JSONTEXT_STEP bool failHere(std::string_view what) { return doc_.fail(what, i_); }

  Document& doc_;
  const unsigned char* const p_;
  const std::size_t n_;
  std::size_t i_ = 0;  // the cursor
  Node* nodes_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_;
  // The containers not yet closed, by index: doc_.open_[0, depth_). The
  // innermost is `top_`; each container counts its children in its node as
  // they are read.
  std::size_t depth_ = 0;
  Node* top_ = nullptr;
};

template <bool kRoomForAll>
bool Parser<kRoomForAll>::grow() {
  const std::ptrdiff_t top = top_ - nodes_;
  if (!doc_.growNodes(size_, i_, n_)) return false;
  nodes_ = doc_.nodes_.get();
  capacity_ = doc_.capacity_;
  top_ = nodes_ + top;
  return true;
}

template <bool kRoomForAll>
bool Parser<kRoomForAll>::add(Kind kind, bool decoded, std::size_t at, std::size_t length) {
  if (!kRoomForAll && size_ == capacity_) [[unlikely]] {
    if (!grow()) return false;
  }
  // Offsets and lengths fit: texts and decoded strings are at most kMostTextBytes.
  nodes_[size_] = Node{kind, false, false, decoded, size_ + 1, static_cast<std::uint32_t>(at),
                       static_cast<std::uint32_t>(length)};
  ++size_;
  return true;
}

template <bool kRoomForAll>
bool Parser<kRoomForAll>::string() {
  const std::size_t start = i_ + 1;
  const std::size_t at = scanString<ScanKind::kRead>(p_, n_, start);
  // The usual string: plain bytes up to the closing quote.
  if (at < n_ && p_[at] == '"') [[likely]] {
    i_ = at + 1;
    return add(Kind::kString, false, start, at - start);
  }
  StringEnd end;
  if (!StringReader(doc_, p_, n_).rest(start, at, &end)) return false;
  i_ = end.next;
  return add(Kind::kString, end.decoded, end.at, end.length);
}

template <bool kRoomForAll>
bool Parser<kRoomForAll>::memberName() {
  if (i_ >= n_ || p_[i_] != '"') return failHere("expected a string member name");
  if (!string()) return false;
  // Compact text has the ':' right after the name.
  if (i_ >= n_ || p_[i_] != ':') {
    skipSpace();
    if (i_ >= n_ || p_[i_] != ':') return failHere("expected ':'");
  }
  ++i_;
  skipSpace();
  return true;
}

template <bool kRoomForAll>
bool Parser<kRoomForAll>::literal(std::string_view word, Kind kind) {
  if (n_ - i_ < word.size() || std::memcmp(p_ + i_, word.data(), word.size()) != 0) {
    return failHere("invalid literal");
  }
  i_ += word.size();
  return add(kind, false, 0, 0);
}

template <bool kRoomForAll>
bool Parser<kRoomForAll>::number() {
  const std::size_t start = i_;
  if (p_[i_] == '-') ++i_;
  if (i_ >= n_ || !isDigit(p_[i_])) return doc_.fail("invalid number", start);
  if (p_[i_] == '0') {
    ++i_;
  } else {
    digits();
  }
  bool integer = true;
  if (i_ < n_ && p_[i_] == '.') {
    integer = false;
    ++i_;
    if (i_ >= n_ || !isDigit(p_[i_])) return doc_.fail("invalid number", start);
    digits();
  }
  bool wide = i_ - start > kNarrowNumberBytes;
  if (i_ < n_ && (p_[i_] == 'e' || p_[i_] == 'E')) {
    wide = true;
    integer = false;
    ++i_;
    if (i_ < n_ && (p_[i_] == '+' || p_[i_] == '-')) ++i_;
    if (i_ >= n_ || !isDigit(p_[i_])) return doc_.fail("invalid number", start);
    digits();
  }
  if (!add(Kind::kNumber, false, start, i_ - start)) return false;
  nodes_[size_ - 1].integer = integer;
  if (wide) [[unlikely]] {
    nodes_[size_ - 1].wide = true;
    doc_.wideNumbers_ = true;
  }
  return true;
}

template <bool kRoomForAll>
typename Parser<kRoomForAll>::Next Parser<kRoomForAll>::open(Kind kind, unsigned char close) {
  if (depth_ >= kMaxDepth) return doc_.fail(depthMessage(), i_), Next::kFailed;
  if (!add(kind, false, 0, 0)) return Next::kFailed;
  ++i_;
  skipSpace();
  if (i_ < n_ && p_[i_] == close) {
    ++i_;  // an empty container: its end is already index + 1
    return Next::kAfterValue;
  }
  std::vector<std::uint32_t>& open = doc_.open_;
  if (depth_ == open.size()) open.push_back(size_ - 1);
  open[depth_++] = size_ - 1;
  top_ = nodes_ + (size_ - 1);
  if (kind == Kind::kObject && !memberName()) return Next::kFailed;
  return Next::kValue;
}

template <bool kRoomForAll>
void Parser<kRoomForAll>::close() {
  ++i_;
  top_->end = size_;
  if (--depth_ > 0) top_ = nodes_ + doc_.open_[depth_ - 1];
}

template <bool kRoomForAll>
typename Parser<kRoomForAll>::Next Parser<kRoomForAll>::value() {
  if (i_ >= n_) return failHere("unexpected end of input, expected a value"), Next::kFailed;
  bool read;
  switch (p_[i_]) {
    case '"':
      read = string();
      break;
    case '[':
      return open(Kind::kArray, ']');
    case '{':
      return open(Kind::kObject, '}');
    case 't':
      read = literal("true", Kind::kTrue);
      break;
    case 'f':
      read = literal("false", Kind::kFalse);
      break;
    case 'n':
      read = literal("null", Kind::kNull);
      break;
    default:
      if (p_[i_] != '-' && !isDigit(p_[i_])) return failHere("expected a value"), Next::kFailed;
      read = number();
  }
  return read ? Next::kAfterValue : Next::kFailed;
}

template <bool kRoomForAll>
typename Parser<kRoomForAll>::Next Parser<kRoomForAll>::afterValue() {
  for (;;) {
    if (depth_ == 0) {
      skipSpace();
      if (i_ != n_) return failHere("extra text after the value"), Next::kFailed;
      finish();
      return Next::kDone;
    }
    ++top_->size;
    // Compact text has the ',' or the closing bracket right after the value.
    if (i_ < n_ && p_[i_] <= ' ') skipSpace();
    if (i_ < n_ && p_[i_] == ',') {
      ++i_;
      skipSpace();
      if (top_->kind == Kind::kObject && !memberName()) return Next::kFailed;
      return Next::kValue;
    }
    const bool inArray = top_->kind == Kind::kArray;
    if (i_ >= n_ || p_[i_] != (inArray ? ']' : '}')) {
      return failHere(inArray ? "expected ',' or ']'" : "expected ',' or '}'"), Next::kFailed;
    }
    close();
  }
}

template <bool kRoomForAll>
bool Parser<kRoomForAll>::run() {
  skipSpace();
  Next next = Next::kValue;
  do {
    next = value();
    if (next == Next::kAfterValue) next = afterValue();
  } while (next == Next::kValue);
  return next == Next::kDone;
}

#undef JSONTEXT_STEP

// The fields of the parser, a local here, are kept in registers.
template <bool kRoomForAll>
bool parseWith(Document& doc, std::string_view text) {
  Parser<kRoomForAll> parser(doc, text);
  return parser.run();
}
template bool parseWith<true>(Document& doc, std::string_view text);
template bool parseWith<false>(Document& doc, std::string_view text);

}  // namespace jsontext
