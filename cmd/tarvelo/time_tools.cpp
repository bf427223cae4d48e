#include <string>
#include <utility>

#include "cmd/tarvelo/tools.h"
#include "cmd/tarvelo/white_space.h"

namespace tarvelo {
namespace {

constexpr const char* kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
constexpr const char* kConditions[] = {"晴", "多云", "小雨", "阴", "晴转多云"};
constexpr const char* kDefaultCity = "未知城市";
constexpr std::int64_t kBaseTemperature = 18;
constexpr std::int64_t kTemperatureSpread = 15;

}  // namespace

protocol::ToolCallback getTime(const protocol::Clock& clock) {
  return
      [clock = &clock](const protocol::ServingContext&, const protocol::CallToolRequest&,
                       protocol::ToolResult& result) {
        // One reading serves both the time and the weekday, so they always agree.
        const std::int64_t now = clock->unixSeconds();
        const protocol::CivilTime local = protocol::localTime(*clock, now);
        result.addText("当前时间：" + protocol::civilText(local) + "（星期" +
                       kWeekdays[local.weekday] + "）");
      };
}

protocol::ToolCallback weatherQuery(const protocol::Clock& clock) {
  return [clock = &clock](const protocol::ServingContext&,
                          const protocol::CallToolRequest& request,
                          protocol::ToolResult& result) {
    std::string_view city = trimWhiteSpace(protocol::stringArgument(request, "city"));
    if (city.empty()) city = kDefaultCity;
    const std::int64_t s1 = clock->unixSeconds();
    // Before 1970 the remainder is negative; it is folded into the table.
    const std::int64_t condition = (s1 % 5 + 5) % 5;
    const std::int64_t s2 = clock->unixSeconds();
    const std::int64_t temperature = kBaseTemperature + s2 % kTemperatureSpread;
    std::string text = "【";
    text += city;
    text += "】今天 ";
    text += kConditions[condition];
    text += "，气温 " + std::to_string(temperature) + "℃，空气质量：良（模拟数据）";
    result.addText(text);
  };
}

}  // namespace tarvelo
