// The wall clock and the local time zone as the tools read them, behind a seam
// that tests replace with fixed clocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarvelo {

struct Clock {
  // Whole seconds since 1970-01-01T00:00:00Z, rounded down (negative before 1970).
  std::function<std::int64_t()> unixSeconds;
  // The local zone's offset from UTC, in seconds, in force at an instant,
  // daylight saving included.
  std::function<std::int64_t(std::int64_t unixSeconds)> utcOffset;
};

// The host's clock and zone, as the operating-system seam reads them (the
// zone is loaded when the process takes over its streams; UTC when the host
// names none it can read). Safe to use from several threads.
Clock systemClock();

struct LocalTime {
  std::string text;  // "YYYY-MM-DD HH:MM:SS"
  int weekday;       // 0 is Sunday
};

// The local date, time and weekday of an instant at a given UTC offset.
LocalTime localTime(std::int64_t unixSeconds, std::int64_t utcOffset);

}  // namespace tarvelo
