#include "protocol/serving/error_log.h"

#include <cstdio>
#include <string>

namespace protocol {

void ErrorLog::write(std::string_view message) const {
  // The same clock, zone and calendar as the tools' answers, so the two agree.
  const std::int64_t now = io_.unixSeconds();
  const CivilTime local = civilTime(now + io_.utcOffset(now));
  char stamp[48];
  const int n = std::snprintf(stamp, sizeof stamp, "%04lld/%02d/%02d %02d:%02d:%02d ",
                              static_cast<long long>(local.year), local.month, local.day,
                              local.hour, local.minute, local.second);
  std::string line(stamp, static_cast<std::size_t>(n));
  line.append(message);
  line += '\n';
  io_.writeError(line);
}

}  // namespace protocol
