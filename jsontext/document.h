// A parsed JSON text, held as a flat list of nodes in document order.
//
// The reader follows RFC 8259 with these rules of its own:
//  - white space is space, tab, LF and CR only; a byte order mark is not;
//  - arrays and objects may nest at most kMaxDepth levels; deeper text is invalid;
//  - each byte that is not part of well-formed UTF-8, and each lone surrogate
//    escape, decodes to U+FFFD;
//  - numbers are checked against the grammar only and keep their text: a number
//    too large for a double (1e400) is still valid JSON. Convert with
//    `Value::toDouble`, which fails on overflow and gives a signed 0 on underflow;
//  - object members keep their order, duplicates included;
//  - a text of 4 GiB or more, or whose decoded strings add up to that much,
//    is not read ("text too long").
//
// Parsing never recurses and a Document holds no nested containers, so neither
// reading nor destroying a value uses stack in proportion to its depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "jsontext/fast_paths.h"

namespace jsontext {

inline constexpr std::size_t kMaxDepth = 10000;

enum class Kind : std::uint8_t { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };

// Text naming a kind, as used in reader descriptions ("string", "object", ...).
std::string_view kindName(Kind kind);

class Document;

// A handle to one value inside a Document; valid while the Document is unchanged.
// A default-constructed Value is "missing": exists() is false and kind() is kNull.
class Value {
 public:
  Value() = default;

  bool exists() const { return doc_ != nullptr; }
  Kind kind() const;
  bool isNull() const { return kind() == Kind::kNull; }

  // String contents (decoded), or the literal text of a number.
  std::string_view text() const;

  // Whether this is a number written without a fraction or an exponent.
  bool isInteger() const;

  // Converts a number correctly rounded. False when the magnitude is too large
  // for a double; a magnitude too small gives 0 with the number's sign.
  bool toDouble(double* out) const;

  // The number of array elements or object members.
  std::size_t size() const;

  template <bool kMembers>
  class Children;
  using Members = Children<true>;
  using Elements = Children<false>;
  // Object members for iteration, each a (name, value) pair, in document order;
  // empty for anything but an object.
  Members members() const;
  // Array elements for iteration; empty for anything but an array.
  Elements elements() const;

  // Record lookup: the last member whose name equals `name` ignoring ASCII
  // letter case and whose value is not null. Missing when there is none or
  // when this value is not an object.
  Value field(std::string_view name) const;
  // Map lookup: the last member whose name equals `name` exactly (null included).
  Value member(std::string_view name) const;

  // Whether every number at any depth inside this value converts to a double.
  bool numbersConvert() const;

 private:
  bool wideNumbersConvert() const;
  // The value of the last member whose name has `nameLength` bytes and
  // `matches` (and whose value is not null, when `skipNull`); missing when none.
  template <class Matches>
  Value lastMember(std::size_t nameLength, bool skipNull, Matches matches) const;
  friend class Document;
  Value(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}
  const Document* doc_ = nullptr;
  std::uint32_t index_ = 0;
};

struct Member {
  std::string_view name;
  Value value;
};

// Whether the n bytes at a and at b are equal: a few word comparisons for the
// short texts that names are, where a call to memcmp would cost more.
inline bool equalBytes(const char* a, const char* b, std::size_t n) {
  if constexpr (!kFastPaths) return std::memcmp(a, b, n) == 0;
  auto word = [](const char* p, auto zero) {
    decltype(zero) v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  if (n >= 8) {
    for (std::size_t k = 0; n - k > 8; k += 8) {
      if (word(a + k, std::uint64_t{}) != word(b + k, std::uint64_t{})) return false;
    }
    return word(a + n - 8, std::uint64_t{}) == word(b + n - 8, std::uint64_t{});
  }
  if (n >= 4) {
    return word(a, std::uint32_t{}) == word(b, std::uint32_t{}) &&
           word(a + n - 4, std::uint32_t{}) == word(b + n - 4, std::uint32_t{});
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// Whether a member name matches a record's field name: equal but for the case
// of ASCII letters.
inline bool sameFieldName(std::string_view member, std::string_view field) {
  if (member.size() != field.size()) return false;
  // Names are mostly spelt as the field is.
  if (equalBytes(member.data(), field.data(), member.size())) return true;
  for (std::size_t k = 0; k < member.size(); ++k) {
    char x = member[k], y = field[k];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A Document refers to the text it parsed and keeps its decoded strings in
// storage of its own, which its Values read through it. So a Document may be
// moved, and its root() read in its new place, as long as the bytes of the
// text stay where they were parsed: moving the std::string that holds a text keeps its bytes
// in place when they are on the heap (more than 15 bytes for libstdc++, 22 for
// libc++), but not for shorter strings. Values taken before a move belong to
// the Document they came from.
class Document {
 public:
  template <bool>
  friend class Value::Children;

  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&& other) noexcept { *this = std::move(other); }
  Document& operator=(Document&& other) noexcept;

  // Parses `text` as exactly one JSON value with optional white space around it.
  // The Document refers to `text` afterwards, which must outlive its use.
  // Returns false when the text is not one valid value; error() then says what
  // was expected and at which byte offset.
  bool parse(std::string_view text) { return read(text, nullptr); }

  // Parses as parse() does, and may decode a string over its own escaped text,
  // so that a long string is not held twice. Afterwards the bytes of `text`
  // are those its Values read, and others of no meaning.
  bool parseInPlace(char* text, std::size_t size) {
    // Decoding into storage of its own is the plain twin of decoding in place.
    return read(std::string_view(text, size), kFastPaths ? text : nullptr);
  }

  const std::string& error() const { return error_; }
  Value root() const { return size_ == 0 ? Value() : Value(this, 0); }

  // The bytes of memory the Document holds: the nodes it filled, its decoded
  // strings and the room its parser keeps for reuse, not the text it refers to.
  std::size_t heldBytes() const;

 private:
  friend class Value;
  template <bool>
  friend class Parser;
  friend class StringReader;
  friend struct ParserPaths;  // lets the tests take each node storage path
  // 16 bytes, so that a text of small values takes a few times its size: a
  // text is placed by its offset, and a container's count and a text's length
  // share a field, since no node has both.
  struct Node {
    Kind kind;
    bool wide;          // a number with an exponent or many digits: it may not convert
    bool integer;       // a number without fraction or exponent
    bool decoded;       // a string with escapes or bytes that are not UTF-8
    std::uint32_t end;  // index one past the last node of this value
    // The offset of a string's or number's first byte: in decoded_ when
    // `decoded`, else in the source.
    std::uint32_t at;
    // A string's or number's text length; a container's count of elements or members.
    std::uint32_t size;
  };
  // The text of a string or number node.
  std::string_view textOf(const Node& node) const {
    return std::string_view(bases_[node.decoded] + node.at, node.size);
  }

  // Parses `text` as parse() does, decoding strings over it when `writable`
  // (its first byte) is not null.
  bool read(std::string_view text, char* writable);
  // Parses `text`, after start(), with either node storage; a text too long
  // to place by offsets fails.
  template <bool kRoomForAll>
  bool parseNodes(std::string_view text);
  // Parses as parse() does, with node storage that grows as nodes are added
  // rather than room for a node per byte: the path of long texts, and of every
  // text where the build takes no fast path.
  bool parseGrowing(std::string_view text);
  // Makes the node storage hold `capacity` nodes, keeping the first size_;
  // throws std::bad_alloc when the memory cannot be had.
  void resizeNodes(std::size_t capacity);
  // Clears what a parse leaves, keeping storage for reuse, and takes `text`
  // as the source.
  void start(std::string_view text);
  // Records what was expected and where; always false, for `return fail(...)`.
  [[gnu::cold, gnu::noinline]] bool fail(std::string_view what, std::size_t at);
  // Grows the full node storage, keeping its first `size` nodes, to the room
  // the rest of a text of `textSize` bytes needs if it goes on as its first
  // `at` bytes went; false (with the error set) when it cannot grow.
  [[gnu::noinline]] bool growNodes(std::uint32_t size, std::size_t at, std::size_t textSize);

  bool wideNumbers_ = false;  // whether any number is wide
  struct FreeNodes {
    void operator()(Node* nodes) const { std::free(nodes); }
  };
  // The nodes in document order: nodes_[0, size_) of capacity_, kept for reuse.
  // From malloc, so that growth is a realloc: the storage of a long text then
  // grows where the system maps it anew, without a copy that holds it twice.
  std::unique_ptr<Node, FreeNodes> nodes_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
  std::string error_;
  std::vector<std::uint32_t> open_;  // the parser's stack of open containers, kept for reuse
  std::string decoded_;              // every decoded string, one after the other
  // The text of the parse under way (or the last), when strings may be
  // decoded over it; else null.
  char* writable_ = nullptr;
  // Where nodes' offsets count from: the source, and decoded_ (set whenever
  // decoding has written to it, and when moved).
  const char* bases_[2] = {nullptr, nullptr};
};

inline Kind Value::kind() const { return doc_ ? doc_->nodes_.get()[index_].kind : Kind::kNull; }

inline bool Value::isInteger() const { return doc_ && doc_->nodes_.get()[index_].integer; }

inline std::string_view Value::text() const {
  if (!doc_) return {};
  const Document::Node& node = doc_->nodes_.get()[index_];
  if (node.kind != Kind::kString && node.kind != Kind::kNumber) return {};
  return doc_->textOf(node);
}

// The children of a container in document order: members (name and value) of
// an object, or elements of an array.
template <bool kMembers>
class Value::Children {
 public:
  using Item = std::conditional_t<kMembers, Member, Value>;
  class Iterator {
   public:
    Item operator*() const {
      if constexpr (kMembers) {
        return Member{doc_->textOf(doc_->nodes_.get()[index_]), Value(doc_, index_ + 1)};
      } else {
        return Value(doc_, index_);
      }
    }
    Iterator& operator++() {
      // A member is a name node followed by its value; skip to after the value.
      index_ = doc_->nodes_.get()[kMembers ? index_ + 1 : index_].end;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return index_ != o.index_; }
    // Where this child is in its document: 4 bytes that at() turns back into
    // the iterator, for a walk in another order than the document's.
    std::uint32_t position() const { return index_; }

   private:
    friend class Children;
    Iterator(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}
    const Document* doc_;
    std::uint32_t index_;
  };
  Iterator begin() const { return Iterator(doc_, first_); }
  Iterator end() const { return Iterator(doc_, last_); }
  // The iterator at a position that one of these children's iterators gave.
  Iterator at(std::uint32_t position) const { return Iterator(doc_, position); }

 private:
  friend class Value;
  Children(const Document* doc, std::uint32_t first, std::uint32_t last)
      : doc_(doc), first_(first), last_(last) {}
  const Document* doc_;
  std::uint32_t first_, last_;
};

template <class Matches>
Value Value::lastMember(std::size_t nameLength, bool skipNull, Matches matches) const {
  if (kind() != Kind::kObject) return {};
  const Document::Node* nodes = doc_->nodes_.get();
  const std::uint32_t end = nodes[index_].end;
  std::uint32_t found = 0;
  // A member is its name's node followed by its value's nodes.
  for (std::uint32_t k = index_ + 1; k < end; k = nodes[k + 1].end) {
    const Document::Node& n = nodes[k];
    if (n.size != nameLength || (skipNull && nodes[k + 1].kind == Kind::kNull)) continue;
    if (matches(doc_->textOf(n))) found = k + 1;
  }
  return found == 0 ? Value() : Value(doc_, found);
}

inline Value Value::member(std::string_view name) const {
  return lastMember(name.size(), false, [&](std::string_view n) {
    return equalBytes(n.data(), name.data(), name.size());
  });
}

inline bool Value::numbersConvert() const {
  // Only a wide number can be out of range, and most documents hold none.
  return !doc_ || !doc_->wideNumbers_ || wideNumbersConvert();
}

inline Value::Members Value::members() const {
  if (kind() != Kind::kObject) return Members(doc_, 0, 0);
  return Members(doc_, index_ + 1, doc_->nodes_.get()[index_].end);
}

inline Value::Elements Value::elements() const {
  if (kind() != Kind::kArray) return Elements(doc_, 0, 0);
  return Elements(doc_, index_ + 1, doc_->nodes_.get()[index_].end);
}

}  // namespace jsontext
