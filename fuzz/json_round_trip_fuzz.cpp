// Reading and writing JSON text.
//
// For arbitrary bytes:
//  - writeString always produces a JSON string that reads back, and for
//    well-formed UTF-8 it reads back as the very same bytes;
//  - a text the reader accepts, whose numbers all convert, writes out as
//    canonical text that reads back, converts again and writes out identically
//    (the canonical form is a fixed point);
//  - every decoded string and member name is well-formed UTF-8;
//  - every number converts exactly as the C library's correctly rounded strtod
//    does, and writeDouble's text reads back as the same double;
//  - decimalToDouble, given the bytes themselves, agrees with strtod;
//  - writeValue writes each number exactly as writeDouble writes its double;
//  - the growable node storage of long texts reads every text as the
//    node-per-byte storage of short ones, and decoding strings over the text
//    itself as decoding them into storage: the same verdict, error and output.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "jsontext/document.h"
#include "jsontext/number.h"
#include "jsontext/writer.h"

namespace jsontext {

// The growable node path, which long texts take, for a text of any length.
struct ParserPaths {
  static bool parseGrowing(Document& doc, std::string_view text) { return doc.parseGrowing(text); }
};

}  // namespace jsontext

namespace {

using fuzzcheck::require;
using jsontext::Kind;

bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The C library's reading of a decimal text; the text must be consumed whole.
// Returns false for a value that overflows to infinity.
bool referenceDecimal(std::string_view text, double* out) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  require(end == copy.c_str() + copy.size(), "strtod did not read the whole number");
  if (std::isinf(value)) return false;
  *out = value;
  return true;
}

// Writes `value` with writeDouble and checks that the text reads back exactly,
// both through decimalToDouble and as a JSON number.
void checkDoubleText(double value) {
  std::string text;
  require(jsontext::writeDouble(text, value), "writeDouble refused a finite double");
  double back = 0;
  require(jsontext::decimalToDouble(text, &back) == jsontext::DecimalStatus::kOk,
          "writeDouble text does not convert");
  require(sameDouble(back, value), "writeDouble text reads back as another double");
  double viaStrtod = 0;
  require(referenceDecimal(text, &viaStrtod) && sameDouble(viaStrtod, value),
          "writeDouble text differs under strtod");
  jsontext::Document doc;
  require(doc.parse(text) && doc.root().kind() == Kind::kNumber,
          "writeDouble text is not a JSON number");
}

// Checks one number value; returns whether it converts.
bool checkNumber(jsontext::Value v) {
  double converted = 0;
  const bool ok = v.toDouble(&converted);
  double reference = 0;
  const bool referenceOk = referenceDecimal(v.text(), &reference);
  require(ok == referenceOk, "toDouble and strtod disagree about overflow");
  if (!ok) return false;
  require(sameDouble(converted, reference), "toDouble differs from strtod");
  checkDoubleText(converted);
  // A number is written as its double is, whatever shortcut the writer takes.
  std::string viaValue, viaDouble;
  require(jsontext::writeValue(viaValue, v) && jsontext::writeDouble(viaDouble, converted) &&
              viaValue == viaDouble,
          "writeValue writes a number otherwise than writeDouble");
  return true;
}

// Walks the whole value without recursion; returns whether all numbers convert.
bool checkTree(jsontext::Value root) {
  bool allConvert = true;
  std::vector<jsontext::Value> pending{root};
  while (!pending.empty()) {
    const jsontext::Value v = pending.back();
    pending.pop_back();
    switch (v.kind()) {
      case Kind::kString:
        require(fuzzcheck::isWellFormedUtf8(v.text()), "decoded string is not UTF-8");
        break;
      case Kind::kNumber:
        if (!checkNumber(v)) allConvert = false;
        break;
      case Kind::kArray: {
        std::size_t count = 0;
        for (jsontext::Value e : v.elements()) {
          pending.push_back(e);
          ++count;
        }
        require(count == v.size(), "array size differs from its elements");
        break;
      }
      case Kind::kObject: {
        std::size_t count = 0;
        for (jsontext::Member m : v.members()) {
          require(fuzzcheck::isWellFormedUtf8(m.name), "decoded member name is not UTF-8");
          pending.push_back(m.value);
          ++count;
        }
        require(count == v.size(), "object size differs from its members");
        break;
      }
      default:
        break;
    }
  }
  return allConvert;
}

// Properties of compact canonical text: no white space or control bytes, the
// characters < > & and U+2028/U+2029 only escaped, and well-formed UTF-8.
void checkCanonicalBytes(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    require(u >= 0x20, "raw control byte or white space in written text");
    require(c != '<' && c != '>' && c != '&', "unescaped < > or & in written text");
  }
  require(text.find("\xE2\x80\xA8") == std::string_view::npos &&
              text.find("\xE2\x80\xA9") == std::string_view::npos,
          "unescaped U+2028 or U+2029 in written text");
  require(fuzzcheck::isWellFormedUtf8(text), "written text is not UTF-8");
}

void checkStringWriting(std::string_view input) {
  std::string quoted;
  jsontext::writeString(quoted, input);
  checkCanonicalBytes(quoted);
  jsontext::Document doc;
  require(doc.parse(quoted), "writeString output does not parse");
  require(doc.root().kind() == Kind::kString, "writeString output is not a string");
  const std::string_view decoded = doc.root().text();
  require(fuzzcheck::isWellFormedUtf8(decoded), "writeString output decodes to bad UTF-8");
  if (fuzzcheck::isWellFormedUtf8(input)) {
    require(decoded == input, "well-formed UTF-8 does not survive writeString");
  }
  // Once the text is well-formed, writing it is stable.
  std::string again;
  jsontext::writeString(again, decoded);
  jsontext::Document doc2;
  require(doc2.parse(again) && doc2.root().kind() == Kind::kString && doc2.root().text() == decoded,
          "rewritten string does not read back");
}

void checkDocument(std::string_view input) {
  jsontext::Document doc;
  const bool read = doc.parse(input);
  jsontext::Document growing;
  require(
      jsontext::ParserPaths::parseGrowing(growing, input) == read && growing.error() == doc.error(),
      "the growable node path reads another verdict or error");
  std::string writable(input);
  jsontext::Document inPlace;
  require(inPlace.parseInPlace(writable.data(), writable.size()) == read &&
              inPlace.error() == doc.error(),
          "decoding in place reads another verdict or error");
  if (!read) {
    require(!doc.error().empty(), "rejected text without an error description");
    return;
  }
  const jsontext::Value root = doc.root();
  require(root.exists(), "accepted text without a root");
  const bool allConvert = checkTree(root);
  require(allConvert == root.numbersConvert(), "numbersConvert disagrees with toDouble");

  std::string first;
  const bool written = jsontext::writeValue(first, root);
  // A number that does not convert fails the write, unless it sits only in
  // members that a later member of the same name overrides: those are never
  // written. Whatever is written must be canonical text all the same.
  if (allConvert) require(written, "writeValue failed on convertible value");
  std::string grown;
  require(jsontext::writeValue(grown, growing.root()) == written && grown == first,
          "the growable node path writes another text");
  std::string placed;
  require(jsontext::writeValue(placed, inPlace.root()) == written && placed == first,
          "decoding in place writes another text");
  if (!written) return;
  checkCanonicalBytes(first);

  jsontext::Document reread;
  require(reread.parse(first), "canonical text does not parse");
  require(reread.root().kind() == root.kind(), "canonical text changed the root kind");
  require(checkTree(reread.root()), "canonical text holds a number that does not convert");

  std::string second;
  require(jsontext::writeValue(second, reread.root()), "rewriting canonical text failed");
  require(first == second, "canonical text is not a fixed point");
}

// decimalToDouble on the raw bytes: whatever it accepts is a decimal number
// that strtod reads identically.
void checkDecimal(std::string_view input) {
  if (input.size() > 1024) return;
  double value = 0;
  const jsontext::DecimalStatus status = jsontext::decimalToDouble(input, &value);
  if (status == jsontext::DecimalStatus::kInvalid) return;
  require(input.find_first_not_of("0123456789.eE+-") == std::string_view::npos,
          "decimalToDouble accepted a byte outside a decimal number");
  double reference = 0;
  const bool referenceOk = referenceDecimal(input, &reference);
  if (status == jsontext::DecimalStatus::kOverflow) {
    require(!referenceOk, "decimalToDouble overflowed where strtod did not");
    return;
  }
  require(referenceOk && sameDouble(value, reference), "decimalToDouble differs from strtod");
  checkDoubleText(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkStringWriting(input);
  checkDocument(input);
  checkDecimal(input);
  return 0;
}
