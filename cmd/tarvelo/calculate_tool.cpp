#include <string>

#include "cmd/tarvelo/number_text.h"
#include "cmd/tarvelo/safe_eval.h"
#include "cmd/tarvelo/tools.h"
#include "cmd/tarvelo/white_space.h"

namespace tarvelo {

protocol::ToolOutcome calculate(const protocol::ServingContext&,
                                const protocol::CallToolRequest& request) {
  const std::string_view expression =
      trimWhiteSpace(protocol::stringArgument(request, "expression"));
  if (expression.empty()) return protocol::toolResultText("错误：expression 参数不能为空");
  const EvalResult result = safeEval(expression);
  if (!result.ok()) return protocol::toolResultText("错误：" + result.error);
  std::string answer(expression);
  answer += " = ";
  answer += formatNumber(result.value);
  return protocol::toolResultText(std::move(answer));
}

}  // namespace tarvelo
