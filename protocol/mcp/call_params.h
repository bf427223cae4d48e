// The params of a tools/call request, read in one pass over their members.
//
// The rules are the record rules of record.h, for the fields "name" (a string),
// "arguments" (any value whose numbers convert to doubles) and "_meta" (an
// object whose numbers convert): readCallParams(v, &p) succeeds exactly when
// readRecord(v, "params", those fields) finds no problem, and then gives the
// same values. No two of the fields share a length, so a member's name is
// compared with one field at most.
#pragma once

#include "jsontext/document.h"

namespace protocol {

struct CallParams {
  jsontext::Value name, arguments, meta;  // missing when absent
};

// Reads `params` into `out` (left as it was where a field is absent). False
// when a member has a kind its field does not take, or numbers that do not
// convert; `params` missing or null reads as an empty object. Inline: every
// tools/call runs it once.
inline bool readCallParams(jsontext::Value params, CallParams* out) {
  const jsontext::Kind kind = params.kind();
  if (kind == jsontext::Kind::kNull) return true;
  if (kind != jsontext::Kind::kObject) return false;
  for (const jsontext::Member m : params.members()) {
    // A null member leaves its field as it was.
    const jsontext::Kind k = m.value.kind();
    if (k == jsontext::Kind::kNull) continue;
    switch (m.name.size()) {
      case 4:
        if (!jsontext::sameFieldName(m.name, "name")) break;
        if (k != jsontext::Kind::kString) return false;
        out->name = m.value;
        break;
      case 9:
        if (!jsontext::sameFieldName(m.name, "arguments")) break;
        if (!m.value.numbersConvert()) return false;
        out->arguments = m.value;
        break;
      case 5:
        if (!jsontext::sameFieldName(m.name, "_meta")) break;
        if (k != jsontext::Kind::kObject || !m.value.numbersConvert()) return false;
        out->meta = m.value;
        break;
    }
  }
  return true;
}

}  // namespace protocol
