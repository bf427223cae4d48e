// The shared part of the seam that runs in-process: the wall clock.
#include "protocol/serving/serving_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace protocol {
namespace {

TEST(WallClock, ReadsWholeSecondsOfTheSystemTime) {
  using std::chrono::system_clock;
  const auto before = std::chrono::floor<std::chrono::seconds>(system_clock::now());
  const std::int64_t read = wallClockSeconds();
  const auto after = std::chrono::floor<std::chrono::seconds>(system_clock::now());
  EXPECT_GE(read, before.time_since_epoch().count());
  EXPECT_LE(read, after.time_since_epoch().count());
}

}  // namespace
}  // namespace protocol
