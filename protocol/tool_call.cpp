#include "protocol/tool_call.h"

#include <utility>

#include "jsontext/writer.h"

namespace protocol {

std::string_view stringArgument(const CallToolRequest& request, std::string_view name) {
  const jsontext::Value v = request.arguments.member(name);
  return v.kind() == jsontext::Kind::kString ? v.text() : std::string_view();
}

double numberArgument(const CallToolRequest& request, std::string_view name) {
  const jsontext::Value v = request.arguments.member(name);
  double d = 0;
  // The request reader has already made sure that every number converts.
  if (v.kind() != jsontext::Kind::kNumber || !v.toDouble(&d)) return 0;
  return d;
}

ToolOutcome toolResultText(std::string text) {
  ToolOutcome outcome;
  outcome.result.texts.push_back(std::move(text));
  return outcome;
}

void writeCallToolResult(std::string& out, const CallToolResult& result) {
  out += "{\"content\":[";
  for (std::size_t k = 0; k < result.texts.size(); ++k) {
    if (k > 0) out += ',';
    out += "{\"type\":\"text\",\"text\":";
    jsontext::writeString(out, result.texts[k]);
    out += '}';
  }
  out += ']';
  if (result.isError) out += ",\"isError\":true";
  out += '}';
}

}  // namespace protocol
