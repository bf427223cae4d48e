// The host clock seam on POSIX systems: the zone named by TZ, daylight saving
// included.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "cmd/tarvelo/clock.h"

namespace tarvelo {
namespace {

TEST(SystemClock, FollowsDaylightSavingOfTheHostZone) {
  // Only the host clock seam reads the zone; TZ is set for this process alone.
  const char* saved = ::getenv("TZ");
  const std::string restore = saved ? saved : "";
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  const Clock host = systemClock();
  // 2025-03-09: clocks jump from 02:00 EST to 03:00 EDT.
  EXPECT_EQ(host.utcOffset(1741501800), -5 * 3600);
  EXPECT_EQ(host.utcOffset(1741505400), -4 * 3600);
  EXPECT_EQ(localTime(1741505400, host.utcOffset(1741505400)).text, "2025-03-09 03:30:00");
  EXPECT_EQ(localTime(1741501800, host.utcOffset(1741501800)).text, "2025-03-09 01:30:00");
  if (saved)
    ::setenv("TZ", restore.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace tarvelo
