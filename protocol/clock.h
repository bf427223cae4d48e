// The wall clock and the local time zone, as the error log and the tools read
// them, and the calendar and the one text of a date and time they both write.
// The operating-system seam (serving/serving_io.h) is one clock; tests fix it.
#pragma once

#include <cstdint>
#include <string>

namespace protocol {

// Safe to use from several threads.
class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds since 1970-01-01T00:00:00Z, rounded down (negative before 1970).
  virtual std::int64_t unixSeconds() const = 0;
  // The local zone's offset from UTC, in seconds, in force at an instant,
  // daylight saving included.
  virtual std::int64_t utcOffset(std::int64_t unixSeconds) const = 0;
};

// A date and time of the proleptic Gregorian calendar.
struct CivilTime {
  std::int64_t year;
  int month;    // 1 to 12
  int day;      // 1 to 31
  int hour;     // 0 to 23
  int minute;   // 0 to 59
  int second;   // 0 to 59
  int weekday;  // 0 is Sunday
};

// The calendar date and time of a count of seconds since 1970-01-01 00:00:00
// (already shifted to local time by the caller); exact for any count.
CivilTime civilTime(std::int64_t seconds);

// The local date and time of an instant by `clock`'s zone.
CivilTime localTime(const Clock& clock, std::int64_t unixSeconds);

// "YYYY-MM-DD HH:MM:SS", the parts of the date joined by `dateSeparator`
// (the tools write '-', the log '/').
std::string civilText(const CivilTime& t, char dateSeparator = '-');

}  // namespace protocol
