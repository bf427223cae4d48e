// tools/list and tools/call.
#include <string>

#include "protocol/mcp/call_params.h"
#include "protocol/mcp/handlers.h"
#include "protocol/mcp/record.h"
#include "protocol/tools/base64.h"

namespace protocol {

RequestFailure listTools(const ToolServer& server, const ServingContext&, jsontext::Value params,
                         jsontext::Output& out) {
  jsontext::Value cursor;
  const Status problem = readRecord(params, "params", {{"cursor", kTakesString, &cursor}});
  if (!problem.ok()) return unparsable("tools/list", problem);

  std::string after;
  if (!cursor.text().empty()) {
    if (Status decoded = decodeBase64(cursor.text(), &after); !decoded.ok()) {
      return Status::failure(kInvalidParams, decoded.message());
    }
  }
  // With no page limit the page runs to the end, so there is never a nextCursor.
  out += "{\"tools\":[";
  server.writeToolsAfter(out, after);
  out += "]}";
  return Status::success();
}

RequestFailure callTool(const ToolServer& server, const ServingContext& ctx, jsontext::Value params,
                        jsontext::Output& out) {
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
    return Status::failure(kInvalidParams, toolNotFoundText(toolName));
  }
  ToolResult result(out);
  (*callback)(ctx, CallToolRequest{toolName, arguments, meta}, result);
  if (!result.status().ok()) return Status::failure(kInternalError, result.status().message());
  result.finish();
  return Status::success();
}

}  // namespace protocol
