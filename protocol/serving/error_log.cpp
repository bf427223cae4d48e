#include "protocol/serving/error_log.h"

#include <time.h>

#include <cstdio>
#include <string>

namespace protocol {

void ErrorLog::write(std::string_view message) const {
  const time_t now = ::time(nullptr);
  struct tm local {};
#if defined(_WIN32)
  ::localtime_s(&local, &now);
#else
  ::localtime_r(&now, &local);
#endif
  char stamp[32];
  const int n =
      std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string line(stamp, static_cast<std::size_t>(n));
  line.append(message);
  line += '\n';
  io_.writeError(line);
}

}  // namespace protocol
