// The error answers of the dispatcher (dispatcher.cpp), which also holds the
// routing table and ToolServer's dispatch functions.
#pragma once

#include <string_view>

#include "jsontext/document.h"
#include "jsontext/output.h"

namespace protocol {

// Appends the error answer {"jsonrpc":"2.0","id":ID,"error":{"code":CODE,
// "message":MESSAGE}} and a line feed; a missing id is written as null. Every
// error answer of the server is written by this function.
void writeError(jsontext::Output& out, jsontext::Value id, int code, std::string_view message);
// The answer to a line that is not one JSON value.
void writeParseError(jsontext::Output& out);

}  // namespace protocol
