// The request handlers of the routing table. Each reads its request record
// from the message's "params" (missing when absent or null) and appends its
// result object to `out` and returns success, or returns the failure to answer
// instead (`out` is then left for the caller to discard).
#pragma once

#include <string>
#include <string_view>

#include "jsontext/document.h"
#include "jsontext/output.h"
#include "protocol/mcp/tool_server.h"
#include "protocol/serving_context.h"
#include "protocol/status.h"
#include "protocol/texts.h"

namespace protocol {

// What a handler gives instead of a result: a failure whose code() and
// message() become the JSON-RPC error of the answer.
using RequestFailure = Status;

using Handler = RequestFailure (*)(const ToolServer& server, const ServingContext& ctx,
                                   jsontext::Value params, jsontext::Output& out);

RequestFailure handleInitialize(const ToolServer&, const ServingContext&, jsontext::Value,
                                jsontext::Output&);
RequestFailure handlePing(const ToolServer&, const ServingContext&, jsontext::Value,
                          jsontext::Output&);
RequestFailure listTools(const ToolServer&, const ServingContext&, jsontext::Value,
                         jsontext::Output&);
RequestFailure callTool(const ToolServer&, const ServingContext&, jsontext::Value,
                        jsontext::Output&);

// The failure for a request record that cannot be read.
inline RequestFailure unparsable(std::string_view method, const Status& problem) {
  return Status::failure(kInvalidRequest, unparsableText(method, problem.message()));
}

}  // namespace protocol
