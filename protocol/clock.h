// The wall clock and the local time zone, as the error log and the tools read
// them. The operating-system seam (serving/serving_io.h) is one; tests fix it.
#pragma once

#include <cstdint>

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

}  // namespace protocol
