#include "protocol/output_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace protocol {

Status OutputWriter::write(std::string_view lines) {
  std::lock_guard<std::mutex> lock(mu_);
  std::size_t done = 0;
  while (done < lines.size()) {
    const ssize_t n = ::write(fd_, lines.data() + done, lines.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::failure(std::string("write stdout: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return Status::success();
}

}  // namespace protocol
