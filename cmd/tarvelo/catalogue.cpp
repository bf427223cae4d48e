#include "cmd/tarvelo/catalogue.h"

#include <vector>

#include "cmd/tarvelo/tools.h"

namespace tarvelo {

using protocol::numberParameter;
using protocol::parameterDescription;
using protocol::requiredParameter;
using protocol::stringParameter;
using protocol::toolDescription;
// Every tool here computes its answer from its arguments and the clock alone.
constexpr protocol::ToolRun kInline = protocol::ToolRun::kInline;

void registerCatalogue(protocol::ToolServer& server, const protocol::Clock& clock) {
  const protocol::RegisteredTool catalogue[] = {
      {protocol::buildTool("get_time",
                           {toolDescription("获取服务器当前日期和时间（含星期），不需要参数")}),
       getTime(clock), kInline},
      {protocol::buildTool(
           "calculate",
           {toolDescription("计算一个数学表达式，支持 + - * / % 与括号。例如：2+3*4"),
            stringParameter("expression",
                            {requiredParameter(), parameterDescription("数学表达式字符串")})}),
       calculate, kInline},
      {protocol::buildTool(
           "weather_query",
           {toolDescription("查询指定城市的模拟天气信息（演示数据，非真实天气）"),
            stringParameter("city", {requiredParameter(),
                                     parameterDescription("城市名称，如 北京、上海、连云港")})}),
       weatherQuery(clock), kInline},
      {protocol::buildTool(
           "echo",
           {toolDescription("原样返回你输入的文字，用于测试"),
            stringParameter("text", {requiredParameter(), parameterDescription("要回显的文字")})}),
       echo, kInline},
      {protocol::buildTool(
           "get_user_profile",
           {toolDescription("获取用户画像信息（演示），可指定姓名与年龄"),
            stringParameter("name", {requiredParameter(), parameterDescription("姓名")}),
            numberParameter("age", {parameterDescription("年龄")})}),
       getUserProfile, kInline},
  };
  for (const protocol::RegisteredTool& tool : catalogue) server.registerTools({tool});
}

}  // namespace tarvelo
