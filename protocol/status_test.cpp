#include "protocol/status.h"

#include <gtest/gtest.h>

#include <utility>

namespace protocol {
namespace {

// Every stop shares one state: copies, moves, assignments and wraps of it must
// keep it whole and never free it, and a wrap makes a state of its own.
TEST(Status, CanceledIsOneSharedStateThatCopiesAndWrapsLeaveWhole) {
  Status first = Status::canceled();
  {
    const Status copy = first;
    Status assigned = Status::failure("other");
    assigned = copy;
    Status moved = std::move(assigned);
    EXPECT_TRUE(moved.isCanceled());
    const Status wrapped = copy.wrap("read stdin");
    EXPECT_TRUE(wrapped.isCanceled());
    EXPECT_EQ(wrapped.message(), "read stdin: context canceled");
  }
  EXPECT_TRUE(first.isCanceled());
  EXPECT_EQ(first.message(), "context canceled");
  EXPECT_EQ(Status::canceled().message(), "context canceled");
  first = Status::failure(-32602, "bad");
  EXPECT_FALSE(first.isCanceled());
  EXPECT_EQ(first.code(), -32602);
  EXPECT_EQ(Status::canceled().code(), 0);
}

}  // namespace
}  // namespace protocol
