#include "jsontext/document.h"

#include <algorithm>
#include <bit>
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

// The parser's steps are lambdas over its locals; inlining each of them keeps
// those locals in registers instead of in a closure in memory.
#define JSONTEXT_STEP __attribute__((always_inline))

inline bool isDigit(unsigned char c) { return static_cast<unsigned>(c - '0') <= 9; }

}  // namespace

// One pass over the text with an explicit stack of open containers. The
// cursor and the node storage are locals of run(), so that the usual path
// keeps them in registers; the rare paths (escapes, bytes that are not plain
// ASCII, growing the node storage, errors) are functions of their own.
class Parser {
 public:
  Parser(Document& doc, std::string_view text)
      : doc_(doc), p_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()) {}

  // Parses the whole text. With kRoomForAll the node storage has room for a
  // node per byte of text, which is more than a text can have: adding a node
  // then needs no check.
  template <bool kRoomForAll>
  bool run();

 private:
  using Node = Document::Node;
  // Where a string ends (the byte after its closing quote) and where its text lives.
  struct StringEnd {
    std::size_t next;
    bool decoded;
    std::size_t offset, length;
  };

  bool fail(const char* what, std::size_t at);
  // Doubles the node storage, keeping its first `size` nodes.
  bool grow(std::uint32_t size, std::size_t at);
  // The rest of a string that opened at start - 1, from the first byte at `i`
  // that the block scan stopped at. Plain ASCII and well-formed UTF-8
  // without escapes stays in the source.
  bool stringFrom(std::size_t start, std::size_t i, StringEnd* end);
  // The same, decoding into the document's own buffer from the first byte at
  // `i` that cannot be kept as it is.
  bool decodeString(std::size_t start, std::size_t i, StringEnd* end);
  // Moves *i past the well-formed UTF-8 sequences that start there, up to the
  // next ASCII byte. False when it stops at a byte that is not well-formed.
  bool skipUtf8Run(std::size_t* i) const {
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
  bool hex4(std::size_t at, std::uint32_t* out) const;

  Document& doc_;
  const unsigned char* const p_;
  const std::size_t n_;
};

bool Parser::fail(const char* what, std::size_t at) {
  doc_.error_ = std::string(what) + " at offset " + std::to_string(at);
  return false;
}

bool Parser::grow(std::uint32_t size, std::size_t at) {
  // Every value starts at a byte of its own: only a text this long reaches the limit.
  if (doc_.capacity_ >= kMostNodes) return fail("too many values", at);
  const std::size_t wanted = std::max<std::size_t>(32, std::size_t{doc_.capacity_} * 2);
  const auto capacity = static_cast<std::uint32_t>(std::min(wanted, kMostNodes));
  std::unique_ptr<Node[]> nodes(new Node[capacity]);
  std::copy_n(doc_.nodes_.get(), size, nodes.get());
  doc_.nodes_ = std::move(nodes);
  doc_.capacity_ = capacity;
  return true;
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

bool Parser::stringFrom(std::size_t start, std::size_t i, StringEnd* end) {
  for (;;) {
    if (i >= n_) return fail("unterminated string", i);
    const unsigned char c = p_[i];
    if (c == '"') {
      *end = {i + 1, false, start, i - start};
      return true;
    }
    if (c < 0x20) return fail("control character in string", i);
    if (c == '\\' || !skipUtf8Run(&i)) return decodeString(start, i, end);
    i = scanString<ScanKind::kRead>(p_, n_, i);
  }
}

bool Parser::decodeString(std::size_t start, std::size_t i, StringEnd* end) {
  std::string& out = doc_.decoded_;
  const std::size_t offset = out.size();
  out.append(reinterpret_cast<const char*>(p_ + start), i - start);
  while (i < n_) {
    const std::size_t plain = scanString<ScanKind::kRead>(p_, n_, i);
    out.append(reinterpret_cast<const char*>(p_ + i), plain - i);
    i = plain;
    if (i >= n_) break;
    const unsigned char c = p_[i];
    if (c == '"') {
      *end = {i + 1, true, offset, out.size() - offset};
      return true;
    }
    if (c < 0x20) return fail("control character in string", i);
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
    if (i + 1 >= n_) return fail("unterminated string", n_);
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
        if (!hex4(i + 2, &cp)) return fail("invalid \\u escape in string", i);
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
        return fail("invalid escape in string", i);
    }
    i += 2;
  }
  return fail("unterminated string", i);
}

template <bool kRoomForAll>
bool Parser::run() {
  const unsigned char* const p = p_;
  const std::size_t n = n_;
  Node* nodes = doc_.nodes_.get();
  std::uint32_t size = 0;
  std::uint32_t capacity = doc_.capacity_;
  // The containers not yet closed, by index: open[0, depth). The innermost is
  // `top`; each container counts its children in its node as they are read.
  std::vector<std::uint32_t>& open = doc_.open_;
  std::size_t depth = 0;
  Node* top = nodes;
  // Compact text has none: one test for the usual byte above the space.
  auto skipSpace = [&](std::size_t k) JSONTEXT_STEP {
    while (k < n && p[k] <= ' ' && (p[k] == ' ' || p[k] == '\t' || p[k] == '\n' || p[k] == '\r')) {
      ++k;
    }
    return k;
  };
  std::size_t i = skipSpace(0);

  // Appends a node for a value whose text is [offset, offset + length) of the
  // source (of the decoded text once the node is marked decoded).
  auto add = [&](Kind kind, std::size_t offset, std::size_t length) JSONTEXT_STEP {
    if (!kRoomForAll && size == capacity) [[unlikely]] {
      const std::ptrdiff_t topIndex = top - nodes;
      if (!grow(size, i)) return false;
      nodes = doc_.nodes_.get();
      top = nodes + topIndex;
      capacity = doc_.capacity_;
    }
    const auto text = reinterpret_cast<std::uintptr_t>(p + offset);
    nodes[size] = Node{kind, false, false, false, size + 1, 0, text, length};
    ++size;
    return true;
  };
  // A string from its opening quote at i; the usual string, a run of plain
  // bytes up to the closing quote, is read here.
  auto string = [&]() JSONTEXT_STEP {
    const std::size_t start = i + 1;
    std::size_t at;
#if JSONTEXT_HAVE_SSE2
    // Most strings end within their first sixteen bytes.
    if (n - start >= 16) {
      const unsigned hits = scan_detail::blockStops<ScanKind::kRead>(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + start)));
      at = hits != 0 ? start + static_cast<unsigned>(std::countr_zero(hits))
                     : scanString<ScanKind::kRead>(p, n, start + 16);
    } else {
      at = scanString<ScanKind::kRead>(p, n, start);
    }
#else
    at = scanString<ScanKind::kRead>(p, n, start);
#endif
    if (at < n && p[at] == '"') [[likely]] {
      i = at + 1;
      return add(Kind::kString, start, at - start);
    }
    StringEnd end;
    if (!stringFrom(start, at, &end)) return false;
    i = end.next;
    // A decoded string's text is in decoded_, at an offset that may lie past
    // the source: its node gets that offset instead of an address.
    if (!add(Kind::kString, end.decoded ? 0 : end.offset, end.length)) return false;
    if (end.decoded) {
      nodes[size - 1].decoded = true;
      nodes[size - 1].text = end.offset;
    }
    return true;
  };
  // A member's name, its ':' and the white space up to its value.
  auto memberName = [&]() JSONTEXT_STEP {
    if (i >= n || p[i] != '"') return fail("expected a string member name", i);
    if (!string()) return false;
    // Compact text has the ':' right after the name.
    if (i >= n || p[i] != ':') {
      i = skipSpace(i);
      if (i >= n || p[i] != ':') return fail("expected ':'", i);
    }
    i = skipSpace(i + 1);
    return true;
  };
  auto literal = [&](const char* word, std::size_t length, Kind kind) JSONTEXT_STEP {
    if (n - i < length || std::memcmp(p + i, word, length) != 0) return fail("invalid literal", i);
    i += length;
    return add(kind, 0, 0);
  };
  auto number = [&]() JSONTEXT_STEP {
    const std::size_t start = i;
    auto digits = [&]() JSONTEXT_STEP {
      while (i < n && isDigit(p[i])) ++i;
    };
    if (p[i] == '-') ++i;
    if (i >= n || !isDigit(p[i])) return fail("invalid number", start);
    if (p[i] == '0') {
      ++i;
    } else {
      digits();
    }
    bool integer = true;
    if (i < n && p[i] == '.') {
      integer = false;
      ++i;
      if (i >= n || !isDigit(p[i])) return fail("invalid number", start);
      digits();
    }
    bool wide = i - start > kNarrowNumberBytes;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
      wide = true;
      integer = false;
      ++i;
      if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
      if (i >= n || !isDigit(p[i])) return fail("invalid number", start);
      digits();
    }
    if (!add(Kind::kNumber, start, i - start)) return false;
    nodes[size - 1].integer = integer;
    if (wide) [[unlikely]] {
      nodes[size - 1].wide = true;
      doc_.wideNumbers_ = true;
    }
    return true;
  };

  for (;;) {
    // A value is expected at i.
    if (i >= n) return fail("unexpected end of input, expected a value", i);
    const unsigned char c = p[i];
    bool read;
    switch (c) {
      case '"':
        read = string();
        break;
      case '{':
      case '[': {
        if (depth >= kMaxDepth) return fail("nesting deeper than 10000 levels", i);
        const bool array = c == '[';
        if (!add(array ? Kind::kArray : Kind::kObject, i, 0)) return false;
        i = skipSpace(i + 1);
        if (i < n && p[i] == (array ? ']' : '}')) {
          ++i;  // an empty container: its end is already index + 1
          read = true;
          break;
        }
        top = nodes + (size - 1);
        if (depth == open.size()) open.push_back(size - 1);
        open[depth++] = size - 1;
        if (!array && !memberName()) return false;
        continue;
      }
      case 't':
        read = literal("true", 4, Kind::kTrue);
        break;
      case 'f':
        read = literal("false", 5, Kind::kFalse);
        break;
      case 'n':
        read = literal("null", 4, Kind::kNull);
        break;
      default:
        if (c != '-' && !isDigit(c)) return fail("expected a value", i);
        read = number();
    }
    if (!read) return false;
    // A value is complete: close containers as far as the text says.
    for (;;) {
      if (depth == 0) {
        i = skipSpace(i);
        if (i != n) return fail("extra text after the value", i);
        doc_.size_ = size;
        // Decoded texts are in place now: their nodes get their addresses.
        if (!doc_.decoded_.empty()) [[unlikely]] {
          const char* decoded = doc_.decoded_.data();
          for (std::uint32_t k = 0; k < size; ++k) {
            if (nodes[k].decoded) {
              nodes[k].text = reinterpret_cast<std::uintptr_t>(decoded + nodes[k].text);
            }
          }
        }
        return true;
      }
      ++top->count;
      // Compact text has the ',' or the closing bracket right after the value.
      if (i < n && p[i] <= ' ') i = skipSpace(i);
      if (i < n && p[i] == ',') {
        i = skipSpace(i + 1);
        if (top->kind == Kind::kObject && !memberName()) return false;
        break;  // read the next value
      }
      const bool inArray = top->kind == Kind::kArray;
      if (i >= n || p[i] != (inArray ? ']' : '}')) {
        return fail(inArray ? "expected ',' or ']'" : "expected ',' or '}'", i);
      }
      ++i;
      top->end = size;
      if (--depth > 0) {
        top = nodes + open[depth - 1];
      }
    }
  }
}

#undef JSONTEXT_STEP

bool Document::parse(std::string_view text) {
  decoded_.clear();
  size_ = 0;
  wideNumbers_ = false;
  error_.clear();
  Parser parser(*this, text);
  // Most texts are short: storage for a node per byte costs little for them
  // and spares a check per node.
  if (text.size() <= kRoomForAllBytes) {
    if (capacity_ <= text.size()) {
      const std::size_t wanted =
          std::max<std::size_t>({64, text.size() + 1, 2 * std::size_t{capacity_}});
      capacity_ = static_cast<std::uint32_t>(std::min(wanted, kRoomForAllBytes + 1));
      nodes_.reset(new Node[capacity_]);
    }
    return parser.run<true>();
  }
  return parser.run<false>();
}

// --- Value ---

bool Value::toDouble(double* out) const {
  if (kind() != Kind::kNumber) return false;
  const std::string_view t = text();
  if (t.size() <= 15 && doc_->nodes_[index_].integer) {
    // An integer of at most 15 digits is below 2^53 and so exact as a double.
    const bool negative = t[0] == '-';
    std::uint64_t v = 0;
    std::size_t k = negative ? 1 : 0;
    for (; k < t.size(); ++k) v = v * 10 + (static_cast<unsigned char>(t[k]) - unsigned{'0'});
    *out = negative ? -static_cast<double>(v) : static_cast<double>(v);
    return true;
  }
  return decimalToDouble(t, out) == DecimalStatus::kOk;
}

std::size_t Value::size() const { return doc_ ? doc_->nodes_[index_].count : 0; }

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
