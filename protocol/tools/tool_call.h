// What a tool callback receives, and the writer through which it answers: the
// result goes straight into the response line, with no text built on the side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jsontext/document.h"
#include "jsontext/output.h"
#include "protocol/serving_context.h"
#include "protocol/status.h"
#include "protocol/tools/tool.h"

namespace protocol {

// A tools/call request as a callback sees it. The values refer to the parsed
// message and are valid for the duration of the call.
struct CallToolRequest {
  std::string_view name;
  jsontext::Value arguments;  // any JSON value; missing when absent
  jsontext::Value meta;       // an object, or missing
};

// A text escaped once as the contents of a JSON string, for a piece that a
// tool writes into every answer.
class EscapedText {
 public:
  explicit EscapedText(std::string_view text);
  std::string_view escaped() const { return escaped_; }

 private:
  std::string escaped_;
};

// Writes a result {"content":[{"type":"text","text":...},...]} (with
// ,"isError":true when marked) at the end of a caller's buffer, or records a
// failure instead. The texts are UTF-8 given in pieces; each piece is escaped
// as a whole, so a multi-byte sequence split between two pieces is written as
// replacement characters (no caller splits one). Not for several threads.
class ToolResult {
 public:
  // Writes the result at the end of `out`, which must outlive the writer. The
  // opening is written with the first item, or by finish() when there is none.
  explicit ToolResult(jsontext::Output& out) : out_(out) {}
  ToolResult(const ToolResult&) = delete;
  ToolResult& operator=(const ToolResult&) = delete;

  // One text content item with the whole of `text`.
  void addText(std::string_view text);

  // One text content item built in pieces: beginText(), any number of
  // append*() calls, then endText(). An item's closing is written with
  // what follows it (the next item, or the result's end), in one piece.
  void beginText() {
    // The result's opening is written with its first item, in one piece.
    if (items_++ == 0) {
      out_ += R"({"content":[{"type":"text","text":")";
    } else {
      out_ += R"("},{"type":"text","text":")";
    }
  }
  void append(std::string_view piece);
  void append(const EscapedText& piece) { out_ += piece.escaped(); }
  // The decimal digits of `value`, with a '-' when negative.
  void appendInt(std::int64_t value);
  // `text` as a JSON string (quoted and escaped), as part of the item's text.
  void appendQuoted(std::string_view text);
  void endText() {}

  // Makes the result an error result ("isError":true).
  void markError() { isError_ = true; }

  // Answers the call with JSON-RPC error -32603 and the failure's message
  // instead of a result; what was written is discarded by the caller.
  void fail(Status failure) { status_ = std::move(failure); }
  // Success, or the failure given to fail().
  const Status& status() const { return status_; }

  // Closes the result. Called once, by whoever made the writer, unless it failed.
  void finish() {
    if (items_ > 0 && !isError_) [[likely]] {
      out_ += R"("}]})";
      return;
    }
    out_ += items_ == 0 ? R"({"content":[)" : R"("})";
    out_ += isError_ ? R"(],"isError":true})" : "]}";
  }

 private:
  // Escapes out_'s bytes from `start` on once more.
  [[gnu::noinline]] void escapeAgain(std::size_t start);

  jsontext::Output& out_;
  std::size_t items_ = 0;
  bool isError_ = false;
  Status status_;
};

// A tool's work: reads the request, writes its answer through `result`.
using ToolCallback =
    std::function<void(const ServingContext&, const CallToolRequest&, ToolResult& result)>;

// A whole result, for callbacks that build their texts first: content items
// written {"type":"text","text":...} in order, and the error mark.
struct CallToolResult {
  std::vector<std::string> texts;
  bool isError = false;
};

// A result with exactly one text content item.
CallToolResult toolResultText(std::string text);

// A callback that gives its whole result instead of writing it. One that may
// fail writes through a ToolResult instead, which carries the failure.
using WholeResultCallback =
    std::function<CallToolResult(const ServingContext&, const CallToolRequest&)>;

// How a tool's calls run, which its author chooses:
//  - kInline: the callback answers at once, in time that grows with its
//    arguments only (computing, formatting, reading memory). A short call is
//    answered on the reading loop, with no thread hand-over; a call whose line
//    is long goes to the call pool all the same.
//  - kMayWait: the callback may wait on something outside its arguments (a
//    file, the network, another process, a lock held long). Every call goes to
//    the call pool, so that the messages after it are answered meanwhile.
// Left out, the run is kInline; when in doubt, say kMayWait: an inline tool
// that waits stalls every message behind it, even a ping.
enum class ToolRun : unsigned char { kInline, kMayWait };

struct RegisteredTool {
  RegisteredTool(Tool t, ToolCallback c, ToolRun r = ToolRun::kInline)
      : tool(std::move(t)), callback(std::move(c)), run(r) {}
  // Wraps `whole` into a callback that writes what it gives.
  RegisteredTool(Tool t, WholeResultCallback whole, ToolRun r = ToolRun::kInline);

  Tool tool;
  ToolCallback callback;
  ToolRun run;
};

// The argument `name` when "arguments" is an object whose last member of
// exactly that name is a string; otherwise the empty text.
std::string_view stringArgument(const CallToolRequest& request, std::string_view name);

// The argument `name` as a double when it is a JSON number; otherwise 0.
double numberArgument(const CallToolRequest& request, std::string_view name);

}  // namespace protocol
