#include "protocol/clock.h"

#include <cstdio>

namespace protocol {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

CivilTime civilTime(std::int64_t seconds) {
  const std::int64_t days = floorDiv(seconds, 86400);
  const std::int64_t secondOfDay = seconds - days * 86400;
  // Civil date from a day count, by eras of 400 years (146097 days).
  const std::int64_t z = days + 719468;  // days since 0000-03-01
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  CivilTime t{};
  t.year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  t.month = static_cast<int>(month);
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.hour = static_cast<int>(secondOfDay / 3600);
  t.minute = static_cast<int>(secondOfDay / 60 % 60);
  t.second = static_cast<int>(secondOfDay % 60);
  t.weekday = static_cast<int>(days + 4 - 7 * floorDiv(days + 4, 7));  // 1970-01-01: Thursday
  return t;
}

CivilTime localTime(const Clock& clock, std::int64_t unixSeconds) {
  return civilTime(unixSeconds + clock.utcOffset(unixSeconds));
}

std::string civilText(const CivilTime& t, char dateSeparator) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%04lld%c%02d%c%02d %02d:%02d:%02d",
                              static_cast<long long>(t.year), dateSeparator, t.month,
                              dateSeparator, t.day, t.hour, t.minute, t.second);
  return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace protocol
