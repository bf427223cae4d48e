// Trimming of Unicode white space (the White_Space property: U+0009..U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000) from both ends of UTF-8 text. Bytes that are not well-formed
// UTF-8 are not white space.
#pragma once

#include <string_view>

namespace tarvelo {

std::string_view trimWhiteSpace(std::string_view text);

}  // namespace tarvelo
