#include "jsontext/writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <vector>

#include "jsontext/number.h"
#include "jsontext/string_scan.h"
#include "jsontext/utf8.h"

namespace jsontext {
namespace {

// For each ASCII byte: 0 when written as is, else the character after the
// backslash ('u' for the \u00xx form).
constexpr std::array<char, 128> kEscapes = [] {
  std::array<char, 128> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\f'] = 'f';
  t['\n'] = 'n';
  t['\r'] = 'r';
  t['\t'] = 't';
  t['"'] = '"';
  t['\\'] = '\\';
  t['<'] = 'u';
  t['>'] = 'u';
  t['&'] = 'u';
  return t;
}();

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

template <class Out>
void writeString(Out& out, std::string_view text) {
  out += '"';
  writeStringContent(out, text);
  out += '"';
}

template <class Out>
void writeStringContent(Out& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  for (;;) {
    i = scanString<ScanKind::kWrite>(p, n, i);
    if (i == n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      out.append(text.data() + run, i - run);
      out += '\\';
      out += kEscapes[c];
      if (kEscapes[c] == 'u') {
        out += "00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
      run = ++i;
      continue;
    }
    // A run of multi-byte sequences: validated here, copied with the plain bytes.
    while (i < n && p[i] >= 0x80) {
      // E2 may start U+2028 or U+2029, which are escaped: it takes the long way.
      if (n - i >= 3 && p[i] != 0xE2 && isPlainThreeByteSequence(p + i)) {
        i += 3;
        continue;
      }
      const std::size_t len = utf8SequenceLength(p + i, n - i);
      if (len == 0) {
        out.append(text.data() + run, i - run);
        out += "\\ufffd";
        run = ++i;
      } else if (len == 3 && p[i] == 0xE2 && p[i + 1] == 0x80 &&
                 (p[i + 2] == 0xA8 || p[i + 2] == 0xA9)) {
        out.append(text.data() + run, i - run);
        out += p[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
        run = i += 3;
      } else {
        i += len;
      }
    }
  }
  out.append(text.data() + run, n - run);
}

template <class Out>
bool writeDouble(Out& out, double value) {
  if (!std::isfinite(value)) return false;
  // Whole numbers below 2^53 are exact, and their digits are their shortest
  // form; zero is left to the general path, which keeps the sign of -0. A
  // portable build writes every number by the general path.
  if (kFastPaths && value != 0 && std::fabs(value) < 9007199254740992.0 &&
      value == std::trunc(value)) {
    writeInt(out, static_cast<std::int64_t>(value));
    return true;
  }
  // Plain from 1e-6 up to below 1e21, that is for decimal exponents -6 to 20.
  if constexpr (std::is_same_v<Out, std::string>) {
    appendShortestDecimal(out, value, {-6, 20, 1});
  } else {
    std::string text;
    appendShortestDecimal(text, value, {-6, 20, 1});
    out += text;
  }
  return true;
}

template <class Out>
void writeInt(Out& out, std::int64_t value) {
  // Counts, ages and small results: a byte or two, without a copy.
  if (value >= 0 && value < 100) {
    if (value >= 10) out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
    return;
  }
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

namespace {

// The text of `v` when it is a number written as it was read: an integer of at
// most kExactIntegerDigits bytes (its sign included) reads back as itself, and
// its shortest text is its own. Empty for every other value, and for every
// value in a portable build, which converts and writes each number.
inline std::string_view shortInteger(Value v) {
  if (!kFastPaths || !v.isInteger()) return {};
  const std::string_view text = v.text();
  return text.size() <= kExactIntegerDigits ? text : std::string_view();
}

template <class Out>
bool writeScalar(Out& out, Value v) {
  switch (v.kind()) {
    case Kind::kNull:
      out += "null";
      return true;
    case Kind::kTrue:
      out += "true";
      return true;
    case Kind::kFalse:
      out += "false";
      return true;
    case Kind::kString:
      writeString(out, v.text());
      return true;
    case Kind::kNumber: {
      if (const std::string_view text = shortInteger(v); !text.empty()) {
        out += text;
        return true;
      }
      double d;
      return v.toDouble(&d) && writeDouble(out, d);
    }
    default:
      return false;
  }
}

// An open container, walked in place by the positions of its children: an
// array's elements in order, an object's members in ascending byte order of
// name. An object whose names already stand so (the usual case) is walked as
// it is; any other keeps one list of its members' positions, 4 bytes each,
// sorted by name and then position, whose last entry of each name is written.
struct Frame {
  bool object = false;
  bool inPlace = true;
  bool wroteOne = false;
  Value::Elements elements = Value().elements();
  Value::Members members = Value().members();
  // In place: the position of the next child. Otherwise: the next index into `order`.
  std::uint32_t next = 0;
  std::vector<std::uint32_t> order;
};

bool namesAscend(Value::Members members) {
  std::string_view previous;
  bool first = true;
  for (const Member m : members) {
    if (!first && !(previous < m.name)) return false;
    previous = m.name;
    first = false;
  }
  return true;
}

// An object or array, without recursion.
template <class Out>
bool writeContainer(Out& out, Value root) {
  std::vector<Frame> stack;
  auto open = [&](Value v) {
    if (v.kind() == Kind::kObject) {
      Frame f;
      f.object = true;
      f.members = v.members();
      f.inPlace = namesAscend(f.members);
      if (f.inPlace) {
        f.next = f.members.begin().position();
      } else {
        f.order.reserve(v.size());
        for (auto it = f.members.begin(); it != f.members.end(); ++it) {
          f.order.push_back(it.position());
        }
        const Value::Members& members = f.members;
        std::sort(f.order.begin(), f.order.end(), [&](std::uint32_t a, std::uint32_t b) {
          const std::string_view x = (*members.at(a)).name, y = (*members.at(b)).name;
          return x < y || (x == y && a < b);
        });
      }
      out += '{';
      stack.push_back(std::move(f));
      return true;
    }
    if (v.kind() == Kind::kArray) {
      Frame f;
      f.elements = v.elements();
      f.next = f.elements.begin().position();
      out += '[';
      stack.push_back(std::move(f));
      return true;
    }
    return writeScalar(out, v);
  };
  if (!open(root)) return false;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::uint32_t end = !top.object  ? top.elements.end().position()
                              : top.inPlace ? top.members.end().position()
                                            : static_cast<std::uint32_t>(top.order.size());
    if (top.next == end) {
      out += top.object ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (top.wroteOne) out += ',';
    top.wroteOne = true;
    Value next;
    if (!top.object) {
      auto it = top.elements.at(top.next);
      next = *it;
      top.next = (++it).position();
    } else {
      Member m;
      if (top.inPlace) {
        auto it = top.members.at(top.next);
        m = *it;
        top.next = (++it).position();
      } else {
        // Of equal names the last one read counts: the others are passed by.
        m = *top.members.at(top.order[top.next++]);
        while (top.next < end) {
          const Member later = *top.members.at(top.order[top.next]);
          if (later.name != m.name) break;
          m = later;
          ++top.next;
        }
      }
      writeString(out, m.name);
      out += ':';
      next = m.value;
    }
    if (!open(next)) return false;  // may grow the stack: `top` is not used after this
  }
  return true;
}

}  // namespace

template <class Out>
bool writeValue(Out& out, Value value) {
  // Every response writes its id, mostly a short integer: that case first.
  if (const std::string_view text = shortInteger(value); !text.empty()) {
    out += text;
    return true;
  }
  if (value.kind() == Kind::kObject || value.kind() == Kind::kArray) {
    return writeContainer(out, value);
  }
  return writeScalar(out, value);
}

#define JSONTEXT_WRITERS_FOR(Out)                           \
  template void writeString(Out&, std::string_view);        \
  template void writeStringContent(Out&, std::string_view); \
  template bool writeDouble(Out&, double);                  \
  template void writeInt(Out&, std::int64_t);               \
  template bool writeValue(Out&, Value);
JSONTEXT_WRITERS_FOR(std::string)
JSONTEXT_WRITERS_FOR(Output)
#undef JSONTEXT_WRITERS_FOR

}  // namespace jsontext
