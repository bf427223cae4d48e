// line_copy: the floor for large messages. Reads standard input a line at a
// time, each line whole into one growing buffer, and writes each line back with
// its line feed. Whatever a server spends on a long line beyond this on the
// same machine is the cost of reading, decoding, escaping and writing its
// strings.
//
// Exits 0 at the end of its input, 1 when its output fails.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "bench/write_all.h"

int main() {
  std::size_t capacity = 64 * 1024, begin = 0, end = 0;
  char* bytes = static_cast<char*>(std::malloc(capacity));
  if (bytes == nullptr) return 1;
  for (;;) {
    if (end == capacity) {
      if (begin > 0) {
        std::memmove(bytes, bytes + begin, end - begin);
        end -= begin;
        begin = 0;
      } else {
        capacity *= 2;
        bytes = static_cast<char*>(std::realloc(bytes, capacity));
        if (bytes == nullptr) return 1;
      }
    }
    const ssize_t r = ::read(STDIN_FILENO, bytes + end, capacity - end);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    std::size_t scan = end;
    end += static_cast<std::size_t>(r);
    while (const void* lf = std::memchr(bytes + scan, '\n', end - scan)) {
      const std::size_t next = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
      if (!bench::writeAll(STDOUT_FILENO, bytes + begin, next - begin)) return 1;
      begin = scan = next;
    }
    if (begin == end) begin = end = 0;
  }
  std::free(bytes);
  return 0;
}
