// The host's clock and zone on Windows: the zone the system is set to, with the
// daylight saving rules it keeps for each year.
#include <windows.h>

#include "cmd/tarvelo/clock.h"

namespace tarvelo {
namespace {

// FILETIME counts 100 ns ticks since 1601-01-01T00:00:00Z.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
// SYSTEMTIME ends with the year 30827; stay well inside it.
constexpr std::int64_t kLastSecond = 910'000'000'000;

struct HostZone {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  bool known = false;  // false: no zone could be read, so UTC
};

const HostZone& hostZone() {
  static const HostZone host = [] {
    HostZone h;
    h.known = ::GetDynamicTimeZoneInformation(&h.zone) != TIME_ZONE_ID_INVALID;
    return h;
  }();
  return host;
}

std::int64_t ticksOf(const FILETIME& t) {
  ULARGE_INTEGER u;
  u.LowPart = t.dwLowDateTime;
  u.HighPart = t.dwHighDateTime;
  return static_cast<std::int64_t>(u.QuadPart);
}

// The offset from UTC at `utc` under the zone's rules for `year`; false when
// Windows cannot convert.
bool offsetUnderRulesOf(WORD year, const SYSTEMTIME& utc, std::int64_t utcTicks,
                        std::int64_t* offset, WORD* localYear) {
  TIME_ZONE_INFORMATION rules{};
  SYSTEMTIME local{};
  FILETIME localTime{};
  // GetDynamicTimeZoneInformation's zone carries its rules for every year;
  // SystemTimeToTzSpecificLocalTimeEx would do both steps, but Wine lacks it.
  DYNAMIC_TIME_ZONE_INFORMATION zone = hostZone().zone;
  if (!::GetTimeZoneInformationForYear(year, &zone, &rules) ||
      !::SystemTimeToTzSpecificLocalTime(&rules, &utc, &local) ||
      !::SystemTimeToFileTime(&local, &localTime)) {
    return false;
  }
  *offset = (ticksOf(localTime) - utcTicks) / kTicksPerSecond;
  *localYear = local.wYear;
  return true;
}

std::int64_t utcOffsetAt(std::int64_t unixSeconds) {
  const HostZone& host = hostZone();
  if (!host.known) return 0;
  const std::int64_t standard = -static_cast<std::int64_t>(host.zone.Bias) * 60;
  if (unixSeconds < -kSecondsFrom1601To1970 + 2 * 86400 || unixSeconds > kLastSecond) {
    return standard;  // beyond what Windows dates cover
  }
  const std::int64_t utcTicks = (unixSeconds + kSecondsFrom1601To1970) * kTicksPerSecond;
  ULARGE_INTEGER u;
  u.QuadPart = static_cast<ULONGLONG>(utcTicks);
  const FILETIME utcTime{u.LowPart, u.HighPart};
  SYSTEMTIME utc{};
  if (!::FileTimeToSystemTime(&utcTime, &utc)) return standard;
  std::int64_t offset = 0;
  WORD localYear = 0;
  if (!offsetUnderRulesOf(utc.wYear, utc, utcTicks, &offset, &localYear)) return standard;
  // Around New Year the local date may fall in the next or the previous year,
  // whose rules then apply.
  if (localYear != utc.wYear) {
    WORD again = 0;
    if (!offsetUnderRulesOf(localYear, utc, utcTicks, &offset, &again)) return standard;
  }
  return offset;
}

}  // namespace

Clock systemClock() {
  Clock clock;
  clock.unixSeconds = wallClockSeconds;
  clock.utcOffset = utcOffsetAt;
  return clock;
}

}  // namespace tarvelo
