#include "protocol/tools/tool.h"

#include <gtest/gtest.h>

#include <string>

namespace protocol {
namespace {

std::string json(const Tool& tool) {
  std::string out;
  writeTool(out, tool);
  return out;
}

TEST(BuildTool, AppliesStepsInOrderAndWritesTheFixedShape) {
  EXPECT_EQ(
      json(buildTool("bare", {})),
      R"({"annotations":{"readOnlyHint":false,"destructiveHint":true,"idempotentHint":false,"openWorldHint":true},"inputSchema":{"properties":{},"type":"object"},"name":"bare"})");
  const Tool tool =
      buildTool("t", {toolDescription("first"), toolDescription("d<"),
                      stringParameter("zeta", {requiredParameter(), parameterDescription("z")}),
                      numberParameter("alpha", {parameterDescription("a")}),
                      stringParameter("mid", {parameterDescription("m"), requiredParameter()}),
                      stringParameter("plain", {})});
  EXPECT_EQ(
      json(tool),
      R"({"annotations":{"readOnlyHint":false,"destructiveHint":true,"idempotentHint":false,"openWorldHint":true},"description":"d\u003c","inputSchema":{"properties":{"alpha":{"description":"a","type":"number"},"mid":{"description":"m","type":"string"},"plain":{"type":"string"},"zeta":{"description":"z","type":"string"}},"required":["zeta","mid"],"type":"object"},"name":"t"})");
}

TEST(BuildTool, OnlyTheBooleanTrueMakesAParameterRequired) {
  const PropertyOption notTrue = [](ParameterSchema& s) { s["required"] = std::string("true"); };
  const PropertyOption unset = [](ParameterSchema& s) { s["required"] = false; };
  const Tool tool = buildTool(
      "t", {stringParameter("a", {notTrue}), stringParameter("b", {requiredParameter(), unset})});
  EXPECT_TRUE(tool.required.empty());
  EXPECT_EQ(json(tool).find("\"required\":["), std::string::npos);
  // A schema value that is not the boolean true stays in the parameter.
  EXPECT_NE(json(tool).find(R"("a":{"required":"true","type":"string"})"), std::string::npos);
}

}  // namespace
}  // namespace protocol
