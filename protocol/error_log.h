// The error log on standard error: one line per entry, "YYYY/MM/DD HH:MM:SS "
// in local time and then the message. Each entry is one write, so entries of
// different threads never mix. Safe to call from any thread.
#pragma once

#include <string_view>

namespace protocol {

class ErrorLog {
 public:
  explicit ErrorLog(int fd = 2) : fd_(fd) {}
  void write(std::string_view message) const;

 private:
  int fd_;
};

}  // namespace protocol
