// The local date, time and weekday as the tools show them. The tools read the
// wall clock and the local zone through protocol::Clock, the operating-system
// seam's (protocol/serving/serving_io.h), which tests replace with fixed clocks.
#pragma once

#include <cstdint>
#include <string>

namespace tarvelo {

struct LocalTime {
  std::string text;  // "YYYY-MM-DD HH:MM:SS"
  int weekday;       // 0 is Sunday
};

// The local date, time and weekday of an instant at a given UTC offset.
LocalTime localTime(std::int64_t unixSeconds, std::int64_t utcOffset);

}  // namespace tarvelo
