// The server object: identity, capabilities, tool table and session table, and
// the dispatcher of incoming messages (requests and notifications share one
// routing table, in dispatcher.cpp).
//
// Every operation is safe to call from several threads at once. Looking up a
// tool and reading the capabilities take no lock and touch no shared counter:
// each registration publishes a new, immutable tool table.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jsontext/document.h"
#include "jsontext/output.h"
#include "protocol/mcp/envelope.h"
#include "protocol/peer_session.h"
#include "protocol/serving_context.h"
#include "protocol/status.h"
#include "protocol/tools/tool_call.h"

namespace protocol {

struct ToolsCapability {
  bool listChanged = false;
};

class ToolServer {
 public:
  ToolServer(std::string name, std::string version);
  ToolServer(const ToolServer&) = delete;
  ToolServer& operator=(const ToolServer&) = delete;

  const std::string& name() const { return name_; }
  const std::string& version() const { return version_; }
  const std::string& instructions() const { return instructions_; }
  std::optional<ToolsCapability> toolsCapability() const;

  // Enters the tools under their names (replacing same-named ones), enables the
  // tools capability on first use and announces the change to initialized
  // sessions. Registration is rare (a few times at start): each one copies the
  // table, and the tables it replaces are kept until the server is destroyed.
  void registerTools(std::vector<RegisteredTool> tools);

  // Appends the JSON texts of the tools whose names are byte-wise greater than
  // `after`, in ascending name order, separated by commas.
  void writeToolsAfter(jsontext::Output& out, std::string_view after) const;
  // The callback of the named tool, or null; valid as long as the server.
  const ToolCallback* findTool(std::string_view name) const;
  // How the named tool's calls run; kInline for a name that no tool has.
  ToolRun toolRun(std::string_view name) const;
  // How a tools/call with these params runs: as the tool named by its "name".
  ToolRun callRun(jsontext::Value params) const {
    const ToolTable* table = toolTable_.load(std::memory_order_acquire);
    // Where every tool runs inline, as is usual, no name needs reading.
    if (table == nullptr || !table->anyMayWait) return ToolRun::kInline;
    return toolRun(params.field("name").text());
  }

  // Session table. addSession fails with "session already exists" for a taken id.
  Status addSession(PeerSession* session);
  void removeSession(std::string_view id);

  // Queues {"jsonrpc":"2.0","method":M,"params":P} for every initialized session
  // without waiting; `params` is the compact text of an object, "{}" for none.
  void broadcastNotification(std::string_view method, std::string_view params = "{}");

  // Handles one JSON message (already parsed, or as text) and appends at most one
  // response line, ended by a line feed, to `out`. Never fails as a whole.
  void dispatchMessage(const ServingContext& ctx, const jsontext::Document& message,
                       jsontext::Output& out) const;
  void dispatchMessage(const ServingContext& ctx, std::string_view text,
                       jsontext::Output& out) const;
  void dispatchMessage(const ServingContext& ctx, std::string_view text, std::string& out) const;
  // The same for a message whose envelope the caller has read with
  // readEnvelope: `envelope` is null when that read failed.
  void dispatchEnvelope(const ServingContext& ctx, const Envelope* envelope,
                        jsontext::Output& out) const;

 private:
  struct Entry {
    std::string json;  // the tool's tools/list text
    ToolCallback callback;
    ToolRun run = ToolRun::kInline;
  };
  struct ToolTable {
    std::map<std::string, Entry, std::less<>> byName;
    // The names and callbacks of byName in one array, which a lookup in a
    // small table walks faster than the tree.
    std::vector<std::pair<std::string_view, const ToolCallback*>> walk;
    bool anyMayWait = false;  // whether any tool's run is kMayWait
  };

  const std::string name_;
  const std::string version_;
  const std::string instructions_;

  // Set once, on the first registration; the tools capability has listChanged.
  std::atomic<bool> toolsEnabled_{false};

  // The tree lookup of findTool, for large tables: apart, so that the walk
  // of small ones is a function with little to save and restore.
  [[gnu::noinline]] static const ToolCallback* searchTool(const ToolTable& table,
                                                          std::string_view name);

  // The current table, never changed once published; readers load it without a lock.
  std::atomic<const ToolTable*> toolTable_{nullptr};
  std::mutex registerMu_;
  std::vector<std::unique_ptr<const ToolTable>> toolTables_;  // guarded by registerMu_

  mutable std::mutex sessionsMu_;
  std::map<std::string, PeerSession*, std::less<>> sessions_;  // guarded by sessionsMu_
};

}  // namespace protocol
