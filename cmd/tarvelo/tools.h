// The callbacks of the built-in tools. None keeps state, reads the
// cancellation signal or fails: each gives exactly one text result.
#pragma once

#include "protocol/clock.h"
#include "protocol/tools/tool_call.h"

namespace tarvelo {

// "<expression> = <value>", or "错误：" and what went wrong.
void calculate(const protocol::ServingContext&, const protocol::CallToolRequest&,
               protocol::ToolResult&);
// "当前时间：YYYY-MM-DD HH:MM:SS（星期X）" from one reading of the clock.
protocol::ToolCallback getTime(const protocol::Clock& clock);
// A simulated report for `city`, derived from two readings of the clock.
protocol::ToolCallback weatherQuery(const protocol::Clock& clock);
// "echo: " and the text, unchanged.
void echo(const protocol::ServingContext&, const protocol::CallToolRequest&, protocol::ToolResult&);
// A sample profile as compact JSON with sorted keys.
void getUserProfile(const protocol::ServingContext&, const protocol::CallToolRequest&,
                    protocol::ToolResult&);

}  // namespace tarvelo
