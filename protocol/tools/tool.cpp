#include "protocol/tools/tool.h"

#include <utility>

#include "jsontext/writer.h"

namespace protocol {
namespace {

ToolOption parameter(std::string name, const char* type, std::vector<PropertyOption> steps) {
  return [name = std::move(name), type, steps = std::move(steps)](Tool& tool) {
    ParameterSchema schema{{"type", std::string(type)}};
    for (const PropertyOption& step : steps) step(schema);
    // A requirement shows only in the tool's own list, in declaration order.
    auto it = schema.find("required");
    if (it != schema.end() && std::holds_alternative<bool>(it->second) &&
        std::get<bool>(it->second)) {
      schema.erase(it);
      tool.required.push_back(name);
    }
    tool.properties[name] = std::move(schema);
  };
}

void writeOptionalBool(std::string& out, bool& first, const char* key, std::optional<bool> v) {
  if (!v) return;
  if (!first) out += ',';
  first = false;
  out += '"';
  out += key;
  out += "\":";
  out += *v ? "true" : "false";
}

}  // namespace

Tool buildTool(std::string name, const std::vector<ToolOption>& steps) {
  Tool tool;
  tool.name = std::move(name);
  tool.annotations.readOnlyHint = false;
  tool.annotations.destructiveHint = true;
  tool.annotations.idempotentHint = false;
  tool.annotations.openWorldHint = true;
  for (const ToolOption& step : steps) step(tool);
  return tool;
}

ToolOption toolDescription(std::string text) {
  return [text = std::move(text)](Tool& tool) { tool.description = text; };
}

ToolOption stringParameter(std::string name, std::vector<PropertyOption> steps) {
  return parameter(std::move(name), "string", std::move(steps));
}

ToolOption numberParameter(std::string name, std::vector<PropertyOption> steps) {
  return parameter(std::move(name), "number", std::move(steps));
}

PropertyOption parameterDescription(std::string text) {
  return [text = std::move(text)](ParameterSchema& schema) { schema["description"] = text; };
}

PropertyOption requiredParameter() {
  return [](ParameterSchema& schema) { schema["required"] = true; };
}

void writeTool(std::string& out, const Tool& tool) {
  out += "{\"annotations\":{";
  bool first = true;
  if (!tool.annotations.title.empty()) {
    out += "\"title\":";
    jsontext::writeString(out, tool.annotations.title);
    first = false;
  }
  writeOptionalBool(out, first, "readOnlyHint", tool.annotations.readOnlyHint);
  writeOptionalBool(out, first, "destructiveHint", tool.annotations.destructiveHint);
  writeOptionalBool(out, first, "idempotentHint", tool.annotations.idempotentHint);
  writeOptionalBool(out, first, "openWorldHint", tool.annotations.openWorldHint);
  out += '}';
  if (!tool.description.empty()) {
    out += ",\"description\":";
    jsontext::writeString(out, tool.description);
  }
  out += ",\"inputSchema\":{\"properties\":{";
  bool firstProperty = true;
  for (const auto& [name, schema] : tool.properties) {
    if (!firstProperty) out += ',';
    firstProperty = false;
    jsontext::writeString(out, name);
    out += ":{";
    bool firstKey = true;
    for (const auto& [key, value] : schema) {
      if (!firstKey) out += ',';
      firstKey = false;
      jsontext::writeString(out, key);
      out += ':';
      if (std::holds_alternative<bool>(value)) {
        out += std::get<bool>(value) ? "true" : "false";
      } else {
        jsontext::writeString(out, std::get<std::string>(value));
      }
    }
    out += '}';
  }
  out += '}';
  if (!tool.required.empty()) {
    out += ",\"required\":[";
    for (std::size_t k = 0; k < tool.required.size(); ++k) {
      if (k > 0) out += ',';
      jsontext::writeString(out, tool.required[k]);
    }
    out += ']';
  }
  out += ",\"type\":\"object\"},\"name\":";
  jsontext::writeString(out, tool.name);
  out += '}';
}

}  // namespace protocol
