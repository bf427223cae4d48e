// The reader's parts inside jsontext: the grammar (parser.cpp) and the
// decoding of strings (string_reader.cpp). Document (document.cpp) holds the
// storage they fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "jsontext/document.h"

namespace jsontext {

// Parses `text` into `doc`, whose storage has been reset: with kRoomForAll,
// into node storage with room for a node per byte of text plus one; otherwise
// into storage that grows as nodes are added. False with doc's error set when
// the text is not one valid value.
template <bool kRoomForAll>
bool parseWith(Document& doc, std::string_view text);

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

}  // namespace jsontext
