#include "protocol/serving/error_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/serving/scripted_io.h"

namespace protocol::testing {
namespace {

TEST(ErrorLog, StampsEachLineWithTheSeamsClockInLocalTime) {
  const struct {
    std::int64_t seconds;
    std::int64_t offset;
    std::string line;
  } cases[] = {
      {0, 0, "1970/01/01 00:00:00 write stdout: Broken pipe\n"},
      {-1, 0, "1969/12/31 23:59:59 write stdout: Broken pipe\n"},
      {1765694707, 8 * 3600, "2025/12/14 14:45:07 write stdout: Broken pipe\n"},
      {1765694707, -5 * 3600, "2025/12/14 01:45:07 write stdout: Broken pipe\n"},
  };
  for (const auto& c : cases) {
    ScriptedIo io({.unixSeconds = c.seconds, .utcOffset = c.offset});
    ErrorLog(io).write("write stdout: Broken pipe");
    EXPECT_EQ(io.errorText(), c.line) << c.seconds << " " << c.offset;
    EXPECT_EQ(io.errors(), std::vector<std::string>{"write stdout: Broken pipe"});
  }
}

// A seam that changes only the zone; everything else, the log's sink and the
// clock included, is the scripted seam's.
class FiveHoursBehind final : public ForwardingIo {
 public:
  using ForwardingIo::ForwardingIo;
  std::int64_t utcOffset(std::int64_t) const override { return -5 * 3600; }
};

TEST(ErrorLog, AFakeThatOverridesTheZoneForwardsTheRest) {
  ScriptedIo scripted({.unixSeconds = 86400});
  FiveHoursBehind io(scripted);
  ErrorLog(io).write("lost");
  EXPECT_EQ(scripted.errorText(), "1970/01/01 19:00:00 lost\n");
}

}  // namespace
}  // namespace protocol::testing
