// The host's clock and zone on POSIX systems: the zone comes from TZ or the
// system's zone file, through the C library.
#include <time.h>

#include "cmd/tarvelo/clock.h"

namespace tarvelo {

Clock systemClock() {
  Clock clock;
  clock.unixSeconds = wallClockSeconds;
  clock.utcOffset = [](std::int64_t seconds) -> std::int64_t {
    // localtime_r reads the host's zone once and converts without shared state.
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (::localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
  };
  return clock;
}

}  // namespace tarvelo
