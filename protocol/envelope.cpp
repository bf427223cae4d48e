#include "protocol/envelope.h"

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
    jsontext::Value* field = nullptr;
    bool onlyString = false;
    bool converts = false;
    switch (m.name.size()) {
      case 2:
        if (isField(m.name, "id")) field = &envelope->id, converts = true;
        break;
      case 6:
        // x | 0x20 is a lowercase letter only for that letter in either case.
        switch (m.name[0] | 0x20) {
          case 'm':
            if (isField(m.name, "method")) field = &envelope->method, onlyString = true;
            break;
          case 'r':
            if (isField(m.name, "result")) field = &envelope->result, converts = true;
            break;
          case 'p':
            if (isField(m.name, "params")) field = &envelope->params;
            break;
        }
        break;
      case 7:
        if (isField(m.name, "jsonrpc")) field = &envelope->jsonrpc, onlyString = true;
        break;
    }
    if (field == nullptr) continue;
    const jsontext::Kind kind = m.value.kind();
    if (kind == jsontext::Kind::kNull) continue;  // leaves the field as it was
    if (onlyString && kind != jsontext::Kind::kString) return false;
    if (converts && !m.value.numbersConvert()) return false;
    *field = m.value;
  }
  return true;
}

}  // namespace protocol
