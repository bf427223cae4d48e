// What a tool callback receives and gives, and the helpers callbacks use to
// read their arguments and build their results.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsontext/document.h"
#include "protocol/serving_context.h"
#include "protocol/tool.h"

namespace protocol {

// A tools/call request as a callback sees it. The values refer to the parsed
// message and are valid for the duration of the call.
struct CallToolRequest {
  std::string_view name;
  jsontext::Value arguments;  // any JSON value; missing when absent
  jsontext::Value meta;       // an object, or missing
};

// A result with text content items; written {"content":[{"type":"text","text":...}]}.
struct CallToolResult {
  std::vector<std::string> texts;
  bool isError = false;
};

// A callback gives a result, or a failure text (answered -32603).
struct ToolOutcome {
  CallToolResult result;
  std::optional<std::string> failure;
};

using ToolCallback = std::function<ToolOutcome(const ServingContext&, const CallToolRequest&)>;

struct RegisteredTool {
  Tool tool;
  ToolCallback callback;
};

// The argument `name` when "arguments" is an object whose last member of
// exactly that name is a string; otherwise the empty text.
std::string_view stringArgument(const CallToolRequest& request, std::string_view name);

// The argument `name` as a double when it is a JSON number; otherwise 0.
double numberArgument(const CallToolRequest& request, std::string_view name);

// A result with exactly one text content item.
ToolOutcome toolResultText(std::string text);

// Appends the JSON text of a result.
void writeCallToolResult(std::string& out, const CallToolResult& result);

}  // namespace protocol
