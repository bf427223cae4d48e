// The reader's parts inside jsontext: the grammar (parser.cpp) and the
// decoding of strings (string_reader.cpp). Document (document.cpp) holds the
// storage they fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "jsontext/document.h"

namespace jsontext {

// Parses `text` into `doc`, whose storage has been reset: with kRoomForAll,
// into node storage with room for a node per byte of text plus one; otherwise
// into storage that grows as nodes are added. False with doc's error set when
// the text is not one valid value.
template <bool kRoomForAll>
bool parseWith(Document& doc, std::string_view text);

// The longest text, and the most bytes of decoded strings, that a Document
// reads: a node places its text with 32-bit offsets.
inline constexpr std::size_t kMostTextBytes = std::numeric_limits<std::uint32_t>::max();

// Where a string ends and where its text lives.
struct StringEnd {
  std::size_t next;  // the byte after the closing quote
  bool decoded;      // whether the text is in the Document's decoded storage
  std::size_t at;    // the offset of its first byte: in decoded storage, or the source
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
  class ToStorage;
  class InPlace;
  // The same, decoding from the first byte at `i` that cannot be kept as it
  // is: over the string's own text when the Document may write to it, else
  // into the Document's own storage.
  // Out of line, so that the common rest of a string, well-formed UTF-8,
  // pays nothing for it.
  [[gnu::noinline]] bool decode(std::size_t start, std::size_t i, StringEnd* end);
  // Decodes into the Document's storage, after the `length` bytes at
  // `decoded` that the string's text up to `i` decoded to.
  bool decodeToStorage(const unsigned char* decoded, std::size_t length, std::size_t i,
                       StringEnd* end);
  template <class Out>
  bool decodeInto(Out& out, std::size_t i, StringEnd* end);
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
