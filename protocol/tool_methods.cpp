// tools/list and tools/call.
#include <string>

#include "protocol/base64.h"
#include "protocol/handlers.h"
#include "protocol/record.h"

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

namespace {

struct CallParams {
  jsontext::Value name, arguments, meta;
};

// The record read of tools/call's params: a member's name is told apart by its
// length, as no two of the fields share one. False wherever the record read
// would find a problem, which the caller then has it describe.
bool readCallParams(jsontext::Value params, CallParams* out) {
  const jsontext::Kind kind = params.kind();
  if (kind == jsontext::Kind::kNull) return true;
  if (kind != jsontext::Kind::kObject) return false;
  for (const jsontext::Member m : params.members()) {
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

}  // namespace

std::optional<RequestFailure> callTool(const ToolServer& server, const ServingContext& ctx,
                                       jsontext::Value params, jsontext::Output& out) {
  CallParams read;
  if (!readCallParams(params, &read)) {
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
