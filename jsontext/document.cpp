#include "jsontext/document.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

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

namespace {

constexpr std::size_t kMostNodes = std::numeric_limits<std::uint32_t>::max() - 1;
// A number without an exponent and of at most this many bytes is below 1e308
// in magnitude, and so converts to a double.
constexpr std::size_t kNarrowNumberBytes = 308;
// Texts up to this size are parsed with room for a node per byte.
constexpr std::size_t kRoomForAllBytes = 4096;
// The smallest block of decoded storage.
constexpr std::size_t kDecodedBlockBytes = 1024;

inline bool isDigit(unsigned char c) { return static_cast<unsigned>(c - '0') <= 9; }

const std::string& depthMessage() {
  static const std::string message = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
  return message;
}

}  // namespace

// The steps of the parser are small and run for every value: each is inlined
// into run(), where the parser's fields then live in registers. The rare
// paths (strings with escapes or bytes that are not plain ASCII, growing the
// node storage, errors) are functions of their own that do not see the
// parser, so that its fields need never be stored for them.
#define JSONTEXT_STEP [[gnu::always_inline]] inline

// Where a string ends and where its text lives.
struct StringEnd {
  std::size_t next;  // the byte after the closing quote
  const char* text;
  std::size_t length;
};

// The rest of a string after its first run of plain bytes: well-formed UTF-8,
// escapes, and bytes that are not UTF-8.
class StringReader {
 public:
  StringReader(Document& doc, const unsigned char* p, std::size_t n) : doc_(doc), p_(p), n_(n) {}

  // The rest of a string that opened at start - 1, from the first byte at `i`
  // that the block scan stopped at. Plain ASCII and well-formed UTF-8
  // without escapes stays in the source.
  [[gnu::noinline]] bool rest(std::size_t start, std::size_t i, StringEnd* end);

 private:
  // The same, decoding into the document's own storage from the first byte
  // at `i` that cannot be kept as it is.
  bool decode(std::size_t start, std::size_t i, StringEnd* end);
  // Moves *i past the well-formed UTF-8 sequences that start there, up to the
  // next ASCII byte. False when it stops at a byte that is not well-formed.
  bool skipUtf8Run(std::size_t* i) const;
  // The four hex digits at `at` of a \u escape.
  bool hex4(std::size_t at, std::uint32_t* out) const;

  Document& doc_;
  const unsigned char* const p_;
  const std::size_t n_;
};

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
  JSONTEXT_STEP bool add(Kind kind, const char* text, std::size_t length);
  // The node storage is full: doubles it.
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

bool Document::fail(std::string_view what, std::size_t at) {
  error_.assign(what);
  error_ += " at offset ";
  error_ += std::to_string(at);
  return false;
}

bool Document::growNodes(std::uint32_t size, std::size_t at) {
  // Every value starts at a byte of its own: only a text this long reaches the limit.
  if (capacity_ >= kMostNodes) return fail("too many values", at);
  const std::size_t wanted = std::max<std::size_t>(32, std::size_t{capacity_} * 2);
  const auto capacity = static_cast<std::uint32_t>(std::min(wanted, kMostNodes));
  std::unique_ptr<Node[]> nodes(new Node[capacity]);
  std::copy_n(nodes_.get(), size, nodes.get());
  nodes_ = std::move(nodes);
  capacity_ = capacity;
  return true;
}

template <bool kRoomForAll>
bool Parser<kRoomForAll>::grow() {
  const std::ptrdiff_t top = top_ - nodes_;
  if (!doc_.growNodes(size_, i_)) return false;
  nodes_ = doc_.nodes_.get();
  capacity_ = doc_.capacity_;
  top_ = nodes_ + top;
  return true;
}

template <bool kRoomForAll>
bool Parser<kRoomForAll>::add(Kind kind, const char* text, std::size_t length) {
  if (!kRoomForAll && size_ == capacity_) [[unlikely]] {
    if (!grow()) return false;
  }
  nodes_[size_] = Node{kind, false, false, size_ + 1, text, length};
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
    return add(Kind::kString, reinterpret_cast<const char*>(p_ + start), at - start);
  }
  StringEnd end;
  if (!StringReader(doc_, p_, n_).rest(start, at, &end)) return false;
  i_ = end.next;
  return add(Kind::kString, end.text, end.length);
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
  return add(kind, nullptr, 0);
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
  if (!add(Kind::kNumber, reinterpret_cast<const char*>(p_ + start), i_ - start)) return false;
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
  if (!add(kind, nullptr, 0)) return Next::kFailed;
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

bool StringReader::skipUtf8Run(std::size_t* i) const {
  std::size_t k = *i;
  bool wellFormed = true;
  while (k < n_ && p_[k] >= 0x80) {
    if (n_ - k >= 3 && isPlainThreeByteSequence(p_ + k)) {
      k += 3;
      continue;
    }
    const std::size_t len = utf8SequenceLength(p_ + k, n_ - k);
    if (len == 0) {
      wellFormed = false;
      break;
    }
    k += len;
  }
  *i = k;
  return wellFormed;
}

bool StringReader::hex4(std::size_t at, std::uint32_t* out) const {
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

bool StringReader::rest(std::size_t start, std::size_t i, StringEnd* end) {
  for (;;) {
    if (i >= n_) return doc_.fail("unterminated string", i);
    const unsigned char c = p_[i];
    if (c == '"') {
      *end = {i + 1, reinterpret_cast<const char*>(p_ + start), i - start};
      return true;
    }
    if (c < 0x20) return doc_.fail("control character in string", i);
    if (c == '\\' || !skipUtf8Run(&i)) return decode(start, i, end);
    i = scanString<ScanKind::kRead>(p_, n_, i);
  }
}

bool StringReader::decode(std::size_t start, std::size_t i, StringEnd* end) {
  std::string& out = doc_.scratch_;
  out.assign(reinterpret_cast<const char*>(p_ + start), i - start);
  while (i < n_) {
    const std::size_t plain = scanString<ScanKind::kRead>(p_, n_, i);
    out.append(reinterpret_cast<const char*>(p_ + i), plain - i);
    i = plain;
    if (i >= n_) break;
    const unsigned char c = p_[i];
    if (c == '"') {
      *end = {i + 1, doc_.keepDecoded(out), out.size()};
      return true;
    }
    if (c < 0x20) return doc_.fail("control character in string", i);
    if (c >= 0x80) {
      const std::size_t len = utf8SequenceLength(p_ + i, n_ - i);
      if (len == 0) {
        out += kReplacementUtf8;
        ++i;
      } else {
        out.append(reinterpret_cast<const char*>(p_ + i), len);
        i += len;
      }
      continue;
    }
    if (i + 1 >= n_) return doc_.fail("unterminated string", n_);
    const unsigned char e = p_[i + 1];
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
        if (!hex4(i + 2, &cp)) return doc_.fail("invalid \\u escape in string", i);
        i += 6;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low = 0;
          if (n_ - i >= 6 && p_[i] == '\\' && p_[i + 1] == 'u' && hex4(i + 2, &low) &&
              low >= 0xDC00 && low <= 0xDFFF) {
            i += 6;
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
        return doc_.fail("invalid escape in string", i);
    }
    i += 2;
  }
  return doc_.fail("unterminated string", i);
}

// --- Document ---

// Parses with either node storage; the fields of the parser, a local here,
// are kept in registers.
template <bool kRoomForAll>
bool parseWith(Document& doc, std::string_view text) {
  Parser<kRoomForAll> parser(doc, text);
  return parser.run();
}

Document& Document::operator=(Document&& other) noexcept {
  wideNumbers_ = std::exchange(other.wideNumbers_, false);
  nodes_ = std::move(other.nodes_);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  error_ = std::move(other.error_);
  open_ = std::move(other.open_);
  scratch_ = std::move(other.scratch_);
  blocks_ = std::move(other.blocks_);
  lastBlockBytes_ = std::exchange(other.lastBlockBytes_, 0);
  room_ = std::exchange(other.room_, nullptr);
  roomLeft_ = std::exchange(other.roomLeft_, 0);
  other.error_.clear();
  other.blocks_.clear();
  return *this;
}

void Document::reset() {
  size_ = 0;
  wideNumbers_ = false;
  error_.clear();
  if (!blocks_.empty()) [[unlikely]] {
    // Keep the last, largest block.
    if (blocks_.size() > 1) {
      std::unique_ptr<char[]> last = std::move(blocks_.back());
      blocks_.clear();
      blocks_.push_back(std::move(last));
    }
    room_ = blocks_.back().get();
    roomLeft_ = lastBlockBytes_;
  }
}

const char* Document::keepDecoded(std::string_view text) {
  if (roomLeft_ < text.size()) {
    const std::size_t bytes = std::max({text.size(), 2 * lastBlockBytes_, kDecodedBlockBytes});
    std::unique_ptr<char[]> block(new char[bytes]);
    blocks_.push_back(std::move(block));
    lastBlockBytes_ = bytes;
    room_ = blocks_.back().get();
    roomLeft_ = bytes;
  }
  char* at = room_;
  std::memcpy(at, text.data(), text.size());
  room_ += text.size();
  roomLeft_ -= text.size();
  return at;
}

bool Document::parse(std::string_view text) {
  // Most texts are short: storage for a node per byte costs little for them
  // and spares a check per node.
  if (kFastPaths && text.size() <= kRoomForAllBytes) {
    reset();
    if (capacity_ <= text.size()) {
      const std::size_t wanted =
          std::max<std::size_t>({64, text.size() + 1, 2 * std::size_t{capacity_}});
      capacity_ = static_cast<std::uint32_t>(std::min(wanted, kRoomForAllBytes + 1));
      nodes_.reset(new Node[capacity_]);
    }
    return parseWith<true>(*this, text);
  }
  return parseGrowing(text);
}

bool Document::parseGrowing(std::string_view text) {
  reset();
  return parseWith<false>(*this, text);
}

// --- Value ---

bool Value::toDouble(double* out) const {
  if (kind() != Kind::kNumber) return false;
  const std::string_view t = text();
  if (doc_->nodes_[index_].integer && exactIntegerValue(t, out)) return true;
  return decimalToDouble(t, out) == DecimalStatus::kOk;
}

std::size_t Value::size() const {
  const Kind k = kind();
  return k == Kind::kArray || k == Kind::kObject ? doc_->nodes_[index_].size : 0;
}

Value Value::field(std::string_view name) const {
  return lastMember(name.size(), true, [&](std::string_view n) { return sameFieldName(n, name); });
}

bool Value::wideNumbersConvert() const {
  const Document::Node* nodes = doc_->nodes_.get();
  double ignored;
  for (std::uint32_t k = index_; k < nodes[index_].end; ++k) {
    if (nodes[k].wide && !Value(doc_, k).toDouble(&ignored)) return false;
  }
  return true;
}

}  // namespace jsontext
