// Test support: the least program, linked as the server is. It writes one
// byte as its first act and ends, so that a test can tell how long this
// machine takes from a spawn's return to a program's first instruction: a
// stop request sent sooner meets the default action in any program.
#include <unistd.h>

int main() {
  const char byte = '\n';
  return ::write(1, &byte, 1) == 1 ? 0 : 1;
}
