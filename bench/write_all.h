// The bench programs' one way to write: every byte of a buffer to a file
// descriptor, through as many write() calls as the pipe takes. False when a
// write fails.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace bench {

inline bool writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace bench
