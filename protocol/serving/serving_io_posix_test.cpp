// The POSIX platform file: the zone named by TZ, daylight saving included, and
// what a poll() of the stop pipe means.
#include "protocol/serving/serving_io_posix.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "protocol/serving/serving_io.h"

namespace protocol {
namespace {

std::string localText(std::int64_t unixSeconds) {
  return civilText(civilTime(unixSeconds + utcOffsetAt(unixSeconds)));
}

TEST(SystemClock, FollowsDaylightSavingOfTheHostZone) {
  // Only the seam reads the zone; TZ is set for this process alone.
  const char* saved = ::getenv("TZ");
  const std::string restore = saved ? saved : "";
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  // 2025-03-09: clocks jump from 02:00 EST to 03:00 EDT.
  EXPECT_EQ(utcOffsetAt(1741501800), -5 * 3600);
  EXPECT_EQ(utcOffsetAt(1741505400), -4 * 3600);
  EXPECT_EQ(localText(1741505400), "2025-03-09 03:30:00");
  EXPECT_EQ(localText(1741501800), "2025-03-09 01:30:00");
  if (saved)
    ::setenv("TZ", restore.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// What poll() reports for the reading end of a real pipe in each state, and
// what that means: only a recorded stop request is a stop.
TEST(StopPipe, OnlyARecordedRequestIsAStop) {
  const auto revents = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 1);
    return p.revents;
  };
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const char byte = 1;
  ASSERT_EQ(::write(ends[1], &byte, 1), 1);
  const short readable = revents(ends[0]);
  EXPECT_EQ(stopPipeFault(readable, true), nullptr);
  EXPECT_STREQ(stopPipeFault(readable, false), "readable without a stop request");

  ::close(ends[1]);  // no writer left: the pipe can never bring a request again
  char drain;
  ASSERT_EQ(::read(ends[0], &drain, 1), 1);
  EXPECT_STREQ(stopPipeFault(revents(ends[0]), true), "write end closed");
  EXPECT_STREQ(stopPipeFault(revents(ends[0]), false), "write end closed");

  ::close(ends[0]);  // a descriptor that is no longer open
  EXPECT_STREQ(stopPipeFault(revents(ends[0]), true), "not open");
}

}  // namespace
}  // namespace protocol
