#include "protocol/mcp/tool_server.h"

#include <utility>

#include "jsontext/document.h"
#include "jsontext/writer.h"
#include "protocol/texts.h"

namespace protocol {
namespace {

// Up to this many tools a lookup walks the table instead of searching the tree.
constexpr std::size_t kLinearLookup = 16;

}  // namespace

ToolServer::ToolServer(std::string name, std::string version)
    : name_(std::move(name)), version_(std::move(version)) {}

std::optional<ToolsCapability> ToolServer::toolsCapability() const {
  if (!toolsEnabled_.load(std::memory_order_acquire)) return std::nullopt;
  return ToolsCapability{true};
}

void ToolServer::registerTools(std::vector<RegisteredTool> tools) {
  {
    std::lock_guard<std::mutex> lock(registerMu_);
    const ToolTable* current = toolTable_.load(std::memory_order_relaxed);
    auto next = std::make_unique<ToolTable>();
    if (current != nullptr) next->byName = current->byName;
    for (RegisteredTool& t : tools) {
      Entry entry;
      writeTool(entry.json, t.tool);
      entry.callback = std::move(t.callback);
      entry.run = t.run;
      next->byName.insert_or_assign(t.tool.name, std::move(entry));
    }
    for (const auto& [name, entry] : next->byName) {
      next->walk.emplace_back(name, &entry.callback);
      if (entry.run == ToolRun::kMayWait) next->anyMayWait = true;
    }
    toolTable_.store(next.get(), std::memory_order_release);
    toolTables_.push_back(std::move(next));
    toolsEnabled_.store(true, std::memory_order_release);
  }
  broadcastNotification("notifications/tools/list_changed");
}

void ToolServer::writeToolsAfter(jsontext::Output& out, std::string_view after) const {
  const ToolTable* table = toolTable_.load(std::memory_order_acquire);
  if (table == nullptr) return;
  const auto& byName = table->byName;
  auto it = after.empty() ? byName.begin() : byName.upper_bound(after);
  for (bool first = true; it != byName.end(); ++it, first = false) {
    if (!first) out += ',';
    out += it->second.json;
  }
}

const ToolCallback* ToolServer::findTool(std::string_view name) const {
  const ToolTable* table = toolTable_.load(std::memory_order_acquire);
  if (table == nullptr) return nullptr;
  if (table->walk.size() <= kLinearLookup) {
    // A handful of names, mostly of distinct lengths: the length decides first.
    for (const auto& [key, callback] : table->walk) {
      if (key.size() == name.size() && jsontext::equalBytes(key.data(), name.data(), name.size())) {
        return callback;
      }
    }
    return nullptr;
  }
  return searchTool(*table, name);
}

ToolRun ToolServer::toolRun(std::string_view name) const {
  const ToolTable* table = toolTable_.load(std::memory_order_acquire);
  if (table == nullptr) return ToolRun::kInline;
  auto it = table->byName.find(name);
  return it == table->byName.end() ? ToolRun::kInline : it->second.run;
}

const ToolCallback* ToolServer::searchTool(const ToolTable& table, std::string_view name) {
  auto it = table.byName.find(name);
  return it == table.byName.end() ? nullptr : &it->second.callback;
}

Status ToolServer::addSession(PeerSession* session) {
  std::lock_guard<std::mutex> lock(sessionsMu_);
  if (!sessions_.emplace(std::string(session->id()), session).second) {
    return Status::failure(std::string(kSessionExistsText));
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

}  // namespace protocol
