// echo and get_user_profile.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "cmd/tarvelo/tools.h"
#include "jsontext/writer.h"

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

}  // namespace

protocol::ToolOutcome echo(const protocol::ServingContext&,
                           const protocol::CallToolRequest& request) {
  std::string text = "echo: ";
  text += protocol::stringArgument(request, "text");
  return protocol::toolResultText(std::move(text));
}

protocol::ToolOutcome getUserProfile(const protocol::ServingContext&,
                                     const protocol::CallToolRequest& request) {
  std::string json = "{\"age\":";
  jsontext::writeInt(json, truncateToInt64(protocol::numberArgument(request, "age")));
  json += ",\"name\":";
  jsontext::writeString(json, protocol::stringArgument(request, "name"));
  json += ",\"note\":\"这是一条来自内置演示 MCP 服务的测试数据\",\"role\":\"演示用户\"}";
  return protocol::toolResultText(std::move(json));
}

}  // namespace tarvelo
