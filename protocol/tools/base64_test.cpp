#include "protocol/tools/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace protocol {
namespace {

TEST(DecodeBase64, DecodesOrPointsAtTheProblem) {
  const struct {
    std::string text;
    bool ok;
    std::string bytes;
    std::size_t offset;
  } cases[] = {
      {"", true, "", 0},
      {"ZWNobw==", true, "echo", 0},
      {"Zg==", true, "f", 0},
      {"Zm8=", true, "fo", 0},
      {"Zm9v", true, "foo", 0},
      {"Zh==", true, "f", 0},  // leftover bits need not be zero
      {"Zm\r\n9v\n", true, "foo", 0},
      {"+/+/", true, "\xFB\xFF\xBF", 0},
      {"ab!d", false, "", 2},
      {"abc", false, "", 0},
      {"Zm9vYm", false, "", 4},
      {"Zm9vY", false, "", 4},
      {"=abc", false, "", 0},
      {"a=bc", false, "", 1},
      {"ab=c", false, "", 3},
      {"Zg==Zg==", false, "", 4},
      {"Zg=", false, "", 0},
      {"Zm9v\r\nYm!", false, "", 8},
      {"-_", false, "", 0},  // the URL alphabet is not accepted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string bytes = "left over";
    const Status r = decodeBase64(c.text, &bytes);
    EXPECT_EQ(r.ok(), c.ok);
    EXPECT_EQ(bytes, c.bytes);
    if (!c.ok) {
      EXPECT_EQ(r.message(), "illegal base64 data at input byte " + std::to_string(c.offset));
    }
  }
}

}  // namespace
}  // namespace protocol
