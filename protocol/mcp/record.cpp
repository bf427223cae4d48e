#include "protocol/mcp/record.h"

namespace protocol {
namespace {

std::string qualified(std::string_view path, std::string_view name) {
  std::string s(path);
  if (!s.empty()) s += '.';
  s += name;
  return s;
}

std::string_view expected(unsigned kinds) {
  switch (kinds) {
    case kTakesString:
      return "string";
    case kTakesNumber:
      return "number";
    case kTakesBoolean:
      return "boolean";
    case kTakesArray:
      return "array";
    case kTakesObject:
      return "object";
    default:
      return "value";
  }
}

}  // namespace

Status readRecord(jsontext::Value object, std::string_view path,
                  std::initializer_list<Field> fields) {
  if (object.kind() == jsontext::Kind::kNull) return Status();
  if (object.kind() != jsontext::Kind::kObject) {
    return Status::failure(std::string(path.empty() ? "message" : path) +
                           ": expected object, found " +
                           std::string(jsontext::kindName(object.kind())));
  }
  for (jsontext::Member m : object.members()) {
    for (const Field& f : fields) {
      if (!jsontext::sameFieldName(m.name, f.name)) continue;
      const jsontext::Kind kind = m.value.kind();
      if (kind == jsontext::Kind::kNull) break;
      if ((f.kinds & (1u << static_cast<unsigned>(kind))) == 0) {
        return Status::failure(qualified(path, f.name) + ": expected " +
                               std::string(expected(f.kinds & ~kConvertsNumbers)) + ", found " +
                               std::string(jsontext::kindName(kind)));
      }
      if ((f.kinds & kConvertsNumbers) && !m.value.numbersConvert()) {
        return Status::failure(qualified(path, f.name) + ": number out of range for a double");
      }
      *f.out = m.value;
      break;
    }
  }
  return Status();
}

}  // namespace protocol
