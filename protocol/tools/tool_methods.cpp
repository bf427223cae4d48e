// tools/list and tools/call.
#include <string>

#include "protocol/mcp/handlers.h"
#include "protocol/mcp/record.h"
#include "protocol/tools/base64.h"
#include "protocol/tools/call_params.h"

namespace protocol {

std::optional<RequestFailure> listTools(const ToolServer& server, const ServingContext&,
                                        jsontext::Value params, jsontext::Output& out) {
  jsontext::Value cursor;
  const std::string problem = readRecord(params, "params", {{"cursor", kTakesString, &cursor}});
  if (!problem.empty()) return unparsable("tools/list", problem);

  std::string after;
  if (!cursor.text().empty()) {
    Base64Result decoded = decodeBase64(cursor.text());
    if (!decoded.ok) {
      return RequestFailure{kInvalidParams, "illegal base64 data at input byte " +
                                                std::to_string(decoded.errorOffset)};
    }
    after = std::move(decoded.bytes);
  }
  // With no page limit the page runs to the end, so there is never a nextCursor.
  out += "{\"tools\":[";
  server.writeToolsAfter(out, after);
  out += "]}";
  return std::nullopt;
}

std::optional<RequestFailure> callTool(const ToolServer& server, const ServingContext& ctx,
                                       jsontext::Value params, jsontext::Output& out) {
  CallParams read;
  if (!readCallParams(params, &read)) {
    // The record reader describes the problem.
    jsontext::Value name, arguments, meta;
    return unparsable("tools/call",
                      readRecord(params, "params",
                                 {{"name", kTakesString, &name},
                                  {"arguments", kTakesAny, &arguments},
                                  {"_meta", kTakesObject | kConvertsNumbers, &meta}}));
  }
  const auto& [name, arguments, meta] = read;

  const std::string_view toolName = name.text();
  const ToolCallback* callback = server.findTool(toolName);
  if (callback == nullptr) {
    return RequestFailure{kInvalidParams,
                          "tool '" + std::string(toolName) + "' not found: tool not found"};
  }
  ToolResult result(out);
  (*callback)(ctx, CallToolRequest{toolName, arguments, meta}, result);
  if (result.failed()) return RequestFailure{kInternalError, result.failure()};
  result.finish();
  return std::nullopt;
}

}  // namespace protocol
