// Tool definitions as clients see them in tools/list, built from ordered steps.
//
//   Tool t = buildTool("echo", {toolDescription("..."),
//                               stringParameter("text", {requiredParameter(),
//                                                        parameterDescription("...")})});
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace protocol {

// A parameter's schema: "type", "description" and, while it is built, "required".
using ParameterSchema = std::map<std::string, std::variant<std::string, bool>>;

struct ToolAnnotations {
  std::string title;
  std::optional<bool> readOnlyHint;
  std::optional<bool> destructiveHint;
  std::optional<bool> idempotentHint;
  std::optional<bool> openWorldHint;
};

struct Tool {
  std::string name;
  std::string description;
  std::map<std::string, ParameterSchema> properties;  // by name, in byte order
  std::vector<std::string> required;                  // in declaration order
  ToolAnnotations annotations;
};

using ToolOption = std::function<void(Tool&)>;
using PropertyOption = std::function<void(ParameterSchema&)>;

// Starts from the fixed annotations (readOnly false, destructive true,
// idempotent false, openWorld true) and applies the steps in order.
Tool buildTool(std::string name, const std::vector<ToolOption>& steps);

ToolOption toolDescription(std::string text);
ToolOption stringParameter(std::string name, std::vector<PropertyOption> steps);
ToolOption numberParameter(std::string name, std::vector<PropertyOption> steps);
PropertyOption parameterDescription(std::string text);
PropertyOption requiredParameter();

// Appends the tool's compact JSON object: "annotations", "description" (left out
// when empty), "inputSchema" {"properties","required" (left out when empty),
// "type":"object"}, "name".
void writeTool(std::string& out, const Tool& tool);

}  // namespace protocol
