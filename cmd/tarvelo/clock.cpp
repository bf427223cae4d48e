#include "cmd/tarvelo/clock.h"

#include <cstdio>

#include "protocol/serving/serving_io.h"

namespace tarvelo {

LocalTime localTime(std::int64_t unixSeconds, std::int64_t utcOffset) {
  const protocol::CivilTime t = protocol::civilTime(unixSeconds + utcOffset);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
  return LocalTime{text, t.weekday};
}

}  // namespace tarvelo
