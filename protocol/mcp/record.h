// Reading a JSON object into a record's fields by the member rules:
//  - a member fills the field whose name it equals, ignoring ASCII letter case;
//  - members the record does not have are ignored;
//  - a null member leaves the field as it was; of several members the later counts;
//  - a member of a kind the field does not take makes the read fail.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "jsontext/document.h"
#include "protocol/status.h"

namespace protocol {

// Kinds a field takes, as a bit set.
enum KindSet : unsigned {
  kTakesString = 1u << static_cast<unsigned>(jsontext::Kind::kString),
  kTakesNumber = 1u << static_cast<unsigned>(jsontext::Kind::kNumber),
  kTakesObject = 1u << static_cast<unsigned>(jsontext::Kind::kObject),
  kTakesArray = 1u << static_cast<unsigned>(jsontext::Kind::kArray),
  kTakesBoolean = (1u << static_cast<unsigned>(jsontext::Kind::kTrue)) |
                  (1u << static_cast<unsigned>(jsontext::Kind::kFalse)),
  // Numbers anywhere inside the value must convert to doubles (it is read as
  // a generic value, whose numbers are doubles).
  kConvertsNumbers = 1u << 8,
  kTakesAnyKind = kTakesString | kTakesNumber | kTakesObject | kTakesArray | kTakesBoolean,
  kTakesAny = kTakesAnyKind | kConvertsNumbers,
};

struct Field {
  std::string_view name;
  unsigned kinds;
  jsontext::Value* out;
};

// Reads `object` (a missing or null value reads as an empty record) into the
// fields. Returns success, or a failure describing the first problem, such as
// "params: expected object, found string". `path` names `object` in
// descriptions ("" for the message itself).
Status readRecord(jsontext::Value object, std::string_view path,
                  std::initializer_list<Field> fields);

}  // namespace protocol
