// floor: the least a JSON-RPC line server can do over pipes.
//
// Reads standard input and, for every line that holds "id", writes one canned
// answer line with a single write(): {"jsonrpc":"2.0","id":N,"result":{}}
// where N is the line's numeric id (0 when it has none that is a number), so
// that a driver can still match answers to requests. Nothing is parsed and
// nothing is allocated. Whatever a real server measures beyond this on the same
// machine is the cost of its own work; where it measures less, it writes more
// than one answer per system call.
//
// Exits 0 at the end of its input, 1 when its output fails.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "bench/write_all.h"

namespace {

using bench::writeAll;

constexpr std::string_view kHead = R"({"jsonrpc":"2.0","id":)";
constexpr std::string_view kTail = ",\"result\":{}}\n";
constexpr std::size_t kMaxDigits = 20;

// Answers one line (without its line feed). False when the output failed.
bool answer(std::string_view line, char* out) {
  std::size_t at = line.find("\"id\"");
  if (at == std::string_view::npos) return true;  // a notification
  std::size_t k = at + 4;
  while (k < line.size() && (line[k] == ' ' || line[k] == ':')) ++k;
  std::size_t len = kHead.size();
  std::size_t digits = 0;
  if (k < line.size() && line[k] == '-') out[len++] = line[k++];
  while (k < line.size() && digits < kMaxDigits && line[k] >= '0' && line[k] <= '9') {
    out[len++] = line[k++];
    ++digits;
  }
  if (digits == 0) {
    len = kHead.size();
    out[len++] = '0';
  }
  std::memcpy(out + len, kTail.data(), kTail.size());
  len += kTail.size();
  return writeAll(STDOUT_FILENO, out, len);
}

}  // namespace

int main() {
  static char in[1 << 16];
  char out[kHead.size() + 1 + kMaxDigits + kTail.size()];
  std::memcpy(out, kHead.data(), kHead.size());

  std::size_t held = 0;   // bytes of an unfinished line at the start of `in`
  bool skipping = false;  // inside a line longer than `in`: answered, rest dropped
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, in + held, sizeof in - held);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    std::size_t end = held + static_cast<std::size_t>(n);
    std::size_t start = 0;
    while (const void* nl = std::memchr(in + start, '\n', end - start)) {
      std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nl) - in);
      if (!skipping && !answer(std::string_view(in + start, stop - start), out)) return 1;
      skipping = false;
      start = stop + 1;
    }
    held = end - start;
    if (held == sizeof in) {
      // A line that fills the whole buffer: answer it on what has been seen.
      if (!skipping && !answer(std::string_view(in, held), out)) return 1;
      skipping = true;
      held = 0;
    } else if (start > 0 && held > 0) {
      std::memmove(in, in + start, held);
    }
  }
}
