// The JSON-RPC envelope of a message, read in one pass over its members.
//
// The rules are the record rules of record.h, for the fields "jsonrpc" and
// "method" (strings), "id" and "result" (any value whose numbers convert to
// doubles) and "params" (any value): readEnvelope(v, &e) succeeds exactly when
// readRecord(v, "", those fields) finds no problem, and then gives the same
// values. Each member name is told apart by its length and first letter and
// compared whole once, instead of against every field in turn.
#pragma once

#include "jsontext/document.h"

namespace protocol {

struct Envelope {
  jsontext::Value jsonrpc, method, id, result, params;  // missing when absent
};

// Reads `message` into `envelope` (left as it was where a field is absent).
// False when a member has a kind its field does not take, or numbers that do
// not convert; `message` missing or null reads as an empty object.
bool readEnvelope(jsontext::Value message, Envelope* envelope);

}  // namespace protocol
