// The one writer of standard output. Each call writes whole lines as one
// system call where the kernel allows, and calls exclude one another, so lines
// of different threads never interleave. Safe to call from any thread.
#pragma once

#include <mutex>
#include <string_view>

#include "protocol/status.h"

namespace protocol {

class OutputWriter {
 public:
  explicit OutputWriter(int fd) : fd_(fd) {}
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Writes `lines` (one or more lines, each ended by a line feed) completely.
  // A failure names the operating system's cause: "write stdout: Broken pipe".
  Status write(std::string_view lines);

 private:
  std::mutex mu_;  // held for the whole of one write
  int fd_;         // guarded by mu_
};

}  // namespace protocol
