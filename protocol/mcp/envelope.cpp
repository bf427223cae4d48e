#include "protocol/mcp/envelope.h"

#include <cstddef>
#include <string_view>

namespace protocol {
namespace {

// Whether `name`, whose length is the field's, is the field but for the case
// of ASCII letters.
template <std::size_t N>
bool isField(std::string_view name, const char (&field)[N]) {
  return jsontext::sameFieldName(name, std::string_view(field, N - 1));
}

}  // namespace

bool readEnvelope(jsontext::Value message, Envelope* envelope) {
  if (message.kind() == jsontext::Kind::kNull) return true;
  if (message.kind() != jsontext::Kind::kObject) return false;
  for (const jsontext::Member m : message.members()) {
    // A null member leaves its field as it was.
    const jsontext::Kind kind = m.value.kind();
    if (kind == jsontext::Kind::kNull) continue;
    switch (m.name.size()) {
      case 2:
        if (!isField(m.name, "id")) break;
        if (!m.value.numbersConvert()) return false;
        envelope->id = m.value;
        break;
      case 6:
        // x | 0x20 is a lowercase letter only for that letter in either case.
        switch (m.name[0] | 0x20) {
          case 'm':
            if (!isField(m.name, "method")) break;
            if (kind != jsontext::Kind::kString) return false;
            envelope->method = m.value;
            break;
          case 'r':
            if (!isField(m.name, "result")) break;
            if (!m.value.numbersConvert()) return false;
            envelope->result = m.value;
            break;
          case 'p':
            if (isField(m.name, "params")) envelope->params = m.value;
            break;
        }
        break;
      case 7:
        if (!isField(m.name, "jsonrpc")) break;
        if (kind != jsontext::Kind::kString) return false;
        envelope->jsonrpc = m.value;
        break;
    }
  }
  return true;
}

}  // namespace protocol
