// Test support, preloaded (LD_PRELOAD) into the programs that run the server:
// each of them, when it exits, first sleeps for TARVELO_SLOW_EXIT_MS
// milliseconds, as a process may wait that long for a processor on a loaded
// machine. Under Wine this slows the Linux side of the server's exit, which
// the Wine server punishes with SIGKILL unless the server ends at once. A
// statically linked server takes no preloaded library and is not slowed.
#include <stdlib.h>
#include <time.h>

namespace {

__attribute__((destructor)) void slowExit() {
  const char* ms = ::getenv("TARVELO_SLOW_EXIT_MS");
  if (ms == nullptr) return;
  const long wait = ::strtol(ms, nullptr, 10);
  timespec pause{wait / 1000, (wait % 1000) * 1000000};
  while (::nanosleep(&pause, &pause) != 0) {
  }
}

}  // namespace
