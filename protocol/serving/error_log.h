// The error log on standard error: one line per entry, "YYYY/MM/DD HH:MM:SS "
// in local time by the seam's clock, and then the message. Each entry is one write, so entries of
// different threads never mix. Safe to call from any thread.
#pragma once

#include <string_view>

#include "protocol/serving/serving_io.h"

namespace protocol {

class ErrorLog {
 public:
  explicit ErrorLog(ServingIo& io) : io_(io) {}
  void write(std::string_view message) const;

 private:
  ServingIo& io_;
};

}  // namespace protocol
