// The built-in tools and their registration.
#pragma once

#include "protocol/clock.h"
#include "protocol/mcp/tool_server.h"

namespace tarvelo {

// Registers get_time, calculate, weather_query, echo and get_user_profile, in
// that order, one registerTools call each. Each row says how its tool's calls
// run (protocol::ToolRun): all of them answer at once.
// The time tools read `clock`, which must outlive the server.
void registerCatalogue(protocol::ToolServer& server, const protocol::Clock& clock);

}  // namespace tarvelo
