#include "protocol/mcp/envelope.h"

#include <gtest/gtest.h>

#include <string>

#include "jsontext/writer.h"
#include "protocol/mcp/record.h"

namespace protocol {
namespace {

// Whether two values of one Document are the same value: strings and
// numbers by where their text sits, containers by what they hold.
bool same(jsontext::Value a, jsontext::Value b) {
  if (a.exists() != b.exists()) return false;
  if (!a.exists()) return true;
  std::string x, y;
  const bool wroteA = jsontext::writeValue(x, a);
  const bool wroteB = jsontext::writeValue(y, b);
  return a.kind() == b.kind() && a.text().data() == b.text().data() && wroteA == wroteB && x == y;
}

TEST(Envelope, ReadsAsTheRecordRulesDo) {
  const struct {
    const char* message;
    bool ok;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo"}})", true},
      {R"({"JSONRPC":"2.0","Id":"a","METHOD":"ping","Params":[1]})", true},
      {R"({"jsonrpc":"2.0","id":1,"result":{"x":1}})", true},
      {R"({"jsonrpc":"1.0","jsonrpc":null,"id":null,"id":2})", true},  // null leaves as was
      {R"({"method":"a","method":"b","ids":1,"i":2,"parameters":3,"jsonrpcx":4})", true},
      {R"({"jsonrpc":2})", false},
      {R"({"method":["ping"]})", false},
      {R"({"id":1e400})", false},
      {R"({"id":{"a":[1,1e999]}})", false},
      {R"({"result":1e400})", false},
      {R"({"params":1e400})", true},  // params are checked by whoever reads them
      {R"({"params":"text","id":true,"result":false})", true},
      {R"({"mETHOD":"x","rESULT":null,"pARAMS":{}})", true},
      {R"({"-ethod":"x","Rethod":1,"\u006dethod":"y"})", true},
      {R"({"jsonrpc":"2.0","method":1,"id":1})", false},
      {"null", true},
      {"[]", false},
      {R"("text")", false},
      {"7", false},
      {"{}", true},
  };
  for (const auto& c : cases) {
    jsontext::Document doc;
    ASSERT_TRUE(doc.parse(c.message)) << c.message;
    Envelope fast;
    const bool ok = readEnvelope(doc.root(), &fast);
    EXPECT_EQ(ok, c.ok) << c.message;

    // The general record reader is the twin that defines the result.
    Envelope slow;
    const Status problem = readRecord(doc.root(), "",
                                      {{"jsonrpc", kTakesString, &slow.jsonrpc},
                                       {"method", kTakesString, &slow.method},
                                       {"id", kTakesAny, &slow.id},
                                       {"result", kTakesAny, &slow.result},
                                       {"params", kTakesAnyKind, &slow.params}});
    EXPECT_EQ(ok, problem.ok()) << c.message << ": " << problem.message();
    if (!ok) continue;
    EXPECT_TRUE(same(fast.jsonrpc, slow.jsonrpc)) << c.message;
    EXPECT_TRUE(same(fast.method, slow.method)) << c.message;
    EXPECT_TRUE(same(fast.id, slow.id)) << c.message;
    EXPECT_TRUE(same(fast.result, slow.result)) << c.message;
    EXPECT_TRUE(same(fast.params, slow.params)) << c.message;
  }
}

}  // namespace
}  // namespace protocol
