#include "protocol/tools/tool_call.h"

#include <string>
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

namespace {

// appendQuoted escapes a long text a piece at a time, so that what it holds
// beside the answer is one piece's escapes, not a copy of the whole text.
constexpr std::size_t kQuotedPieceBytes = 16 * 1024;

// The length of the first piece of `text`: at most kQuotedPieceBytes, and not
// ending inside a UTF-8 sequence (a piece never ends just before a
// continuation byte whose lead byte is in the piece).
std::size_t firstPiece(std::string_view text) {
  if (text.size() <= kQuotedPieceBytes) return text.size();
  std::size_t end = kQuotedPieceBytes;
  for (std::size_t k = 1; k <= 3; ++k) {
    const auto c = static_cast<unsigned char>(text[end - k]);
    if (c < 0x80) break;
    if (c >= 0xC0) return end - k;  // a lead byte starts the next piece
  }
  return end;
}

}  // namespace

void ToolResult::appendQuoted(std::string_view text) {
  out_ += "\\\"";
  do {
    const std::string_view piece = text.substr(0, firstPiece(text));
    text.remove_prefix(piece.size());
    const std::size_t start = out_.size();
    jsontext::writeStringContent(out_, piece);
    // The escaped piece is well-formed UTF-8 whose only bytes to escape again
    // are quotes and backslashes. Every escape starts with a backslash and is
    // longer than what it replaces, so a piece that came out as long as it
    // went in has none (nor any quote, which would have been escaped).
    if (out_.size() - start != piece.size()) escapeAgain(start);
  } while (!text.empty());
  out_ += "\\\"";
}

void ToolResult::escapeAgain(std::size_t start) {
  const std::string once(out_.view().substr(start));
  out_.resize(start);
  jsontext::writeStringContent(out_, once);
}

}  // namespace protocol
