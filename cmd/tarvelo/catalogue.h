// The built-in tools and their registration.
#pragma once

#include "cmd/tarvelo/clock.h"
#include "protocol/mcp/tool_server.h"

namespace tarvelo {

// Registers get_time, calculate, weather_query, echo and get_user_profile, in
// that order, one registerTools call each. Each row says how its tool's calls
// run (protocol::ToolRun): all of them answer at once.
void registerCatalogue(protocol::ToolServer& server, const Clock& clock);

}  // namespace tarvelo
