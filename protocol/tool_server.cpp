#include "protocol/tool_server.h"

#include <utility>

#include "jsontext/writer.h"

namespace protocol {

ToolServer::ToolServer(std::string name, std::string version)
    : name_(std::move(name)), version_(std::move(version)) {}

std::optional<ToolsCapability> ToolServer::toolsCapability() const {
  std::shared_lock<std::shared_mutex> lock(capabilityMu_);
  return tools_;
}

void ToolServer::registerTools(std::vector<RegisteredTool> tools) {
  bool present;
  {
    std::shared_lock<std::shared_mutex> lock(capabilityMu_);
    present = tools_.has_value();
  }
  if (!present) {
    std::unique_lock<std::shared_mutex> lock(capabilityMu_);
    if (!tools_) tools_ = ToolsCapability{true};
  }
  {
    std::unique_lock<std::shared_mutex> lock(toolsMu_);
    for (RegisteredTool& t : tools) {
      Entry entry;
      writeTool(entry.json, t.tool);
      entry.callback = std::make_shared<const ToolCallback>(std::move(t.callback));
      toolTable_.insert_or_assign(t.tool.name, std::move(entry));
    }
  }
  if (toolsCapability()->listChanged) broadcastNotification("notifications/tools/list_changed");
}

void ToolServer::writeToolsAfter(std::string& out, std::string_view after) const {
  std::shared_lock<std::shared_mutex> lock(toolsMu_);
  auto it = after.empty() ? toolTable_.begin() : toolTable_.upper_bound(after);
  for (bool first = true; it != toolTable_.end(); ++it, first = false) {
    if (!first) out += ',';
    out += it->second.json;
  }
}

std::shared_ptr<const ToolCallback> ToolServer::findTool(std::string_view name) const {
  std::shared_lock<std::shared_mutex> lock(toolsMu_);
  auto it = toolTable_.find(name);
  return it == toolTable_.end() ? nullptr : it->second.callback;
}

Status ToolServer::addSession(PeerSession* session) {
  std::lock_guard<std::mutex> lock(sessionsMu_);
  if (!sessions_.emplace(std::string(session->id()), session).second) {
    return Status::failure("session already exists");
  }
  return Status::success();
}

void ToolServer::removeSession(std::string_view id) {
  std::lock_guard<std::mutex> lock(sessionsMu_);
  auto it = sessions_.find(id);
  if (it != sessions_.end()) sessions_.erase(it);
}

void ToolServer::broadcastNotification(std::string_view method, std::string_view params) {
  std::string line = "{\"jsonrpc\":\"2.0\",\"method\":";
  jsontext::writeString(line, method);
  line += ",\"params\":";
  line += params;
  line += "}\n";
  std::lock_guard<std::mutex> lock(sessionsMu_);
  for (auto& [id, session] : sessions_) {
    // A full queue drops the notification for that session, silently.
    if (session->initialized()) session->notifications().tryPush(line);
  }
}

void ToolServer::handleNotification(const ServingContext& ctx, std::string_view method,
                                    jsontext::Value params) const {
  NotificationHandler handler;
  {
    std::shared_lock<std::shared_mutex> lock(handlersMu_);
    auto it = notificationHandlers_.find(method);
    if (it == notificationHandlers_.end()) return;
    handler = it->second;
  }
  handler(ctx, params);
}

}  // namespace protocol
