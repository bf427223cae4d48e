// echo and get_user_profile through the binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/tarvelo/server_process.h"

namespace tarvelo::testing {
namespace {

struct Case {
  std::string params;
  std::string answer;
};

std::string profile(const std::string& age, const std::string& name) {
  return R"({"age":)" + age + R"(,"name":")" + name +
         R"(","note":"这是一条来自内置演示 MCP 服务的测试数据","role":"演示用户"})";
}

TEST(ProfileTools, AnswerEveryCase) {
  const std::vector<Case> cases = {
      {R"({"name":"echo","arguments":{"text":"hi"}})", "echo: hi"},
      {R"({"name":"echo"})", "echo: "},
      {R"({"name":"echo","arguments":{"text":42}})", "echo: "},
      {R"({"name":"echo","arguments":{"text":null}})", "echo: "},
      {R"({"name":"echo","arguments":{"text":"  a  "}})", "echo:   a  "},
      {R"({"name":"echo","arguments":{"text":"<b>"}})", "echo: <b>"},
      {R"({"name":"echo","arguments":{"text":"\ud800x\u0000"}})",
       "echo: \xEF\xBF\xBDx" + std::string(1, '\0')},
      {R"({"name":"get_user_profile","arguments":{"name":"张三<&>","age":30.7}})",
       profile("30", R"(张三\u003c\u0026\u003e)")},
      {R"({"name":"get_user_profile"})", profile("0", "")},
      {R"({"name":"get_user_profile","arguments":{"name":"中文名","age":-0.5}})",
       profile("0", "中文名")},
      {R"({"name":"get_user_profile","arguments":{"name":"A&B","age":9.2e18}})",
       profile("9200000000000000000", R"(A\u0026B)")},
      {R"({"name":"get_user_profile","arguments":{"age":"30"}})", profile("0", "")},
      {R"({"name":"get_user_profile","arguments":{"age":true}})", profile("0", "")},
      {R"({"name":"get_user_profile","arguments":{"age":null}})", profile("0", "")},
      {R"({"name":"get_user_profile","arguments":{"age":-3.9}})", profile("-3", "")},
      {R"({"name":"get_user_profile","arguments":{"age":30.9}})", profile("30", "")},
      {R"({"name":"get_user_profile","arguments":{"age":0.999}})", profile("0", "")},
      {R"({"name":"get_user_profile","arguments":{"age":9007199254740993}})",
       profile("9007199254740992", "")},
      {R"({"name":"get_user_profile","arguments":{"age":9223372036854775808}})",
       profile("-9223372036854775808", "")},
      {R"({"name":"get_user_profile","arguments":{"age":-1e300}})",
       profile("-9223372036854775808", "")},
      {R"({"name":"get_user_profile","arguments":{"age":-9223372036854775808}})",
       profile("-9223372036854775808", "")},
      {R"({"name":"get_user_profile","arguments":[{"name":"x","age":5}]})", profile("0", "")},
      {R"({"name":"get_user_profile","arguments":{"name":"a\u2028b\t\n\u001b\u007f\"\\"}})",
       profile("0", "a\\u2028b\\t\\n\\u001b\x7F\\\"\\\\")},
      {R"({"name":"get_user_profile","arguments":{"role":"x","name":"n","age":1}})",
       profile("1", "n")},
  };
  std::vector<std::string> params;
  for (const Case& c : cases) params.push_back(c.params);
  const auto answers = callTools(params);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(answerText(answers[k]), cases[k].answer) << cases[k].params;
  }
}

}  // namespace
}  // namespace tarvelo::testing
