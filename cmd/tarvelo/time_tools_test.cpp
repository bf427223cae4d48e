// get_time and weather_query with a fixed clock and zone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cmd/tarvelo/tools.h"
#include "jsontext/document.h"

namespace tarvelo {
namespace {

// A clock that gives the readings in turn, at a fixed UTC offset.
class FixedClock final : public protocol::Clock {
 public:
  FixedClock(std::vector<std::int64_t> readings, std::int64_t offset)
      : readings_(std::move(readings)), offset_(offset) {}
  std::int64_t unixSeconds() const override { return readings_[next_++ % readings_.size()]; }
  std::int64_t utcOffset(std::int64_t) const override { return offset_; }

 private:
  const std::vector<std::int64_t> readings_;
  const std::int64_t offset_;
  mutable std::size_t next_ = 0;
};

std::string call(const protocol::ToolCallback& tool, const std::string& arguments = "{}") {
  jsontext::Document doc;
  EXPECT_TRUE(doc.parse(arguments));
  jsontext::Output written;
  protocol::ToolResult result(written);
  tool({}, protocol::CallToolRequest{"", doc.root(), {}}, result);
  EXPECT_TRUE(result.status().ok());
  result.finish();
  // The one text item of {"content":[{"type":"text","text":...}]}.
  jsontext::Document answer;
  EXPECT_TRUE(answer.parse(written.view())) << written.view();
  std::vector<jsontext::Value> items;
  for (jsontext::Value item : answer.root().member("content").elements()) items.push_back(item);
  EXPECT_EQ(items.size(), 1u) << written.view();
  return items.empty() ? "" : std::string(items[0].member("text").text());
}

TEST(GetTime, ShowsTheLocalDateTimeAndWeekday) {
  constexpr std::int64_t kEast8 = 8 * 3600;
  const struct {
    std::int64_t seconds, offset;
    const char* text;
  } cases[] = {
      {1765694707, kEast8, "当前时间：2025-12-14 14:45:07（星期日）"},
      {1765668600, kEast8, "当前时间：2025-12-14 07:30:00（星期日）"},  // still Saturday in UTC
      {1765668600, 0, "当前时间：2025-12-13 23:30:00（星期六）"},
      {1765728000, kEast8, "当前时间：2025-12-15 00:00:00（星期一）"},
      {1765688400, 0, "当前时间：2025-12-14 05:00:00（星期日）"},
      {1765717200, 0, "当前时间：2025-12-14 13:00:00（星期日）"},
      {0, 0, "当前时间：1970-01-01 00:00:00（星期四）"},
      {-1, 0, "当前时间：1969-12-31 23:59:59（星期三）"},
      {-86400 * 365 * 70LL, -5 * 3600, "当前时间：1900-01-17 19:00:00（星期三）"},
      {951782400, 0, "当前时间：2000-02-29 00:00:00（星期二）"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(getTime(FixedClock({c.seconds}, c.offset)), R"({"anything":1})"), c.text)
        << c.seconds << " " << c.offset;
  }
}

TEST(WeatherQuery, DerivesTheReportFromTwoClockReadings) {
  const struct {
    std::vector<std::int64_t> readings;
    std::string arguments;
    std::string text;
  } cases[] = {
      {{1765694707},
       R"({"city":" 北京 "})",
       "【北京】今天 小雨，气温 25℃，空气质量：良（模拟数据）"},
      {{0}, R"({"city":"上海"})", "【上海】今天 晴，气温 18℃，空气质量：良（模拟数据）"},
      {{14}, R"({"city":"上海"})", "【上海】今天 晴转多云，气温 32℃，空气质量：良（模拟数据）"},
      {{15}, R"({"city":"上海"})", "【上海】今天 晴，气温 18℃，空气质量：良（模拟数据）"},
      {{4, 5}, R"({"city":"上海"})", "【上海】今天 晴转多云，气温 23℃，空气质量：良（模拟数据）"},
      {{0, -1}, R"({"city":"上海"})", "【上海】今天 晴，气温 17℃，空气质量：良（模拟数据）"},
      {{0, -14}, R"({"city":"上海"})", "【上海】今天 晴，气温 4℃，空气质量：良（模拟数据）"},
      {{-1, 0}, R"({"city":"上海"})", "【上海】今天 晴转多云，气温 18℃，空气质量：良（模拟数据）"},
      {{0}, R"({"city":"   "})", "【未知城市】今天 晴，气温 18℃，空气质量：良（模拟数据）"},
      {{0}, R"({"city":"\u3000"})", "【未知城市】今天 晴，气温 18℃，空气质量：良（模拟数据）"},
      {{0},
       R"({"city":"\u3000上海\u3000"})",
       "【上海】今天 晴，气温 18℃，空气质量：良（模拟数据）"},
      {{0}, R"({"city":" 上 海 "})", "【上 海】今天 晴，气温 18℃，空气质量：良（模拟数据）"},
      {{0}, R"({"city":"\u200b"})", "【\u200b】今天 晴，气温 18℃，空气质量：良（模拟数据）"},
      {{0}, R"({"city":123})", "【未知城市】今天 晴，气温 18℃，空气质量：良（模拟数据）"},
      {{0}, R"({})", "【未知城市】今天 晴，气温 18℃，空气质量：良（模拟数据）"},
      {{0}, R"([])", "【未知城市】今天 晴，气温 18℃，空气质量：良（模拟数据）"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(weatherQuery(FixedClock(c.readings, 8 * 3600)), c.arguments), c.text)
        << c.arguments;
  }
}

}  // namespace
}  // namespace tarvelo
