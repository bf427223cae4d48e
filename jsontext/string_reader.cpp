// Decoding the strings the block scan cannot keep in the source: escapes,
// and bytes that are not well-formed UTF-8.
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "jsontext/parser.h"
#include "jsontext/string_scan.h"
#include "jsontext/utf8.h"

namespace jsontext {
namespace {

// Decoding a string with more than this many bytes of text after its start
// makes room for all of them.
constexpr std::size_t kRoomForRestBytes = 64 * 1024;

}  // namespace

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
      *end = {i + 1, false, start, i - start};
      return true;
    }
    if (c < 0x20) return doc_.fail("control character in string", i);
    if (c == '\\' || !skipUtf8Run(&i)) return decode(start, i, end);
    i = scanString<ScanKind::kRead>(p_, n_, i);
  }
}

// Where a string's decoded bytes go: the Document's own storage, after the
// strings decoded before it.
class StringReader::ToStorage {
 public:
  explicit ToStorage(std::string& out) : out_(out), at_(out.size()) {}
  void put(const unsigned char* p, std::size_t n) {
    out_.append(reinterpret_cast<const char*>(p), n);
  }
  void put(char c) { out_ += c; }
  void put(std::string_view bytes) { out_.append(bytes); }
  void putUtf8(std::uint32_t cp) { appendUtf8(out_, cp); }
  std::size_t at() const { return at_; }
  std::size_t length() const { return out_.size() - at_; }

 private:
  std::string& out_;
  const std::size_t at_;
};

// Or the string's own text, behind the byte being read: an escape is never
// shorter than what it decodes to, so only U+FFFD, three bytes in place of one
// that is not UTF-8, can overtake the reading.
class StringReader::InPlace {
 public:
  InPlace(unsigned char* first, std::size_t at) : first_(first), to_(first), at_(at) {}
  void put(const unsigned char* p, std::size_t n) {
    if (to_ != p) std::memmove(to_, p, n);
    to_ += n;
  }
  void put(char c) { *to_++ = static_cast<unsigned char>(c); }
  void put(std::string_view bytes) {
    put(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  void putUtf8(std::uint32_t cp) { to_ += encodeUtf8(cp, reinterpret_cast<char*>(to_)); }
  // Whether the three bytes of U+FFFD for the byte at `read` end before the
  // bytes still to be read.
  bool fitsReplacement(const unsigned char* read) const { return read - to_ >= 2; }
  const unsigned char* first() const { return first_; }
  std::size_t at() const { return at_; }
  std::size_t length() const { return static_cast<std::size_t>(to_ - first_); }

 private:
  unsigned char* const first_;
  unsigned char* to_;
  const std::size_t at_;
};

bool StringReader::decode(std::size_t start, std::size_t i, StringEnd* end) {
  if (doc_.writable_ != nullptr) {
    InPlace out(reinterpret_cast<unsigned char*>(doc_.writable_) + start, start);
    out.put(p_ + start, i - start);
    return decodeInto(out, i, end);
  }
  return decodeToStorage(p_ + start, i - start, i, end);
}

bool StringReader::decodeToStorage(const unsigned char* decoded, std::size_t length, std::size_t i,
                                   StringEnd* end) {
  std::string& storage = doc_.decoded_;
  // A string in a long text may be long: room for all of the text's rest at
  // once, rather than doubling (two buffers alive while one is copied into
  // the other). Room that decoding does not fill is never touched.
  const std::size_t most = length + (n_ - i);
  if (most > kRoomForRestBytes && storage.capacity() - storage.size() < most) {
    storage.reserve(storage.size() + most);
  }
  ToStorage out(storage);
  out.put(decoded, length);
  return decodeInto(out, i, end);
}

template <class Out>
bool StringReader::decodeInto(Out& out, std::size_t i, StringEnd* end) {
  while (i < n_) {
    const std::size_t plain = scanString<ScanKind::kRead>(p_, n_, i);
    out.put(p_ + i, plain - i);
    i = plain;
    if (i >= n_) break;
    const unsigned char c = p_[i];
    if (c == '"') {
      if constexpr (std::is_same_v<Out, ToStorage>) {
        if (doc_.decoded_.size() > kMostTextBytes) return doc_.fail("text too long", i);
        doc_.bases_[1] = doc_.decoded_.data();  // where the strings decoded so far now are
      }
      *end = {i + 1, std::is_same_v<Out, ToStorage>, out.at(), out.length()};
      return true;
    }
    if (c < 0x20) return doc_.fail("control character in string", i);
    if (c >= 0x80) {
      const std::size_t len = utf8SequenceLength(p_ + i, n_ - i);
      if (len == 0) {
        if constexpr (std::is_same_v<Out, InPlace>) {
          // The rest goes to storage, after what was decoded here so far.
          if (!out.fitsReplacement(p_ + i))
            return decodeToStorage(out.first(), out.length(), i, end);
        }
        out.put(std::string_view(kReplacementUtf8));
        ++i;
      } else {
        out.put(p_ + i, len);
        i += len;
      }
      continue;
    }
    if (i + 1 >= n_) return doc_.fail("unterminated string", n_);
    const unsigned char e = p_[i + 1];
    switch (e) {
      case '"':
        out.put('"');
        break;
      case '\\':
        out.put('\\');
        break;
      case '/':
        out.put('/');
        break;
      case 'b':
        out.put('\b');
        break;
      case 'f':
        out.put('\f');
        break;
      case 'n':
        out.put('\n');
        break;
      case 'r':
        out.put('\r');
        break;
      case 't':
        out.put('\t');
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
            out.putUtf8(0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
          } else {
            // A lone high surrogate; what follows is read on its own.
            out.put(std::string_view(kReplacementUtf8));
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          out.put(std::string_view(kReplacementUtf8));
        } else {
          out.putUtf8(cp);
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

}  // namespace jsontext
