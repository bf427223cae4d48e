// One incoming message, as arbitrary bytes, through the whole server: envelope
// reading, routing, initialize, ping, tools/list (cursors included) and every
// tool of the catalogue.
//
// Whatever the bytes, the answer is either nothing or exactly one line, ended by
// a line feed and holding no other, which is a JSON-RPC 2.0 response object:
// "jsonrpc":"2.0", an "id", and exactly one of "result" (an object) and "error"
// (an object with an integer "code" and a string "message"). A text that is not
// JSON gets the parse error answer. The one-pass readers of the envelope and of
// tools/call's params agree with the general record reader, their twin, on
// every message (and on its params).
#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/tarvelo/catalogue.h"
#include "fuzz/fuzz_check.h"
#include "jsontext/document.h"
#include "jsontext/writer.h"
#include "protocol/mcp/call_params.h"
#include "protocol/mcp/envelope.h"
#include "protocol/mcp/record.h"
#include "protocol/mcp/tool_server.h"
#include "protocol/peer_session.h"
#include "protocol/serving/serving_io.h"
#include "protocol/serving/serving_limits.h"
#include "protocol/serving_context.h"
#include "protocol/texts.h"

namespace {

using fuzzcheck::require;
using jsontext::Kind;

struct Served {
  protocol::ToolServer server{"tarvelo", "1.0.0"};
  protocol::PeerSession session{protocol::ServingLimits::kNotificationLines};
  protocol::ServingContext ctx;

  Served() {
    tarvelo::registerCatalogue(server, protocol::hostClock());
    require(server.addSession(&session).ok(), "session could not be added");
    ctx.session = &session;
  }
};

// Built once and kept for the life of the process, as a serving process does.
Served& served() {
  static Served* instance = new Served;
  return *instance;
}

void checkResponse(std::string_view line) {
  jsontext::Document response;
  require(response.parse(line), "response line is not JSON");
  const jsontext::Value root = response.root();
  require(root.kind() == Kind::kObject, "response is not an object");
  const jsontext::Value version = root.member("jsonrpc");
  require(version.kind() == Kind::kString && version.text() == "2.0", "response lacks jsonrpc 2.0");
  require(root.member("id").exists(), "response lacks an id");
  const jsontext::Value result = root.member("result");
  const jsontext::Value error = root.member("error");
  require(result.exists() != error.exists(), "response needs exactly one of result and error");
  if (result.exists()) {
    require(result.kind() == Kind::kObject, "result is not an object");
  } else {
    require(error.kind() == Kind::kObject, "error is not an object");
    const jsontext::Value code = error.member("code");
    double value = 0;
    require(code.kind() == Kind::kNumber && code.toDouble(&value) &&
                value == static_cast<double>(static_cast<std::int64_t>(value)),
            "error code is not an integer");
    require(error.member("message").kind() == Kind::kString, "error message is not a string");
  }
  require(fuzzcheck::isWellFormedUtf8(line), "response is not UTF-8");
}

// The text of a value, or the empty text when it is missing.
std::string written(jsontext::Value v) {
  std::string out = v.exists() ? std::string(jsontext::kindName(v.kind())) + ":" : "";
  if (v.exists() && !jsontext::writeValue(out, v)) out += "!";
  return out;
}

void checkCallParams(jsontext::Value params) {
  protocol::CallParams fast, slow;
  const bool ok = protocol::readCallParams(params, &fast);
  const protocol::Status problem = protocol::readRecord(
      params, "params",
      {{"name", protocol::kTakesString, &slow.name},
       {"arguments", protocol::kTakesAny, &slow.arguments},
       {"_meta", protocol::kTakesObject | protocol::kConvertsNumbers, &slow.meta}});
  require(ok == problem.ok(), "readCallParams and readRecord disagree about the params");
  if (!ok) return;
  require(written(fast.name) == written(slow.name) &&
              written(fast.arguments) == written(slow.arguments) &&
              written(fast.meta) == written(slow.meta),
          "readCallParams and readRecord read different values");
}

void checkEnvelope(const jsontext::Document& message) {
  protocol::Envelope fast, slow;
  const bool ok = protocol::readEnvelope(message.root(), &fast);
  const protocol::Status problem =
      protocol::readRecord(message.root(), "",
                           {{"jsonrpc", protocol::kTakesString, &slow.jsonrpc},
                            {"method", protocol::kTakesString, &slow.method},
                            {"id", protocol::kTakesAny, &slow.id},
                            {"result", protocol::kTakesAny, &slow.result},
                            {"params", protocol::kTakesAnyKind, &slow.params}});
  require(ok == problem.ok(), "readEnvelope and readRecord disagree about the envelope");
  checkCallParams(message.root());
  if (!ok) return;
  checkCallParams(fast.params);
  require(written(fast.jsonrpc) == written(slow.jsonrpc) &&
              written(fast.method) == written(slow.method) &&
              written(fast.id) == written(slow.id) &&
              written(fast.result) == written(slow.result) &&
              written(fast.params) == written(slow.params),
          "readEnvelope and readRecord read different values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Served& s = served();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string out;
  s.server.dispatchMessage(s.ctx, text, out);

  jsontext::Document incoming;
  const bool isJson = incoming.parse(text);
  if (isJson) checkEnvelope(incoming);
  if (out.empty()) {
    require(isJson, "text that is not JSON got no answer");
    return 0;
  }
  require(out.back() == '\n', "response does not end in a line feed");
  const std::string_view line(out.data(), out.size() - 1);
  require(line.find('\n') == std::string_view::npos, "response holds more than one line");
  checkResponse(line);
  if (!isJson) {
    const std::string parseError = "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":" +
                                   std::to_string(protocol::kParseError) + ",\"message\":\"" +
                                   std::string(protocol::kParseErrorText) + "\"}}\n";
    require(out == parseError, "text that is not JSON did not get the parse error");
  }
  return 0;
}
