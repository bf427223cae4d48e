// The calculate tool through the binary: trimming, the empty check, the answer
// format and the evaluator's messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/tarvelo/server_process.h"

namespace tarvelo::testing {
namespace {

struct Case {
  std::string arguments;  // the "arguments" JSON text
  std::string answer;
};

TEST(CalculateTool, AnswersEveryCase) {
  const std::string x = "1" + std::string(308, '0');
  const std::vector<Case> cases = {
      {R"({"expression":"2+3*4"})", "2+3*4 = 14"},
      {R"({"expression":"  2 + 3 * 4  "})", "2 + 3 * 4 = 14"},
      {R"({"expression":" \t2 + 3\t"})", "2 + 3 = 5"},
      {R"({"expression":"1000000"})", "1000000 = 1e+06"},
      {R"({"expression":"999999"})", "999999 = 999999"},
      {R"({"expression":"0-999999"})", "0-999999 = -999999"},
      {R"({"expression":"999999.5"})", "999999.5 = 999999.5"},
      {R"({"expression":"0.5*4"})", "0.5*4 = 2"},
      {R"({"expression":"0"})", "0 = 0"},
      {R"({"expression":"123456*10"})", "123456*10 = 1.23456e+06"},
      {R"({"expression":"1/100000"})", "1/100000 = 1e-05"},
      {R"({"expression":"1/3"})", "1/3 = 0.3333333333333333"},
      {R"({"expression":"(0-1)/3"})", "(0-1)/3 = -0.3333333333333333"},
      {R"({"expression":"(0-1)*0"})", "(0-1)*0 = -0"},
      {R"({"expression":"1.2.3"})", "1.2.3 = 1.2"},
      {R"({"expression":"0.1+0.2"})", "0.1+0.2 = 0.30000000000000004"},
      {R"({"expression":"9007199254740993"})", "9007199254740993 = 9.007199254740992e+15"},
      {R"({"expression":"2+2\n"})", "2+2 = 4"},
      {"{\"expression\":\"3\xE3\x80\x80\"}", "3 = 3"},  // U+3000 at the end
      {"{\"expression\":\"\xC2\xA0"
       "2+2\xC2\x85\"}",
       "2+2 = 4"},  // U+00A0 and U+0085
      {R"({"expression":"\u00a02+2\u2029"})", "2+2 = 4"},
      {R"({"expression":""})", "错误：expression 参数不能为空"},
      {R"({"expression":"   "})", "错误：expression 参数不能为空"},
      {R"({"expression":"\t\n"})", "错误：expression 参数不能为空"},
      {R"({})", "错误：expression 参数不能为空"},
      {R"({"expression":5})", "错误：expression 参数不能为空"},
      {R"({"expression":null})", "错误：expression 参数不能为空"},
      {R"([])", "错误：expression 参数不能为空"},
      {R"({"Expression":"1+1"})", "错误：expression 参数不能为空"},  // argument names are exact
      {R"({"expression":"1+1","expression":"2+2"})", "2+2 = 4"},
      {R"({"expression":"1/0"})", "错误：除数不能为 0"},
      {R"({"expression":"5%0.0"})", "错误：取模除数不能为 0"},
      {R"({"expression":"abc"})", "错误：表达式格式错误（无法识别的字符）"},
      {R"({"expression":".."})", "错误：数字格式错误: .."},
      {"{\"expression\":\"" + x + "0\"}", "错误：数字格式错误: " + x + "0"},
      {"{\"expression\":\"" + x + "*10\"}", "错误：计算结果无效"},
      {R"({"expression":"(1+2"})", "错误：缺少右括号"},
      {"{\"expression\":\"1\xE3\x80\x80+2\"}", "错误：无法解析的表达式（非法字符）"},
      {"{\"expression\":\"2+2\xE2\x80\x8B\"}", "错误：无法解析的表达式（非法字符）"},  // U+200B
      {"{\"expression\":\"\xEF\xBB\xBF"
       "2+2\"}",
       "错误：表达式格式错误（无法识别的字符）"},  // U+FEFF
  };
  std::vector<std::string> params;
  for (const Case& c : cases)
    params.push_back(R"({"name":"calculate","arguments":)" + c.arguments + "}");
  params.push_back(R"({"name":"calculate"})");
  params.push_back(R"({"name":"calculate","arguments":null})");
  const auto answers = callTools(params);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(answerText(answers[k]), cases[k].answer) << cases[k].arguments.substr(0, 60);
  }
  EXPECT_EQ(answerText(answers[cases.size()]), "错误：expression 参数不能为空");
  EXPECT_EQ(answerText(answers[cases.size() + 1]), "错误：expression 参数不能为空");
  // The whole line, once: no "isError", no "_meta".
  EXPECT_EQ(
      answers[0],
      R"({"jsonrpc":"2.0","id":0,"result":{"content":[{"type":"text","text":"2+3*4 = 14"}]}})");
}

}  // namespace
}  // namespace tarvelo::testing
