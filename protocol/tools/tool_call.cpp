#include "protocol/tools/tool_call.h"

#include <string_view>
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

EscapedText::EscapedText(std::string_view text) { jsontext::writeStringContent(escaped_, text); }

CallToolResult toolResultText(std::string text) {
  CallToolResult result;
  result.texts.push_back(std::move(text));
  return result;
}

RegisteredTool::RegisteredTool(Tool t, WholeResultCallback whole, ToolRun r)
    : tool(std::move(t)), run(r) {
  callback = [whole = std::move(whole)](const ServingContext& ctx, const CallToolRequest& request,
                                        ToolResult& result) {
    const CallToolResult whole_result = whole(ctx, request);
    for (const std::string& text : whole_result.texts) result.addText(text);
    if (whole_result.isError) result.markError();
  };
}

void ToolResult::addText(std::string_view text) {
  beginText();
  append(text);
  endText();
}

void ToolResult::append(std::string_view piece) { jsontext::writeStringContent(out_, piece); }

void ToolResult::appendInt(std::int64_t value) { jsontext::writeInt(out_, value); }

void ToolResult::appendQuoted(std::string_view text) {
  out_ += "\\\"";
  const std::size_t start = out_.size();
  jsontext::writeStringContent(out_, text);
  // The escaped text is well-formed UTF-8 whose only bytes to escape again are
  // quotes and backslashes. Every escape starts with a backslash and is longer
  // than what it replaces, so a text that came out as long as it went in has
  // none (nor any quote, which would have been escaped): it is written once.
  if (out_.size() - start != text.size()) {
    const std::string once(out_.view().substr(start));
    out_.resize(start);
    jsontext::writeStringContent(out_, once);
  }
  out_ += "\\\"";
}

}  // namespace protocol
