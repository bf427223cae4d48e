#include "jsontext/output.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace jsontext {
namespace {

// Every way of appending, across many growths, gives the bytes a std::string
// given the same appends holds; shrinking and moving keep the buffer usable.
TEST(Output, HoldsWhatWasAppendedAcrossGrowth) {
  Output out;
  std::string expected;
  for (int k = 0; k < 2000; ++k) {
    // Pieces of every length from 0 to 36, each byte different from its neighbours.
    std::string piece;
    for (int j = 0; j < k % 37; ++j) piece += static_cast<char>('!' + (k + j) % 90);
    out += piece;
    expected += piece;
    out += "literal";
    expected += "literal";
    out += std::string_view("in\0ner", 6);
    expected.append("in\0ner", 6);
    out += static_cast<char>(k);
    expected += static_cast<char>(k);
    out.append(expected.data(), 0);
  }
  ASSERT_EQ(out.view(), expected);
  EXPECT_GE(out.capacity(), out.size());

  out.resize(5);
  out += std::string_view("xyz");
  EXPECT_EQ(out.view(), expected.substr(0, 5) + "xyz");

  Output moved = std::move(out);
  EXPECT_EQ(moved.view(), expected.substr(0, 5) + "xyz");
  EXPECT_TRUE(out.empty());  // NOLINT(bugprone-use-after-move): a moved-from Output is empty
  EXPECT_EQ(out.capacity(), 0u);
  out += 'q';
  EXPECT_EQ(out.view(), "q");

  moved.clear();
  EXPECT_TRUE(moved.empty());
  moved += "again";
  EXPECT_EQ(moved.view(), "again");
}

}  // namespace
}  // namespace jsontext
