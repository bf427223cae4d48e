// Compact JSON text, appended to a caller's buffer: a std::string or an Output.
//
// Strings: \" \\ \b \f \n \r \t; other bytes below 0x20 and < > & as \u00xx
// (lowercase hex); U+2028 and U+2029 as \u2028 and \u2029; each byte that is not
// part of well-formed UTF-8 as \ufffd; everything else unchanged.
// Doubles: the shortest text that reads back as the same double, plain when the
// magnitude is 0 or in [1e-6, 1e21), else d[.ddd]e±N (1e-7, 1e+21); -0 stays -0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jsontext/document.h"
#include "jsontext/output.h"

namespace jsontext {

// Appends `text` as a quoted, escaped JSON string.
template <class Out>
void writeString(Out& out, std::string_view text);

// Appends `text` escaped as writeString does, without the quotes around it.
template <class Out>
void writeStringContent(Out& out, std::string_view text);

// Appends a double. Returns false, appending nothing, for NaN and infinities.
template <class Out>
bool writeDouble(Out& out, double value);

// Appends a decimal integer.
template <class Out>
void writeInt(Out& out, std::int64_t value);

// Appends a generic value: numbers as doubles, objects as maps (keys in
// ascending byte order; of a name given twice the later member counts), arrays
// in order. Returns false when a number that is written does not convert to a
// double (one in a member replaced by a later one is not written); `out` may
// then hold a partial text. Works without recursion at any depth.
template <class Out>
bool writeValue(Out& out, Value value);

#define JSONTEXT_WRITERS_FOR(Out)                                  \
  extern template void writeString(Out&, std::string_view);        \
  extern template void writeStringContent(Out&, std::string_view); \
  extern template bool writeDouble(Out&, double);                  \
  extern template void writeInt(Out&, std::int64_t);               \
  extern template bool writeValue(Out&, Value);
JSONTEXT_WRITERS_FOR(std::string)
JSONTEXT_WRITERS_FOR(Output)
#undef JSONTEXT_WRITERS_FOR

}  // namespace jsontext
