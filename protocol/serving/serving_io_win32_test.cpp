// The Windows platform file's clock and zone: the zone the system is set to, with its
// daylight saving rules for each year. The Wine runner of the tests sets the
// zone to New York (through TZ, which Wine maps to "Eastern Standard Time");
// on a machine set to another zone the exact offsets cannot be checked.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "protocol/serving/serving_io.h"

namespace protocol {
namespace {

std::string localText(std::int64_t unixSeconds) {
  return civilText(civilTime(unixSeconds + utcOffsetAt(unixSeconds)));
}

bool hostZoneIs(const std::wstring& key) {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  return ::GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID &&
         key == zone.TimeZoneKeyName;
}

TEST(SystemClock, FollowsDaylightSavingOfTheHostZone) {
  if (!hostZoneIs(L"Eastern Standard Time")) GTEST_SKIP() << "the host zone is not New York's";
  const struct {
    std::int64_t seconds;
    std::int64_t offset;
    const char* local;
  } cases[] = {
      // 2025-03-09: clocks jump from 02:00 EST to 03:00 EDT.
      {1741501800, -5 * 3600, "2025-03-09 01:30:00"},
      {1741505400, -4 * 3600, "2025-03-09 03:30:00"},
      // 2025-11-02: back from 02:00 EDT to 01:00 EST; 01:30 comes twice.
      {1762061400, -4 * 3600, "2025-11-02 01:30:00"},
      {1762065000, -5 * 3600, "2025-11-02 01:30:00"},
      // Before 2007 daylight saving began in April: 2006-03-15 was standard time.
      {1142424000, -5 * 3600, "2006-03-15 07:00:00"},
      // New Year in New York while it is already the next year in UTC.
      {1767243600 - 60, -5 * 3600, "2025-12-31 23:59:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utcOffsetAt(c.seconds), c.offset) << c.seconds;
    EXPECT_EQ(localText(c.seconds), c.local) << c.seconds;
  }
}

TEST(SystemClock, ReadsTheSystemTimeInWholeSeconds) {
  const std::int64_t before = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  const std::int64_t read = wallClockSeconds();
  EXPECT_GE(read, before);
  EXPECT_LE(read, before + 5);
  // Any instant Windows dates can hold, and one before them, give an offset
  // within a day rather than an error.
  for (const std::int64_t seconds : {std::int64_t{-11644473600}, std::int64_t{-2208988800},
                                     std::int64_t{0}, std::int64_t{253402300799}}) {
    EXPECT_LT(std::abs(utcOffsetAt(seconds)), 86400) << seconds;
  }
}

}  // namespace
}  // namespace protocol
