#include "protocol/serving/error_log.h"

#include <string>

namespace protocol {

void ErrorLog::write(std::string_view message) const {
  // The same clock, zone and calendar as the tools' answers, so the two agree.
  std::string line = civilText(localTime(io_, io_.unixSeconds()), '/');
  line += ' ';
  line.append(message);
  line += '\n';
  io_.writeError(line);
}

}  // namespace protocol
