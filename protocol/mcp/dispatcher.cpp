// The JSON-RPC envelope: what kind of message a line holds, the routing table,
// and the response line each request gets.
#include "protocol/mcp/dispatcher.h"

#include <string>
#include <string_view>

#include "jsontext/writer.h"
#include "protocol/mcp/envelope.h"
#include "protocol/mcp/handlers.h"
#include "protocol/mcp/tool_server.h"

namespace protocol {
namespace {

enum class Capability { kNone, kTools, kResources, kPrompts, kLogging };

// A request's route, or with `notification` a notification's: a request gets
// one answer, a notification none, and a message of the one kind never takes
// the other's route.
struct Route {
  std::string_view method;
  Capability needs;
  Handler handler;  // null: a request family this server never offers, or a
                    // notification it takes without doing anything
  bool notification = false;
};

// The usual request first: the lookup stops at the first match.
constexpr Route kRoutes[] = {
    {"tools/call", Capability::kTools, callTool},
    {"initialize", Capability::kNone, handleInitialize},
    {"ping", Capability::kNone, handlePing},
    {"tools/list", Capability::kTools, listTools},
    {"resources/list", Capability::kResources, nullptr},
    {"resources/templates/list", Capability::kResources, nullptr},
    {"resources/read", Capability::kResources, nullptr},
    {"prompts/list", Capability::kPrompts, nullptr},
    {"prompts/get", Capability::kPrompts, nullptr},
    {"logging/setLevel", Capability::kLogging, nullptr},
    // The session is initialized by its initialize request already; a client
    // cancelling a call gets its answer all the same (calls are short).
    {"notifications/initialized", Capability::kNone, nullptr, true},
    {"notifications/cancelled", Capability::kNone, nullptr, true},
};

const Route* findRoute(std::string_view method, bool notification) {
  for (const Route& r : kRoutes) {
    if (r.method == method && r.notification == notification) return &r;
  }
  return nullptr;
}

void writeId(jsontext::Output& out, jsontext::Value id) {
  // The envelope reader has made sure that every number in the id converts.
  if (!id.exists() || !jsontext::writeValue(out, id)) out += "null";
}

}  // namespace

void writeError(jsontext::Output& out, jsontext::Value id, int code, std::string_view message) {
  out += "{\"jsonrpc\":\"2.0\",\"id\":";
  writeId(out, id);
  out += ",\"error\":{\"code\":";
  jsontext::writeInt(out, code);
  out += ",\"message\":";
  jsontext::writeString(out, message);
  out += "}}\n";
}

void writeParseError(jsontext::Output& out) { writeError(out, {}, kParseError, kParseErrorText); }

namespace {

// The text of a missing capability, or empty when the server has it.
std::string_view missingCapability(const ToolServer& server, Capability needs) {
  switch (needs) {
    case Capability::kNone:
      return {};
    case Capability::kTools:
      return server.toolsCapability() ? std::string_view() : kToolsNotSupportedText;
    case Capability::kResources:
      return kResourcesNotSupportedText;
    case Capability::kPrompts:
      return kPromptsNotSupportedText;
    case Capability::kLogging:
      return kLoggingNotSupportedText;
  }
  return {};
}

}  // namespace

void ToolServer::dispatchMessage(const ServingContext& ctx, const jsontext::Document& message,
                                 jsontext::Output& out) const {
  Envelope envelope;
  dispatchEnvelope(ctx, readEnvelope(message.root(), &envelope) ? &envelope : nullptr, out);
}

void ToolServer::dispatchEnvelope(const ServingContext& ctx, const Envelope* envelope,
                                  jsontext::Output& out) const {
  if (envelope == nullptr) return writeError(out, {}, kParseError, kUnreadableMessageText);
  // "params" is checked by whoever reads it.
  const auto& [jsonrpc, method, id, result, params] = *envelope;
  if (jsonrpc.text() != "2.0" || !jsonrpc.exists()) {
    return writeError(out, id, kInvalidRequest, kWrongVersionText);
  }
  if (!id.exists()) {
    if (params.exists() && params.kind() != jsontext::Kind::kObject) {
      return writeError(out, {}, kParseError, kUnreadableNotificationText);
    }
    // A notification of a method without a route, or without a handler, is
    // taken and dropped: it gets no answer either way.
    const Route* route = findRoute(method.text(), true);
    if (route != nullptr && route->handler != nullptr) {
      jsontext::Output unanswered;
      (void)route->handler(*this, ctx, params, unanswered);
    }
    return;
  }
  if (result.exists()) return;  // a reply; this server sends no requests

  const std::string_view name = method.text();
  const Route* route = findRoute(name, false);
  if (route == nullptr) {
    return writeError(out, id, kMethodNotFound, methodNotFoundText(name));
  }
  if (std::string_view missing = missingCapability(*this, route->needs); !missing.empty()) {
    return writeError(out, id, kMethodNotFound, missing);
  }

  const std::size_t start = out.size();
  out += "{\"jsonrpc\":\"2.0\",\"id\":";
  writeId(out, id);
  out += ",\"result\":";
  if (const RequestFailure failure = route->handler(*this, ctx, params, out); !failure.ok()) {
    out.resize(start);
    return writeError(out, id, failure.code(), failure.message());
  }
  out += "}\n";
}

void ToolServer::dispatchMessage(const ServingContext& ctx, std::string_view text,
                                 jsontext::Output& out) const {
  jsontext::Document message;
  if (!message.parse(text)) return writeParseError(out);
  dispatchMessage(ctx, message, out);
}

void ToolServer::dispatchMessage(const ServingContext& ctx, std::string_view text,
                                 std::string& out) const {
  jsontext::Output answer;
  dispatchMessage(ctx, text, answer);
  out += answer.view();
}

}  // namespace protocol
