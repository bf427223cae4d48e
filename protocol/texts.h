// Every text this server puts on the wire or in its log that is not a tool's
// own, in one place: the JSON-RPC error codes and messages, the failures of
// serving and the log's prefixes. Clients and people match on these texts, so
// each is written once, here; the wire exchanges kept as data
// (cmd/tarvelo/exchanges) spell them out on their own, so that a change here is
// a change they see, and their update mode writes the new answers.
#pragma once

#include <string>
#include <string_view>

namespace protocol {

// JSON-RPC 2.0 error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

// Error answers (code kParseError): a line that is not one JSON value; a
// message whose envelope cannot be read; a notification with bad params.
inline constexpr std::string_view kParseErrorText = "Parse error";
inline constexpr std::string_view kUnreadableMessageText = "Failed to parse message";
inline constexpr std::string_view kUnreadableNotificationText = "Failed to parse notification";
// kInvalidRequest: "jsonrpc" is not "2.0".
inline constexpr std::string_view kWrongVersionText = "Invalid JSON-RPC version";
// kMethodNotFound: a family of methods this server does not offer.
inline constexpr std::string_view kToolsNotSupportedText = "tools not supported";
inline constexpr std::string_view kResourcesNotSupportedText = "resources not supported";
inline constexpr std::string_view kPromptsNotSupportedText = "prompts not supported";
inline constexpr std::string_view kLoggingNotSupportedText = "logging not supported";

// kMethodNotFound: "Method <method> not found".
inline std::string methodNotFoundText(std::string_view method) {
  return "Method " + std::string(method) + " not found";
}
// kInvalidRequest: "unparsable <method> request: <problem>".
inline std::string unparsableText(std::string_view method, std::string_view problem) {
  return "unparsable " + std::string(method) + " request: " + std::string(problem);
}
// kInvalidParams: "tool '<name>' not found: tool not found".
inline std::string toolNotFoundText(std::string_view name) {
  return "tool '" + std::string(name) + "' not found: tool not found";
}
// kInvalidParams: a tools/list cursor that is not base64.
inline std::string badCursorText(std::size_t offset) {
  return "illegal base64 data at input byte " + std::to_string(offset);
}

// Failures of serving, which end it ("panic: <failure>", exit status 2).
inline constexpr std::string_view kCanceledText = "context canceled";
inline constexpr std::string_view kOutOfMemoryText = "out of memory";
inline constexpr std::string_view kWriteResponseWords = "failed to write response";
inline constexpr std::string_view kRegisterSessionWords = "register session";
inline constexpr std::string_view kSessionExistsText = "session already exists";
inline constexpr std::string_view kPanicPrefix = "panic: ";

// The error log's prefixes, each followed by the cause's text.
inline constexpr std::string_view kLogReadFailed = "Error reading input: ";
inline constexpr std::string_view kLogHandlingFailed = "Error handling message: ";
inline constexpr std::string_view kLogToolAnswerLost = "Error writing tool response: ";
inline constexpr std::string_view kLogNotificationLost = "Error writing notification: ";

}  // namespace protocol
