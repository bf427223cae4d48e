// The request handlers of the routing table. Each reads its request record
// from the message's "params" (missing when absent or null) and appends its
// result object to `out`, or gives the failure to answer instead (`out` is
// then left for the caller to discard).
#pragma once

#include <optional>
#include <string>

#include "jsontext/document.h"
#include "jsontext/output.h"
#include "protocol/mcp/tool_server.h"
#include "protocol/serving/serving_context.h"

namespace protocol {

// A JSON-RPC error to answer a request with.
struct RequestFailure {
  int code;
  std::string message;
};

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

using Handler = std::optional<RequestFailure> (*)(const ToolServer& server,
                                                  const ServingContext& ctx, jsontext::Value params,
                                                  jsontext::Output& out);

std::optional<RequestFailure> handleInitialize(const ToolServer&, const ServingContext&,
                                               jsontext::Value, jsontext::Output&);
std::optional<RequestFailure> handlePing(const ToolServer&, const ServingContext&, jsontext::Value,
                                         jsontext::Output&);
std::optional<RequestFailure> listTools(const ToolServer&, const ServingContext&, jsontext::Value,
                                        jsontext::Output&);
std::optional<RequestFailure> callTool(const ToolServer&, const ServingContext&, jsontext::Value,
                                       jsontext::Output&);

// The failure for a request record that cannot be read.
inline RequestFailure unparsable(std::string_view method, const std::string& description) {
  return {kInvalidRequest, "unparsable " + std::string(method) + " request: " + description};
}

}  // namespace protocol
