// initialize and ping.
#include <string_view>

#include "jsontext/writer.h"
#include "protocol/mcp/handlers.h"
#include "protocol/mcp/record.h"

namespace protocol {
namespace {

constexpr std::string_view kSupportedVersions[] = {"2024-11-05", "2025-03-26"};
constexpr std::string_view kDefaultVersion = "2025-03-26";

}  // namespace

RequestFailure handleInitialize(const ToolServer& server, const ServingContext& ctx,
                                jsontext::Value params, jsontext::Output& out) {
  jsontext::Value version, capabilities, clientInfo, experimental, roots, sampling, listChanged,
      clientName, clientVersion;
  Status problem = readRecord(params, "params",
                              {{"protocolVersion", kTakesString, &version},
                               {"capabilities", kTakesObject, &capabilities},
                               {"clientInfo", kTakesObject, &clientInfo}});
  if (problem.ok()) {
    problem = readRecord(capabilities, "params.capabilities",
                         {{"experimental", kTakesObject | kConvertsNumbers, &experimental},
                          {"roots", kTakesObject, &roots},
                          {"sampling", kTakesObject | kConvertsNumbers, &sampling}});
  }
  if (problem.ok()) {
    problem = readRecord(roots, "params.capabilities.roots",
                         {{"listChanged", kTakesBoolean, &listChanged}});
  }
  if (problem.ok()) {
    problem = readRecord(
        clientInfo, "params.clientInfo",
        {{"name", kTakesString, &clientName}, {"version", kTakesString, &clientVersion}});
  }
  if (!problem.ok()) return unparsable("initialize", problem);

  std::string_view chosen = kDefaultVersion;
  for (std::string_view supported : kSupportedVersions) {
    if (version.text() == supported) chosen = supported;
  }
  out += "{\"protocolVersion\":";
  jsontext::writeString(out, chosen);
  out += ",\"capabilities\":{";
  if (auto tools = server.toolsCapability()) {
    out += tools->listChanged ? "\"tools\":{\"listChanged\":true}" : "\"tools\":{}";
  }
  out += "},\"serverInfo\":{\"name\":";
  jsontext::writeString(out, server.name());
  out += ",\"version\":";
  jsontext::writeString(out, server.version());
  out += '}';
  if (!server.instructions().empty()) {
    out += ",\"instructions\":";
    jsontext::writeString(out, server.instructions());
  }
  out += '}';

  if (ctx.session != nullptr) {
    ctx.session->markInitialized();
    ctx.session->storeClientInfo(
        {std::string(clientName.text()), std::string(clientVersion.text())});
  }
  return Status::success();
}

RequestFailure handlePing(const ToolServer&, const ServingContext&, jsontext::Value params,
                          jsontext::Output& out) {
  jsontext::Value meta;
  const Status problem =
      readRecord(params, "params", {{"_meta", kTakesObject | kConvertsNumbers, &meta}});
  if (!problem.ok()) return unparsable("ping", problem);
  out += "{}";
  return Status::success();
}

}  // namespace protocol
