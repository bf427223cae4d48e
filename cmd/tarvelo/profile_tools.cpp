// echo and get_user_profile.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "cmd/tarvelo/tools.h"

namespace tarvelo {
namespace {

// Truncates toward zero. Values without a 64-bit form (beyond ±2^63, NaN) give
// the smallest integer, as the common hardware conversion does, without
// undefined behaviour.
std::int64_t truncateToInt64(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(value >= -kTwoTo63 && value < kTwoTo63)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

const protocol::EscapedText kEchoPrefix("echo: ");
const protocol::EscapedText kProfileAge("{\"age\":");
const protocol::EscapedText kProfileName(",\"name\":");
const protocol::EscapedText kProfileRest(
    ",\"note\":\"这是一条来自内置演示 MCP 服务的测试数据\",\"role\":\"演示用户\"}");

}  // namespace

void echo(const protocol::ServingContext&, const protocol::CallToolRequest& request,
          protocol::ToolResult& result) {
  result.beginText();
  result.append(kEchoPrefix);
  result.append(protocol::stringArgument(request, "text"));
  result.endText();
}

void getUserProfile(const protocol::ServingContext&, const protocol::CallToolRequest& request,
                    protocol::ToolResult& result) {
  // Compact JSON with its keys in order, written as the text of the item.
  result.beginText();
  result.append(kProfileAge);
  result.appendInt(truncateToInt64(protocol::numberArgument(request, "age")));
  result.append(kProfileName);
  result.appendQuoted(protocol::stringArgument(request, "name"));
  result.append(kProfileRest);
  result.endText();
}

}  // namespace tarvelo
