#include <string>

#include "cmd/tarvelo/number_text.h"
#include "cmd/tarvelo/safe_eval.h"
#include "cmd/tarvelo/tools.h"
#include "cmd/tarvelo/white_space.h"

namespace tarvelo {
namespace {

const protocol::EscapedText kEquals(" = ");
const protocol::EscapedText kErrorPrefix("错误：");

}  // namespace

void calculate(const protocol::ServingContext&, const protocol::CallToolRequest& request,
               protocol::ToolResult& result) {
  const std::string_view expression =
      trimWhiteSpace(protocol::stringArgument(request, "expression"));
  if (expression.empty()) return result.addText("错误：expression 参数不能为空");
  const EvalResult value = safeEval(expression);
  result.beginText();
  if (value.ok()) {
    result.append(expression);
    result.append(kEquals);
    if (const auto whole = plainWholeNumber(value.value)) {
      result.appendInt(*whole);
    } else {
      result.append(formatNumber(value.value));
    }
  } else {
    result.append(kErrorPrefix);
    result.append(value.error);
  }
  result.endText();
}

}  // namespace tarvelo
