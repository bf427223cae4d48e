// Document's storage (nodes, decoded strings, errors) and the reading of Values.
#include "jsontext/document.h"

#include <algorithm>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "jsontext/number.h"
#include "jsontext/parser.h"

namespace jsontext {

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kFalse:
    case Kind::kTrue:
      return "boolean";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

namespace {

constexpr std::size_t kMostNodes = std::numeric_limits<std::uint32_t>::max() - 1;
// Texts up to this size are parsed with room for a node per byte.
constexpr std::size_t kRoomForAllBytes = 4096;

}  // namespace

// --- Storage ---

bool Document::fail(std::string_view what, std::size_t at) {
  error_.assign(what);
  error_ += " at offset ";
  error_ += std::to_string(at);
  return false;
}

void Document::resizeNodes(std::size_t capacity) {
  static_assert(std::is_trivially_copyable_v<Node>);
  void* nodes = std::realloc(nodes_.get(), capacity * sizeof(Node));
  if (nodes == nullptr) throw std::bad_alloc();
  static_cast<void>(nodes_.release());  // realloc freed or kept it
  nodes_.reset(static_cast<Node*>(nodes));
  capacity_ = static_cast<std::uint32_t>(capacity);
}

bool Document::growNodes(std::uint32_t size, std::size_t at, std::size_t textSize) {
  // Every value starts at a byte of its own: only a text this long reaches the limit.
  if (capacity_ >= kMostNodes) return fail("too many values", at);
  // Room for the nodes of the rest of the text at the rate of its first `at`
  // bytes, and a sixteenth more: what a text of one shape needs, found in one
  // or two steps. At least a quarter more than now, so that a text whose
  // shape changes grows geometrically; and no more than the text can hold (a
  // value takes two bytes but for a digit that ends the text or is followed
  // by ',' or a closing bracket), so that the room a text reserves, which
  // strict accounting counts whether or not it is touched, stays in
  // proportion to it.
  const double rate = static_cast<double>(size) / static_cast<double>(std::max<std::size_t>(at, 1));
  const double projected = std::min(rate * static_cast<double>(textSize), double{kMostNodes});
  const auto ahead = static_cast<std::size_t>(projected);
  const std::size_t most =
      std::max<std::size_t>(textSize / 2 + 2, std::size_t{capacity_} + 1);
  const std::size_t wanted = std::max<std::size_t>(
      {32, ahead + ahead / 16 + 16, std::size_t{capacity_} + capacity_ / 4});
  resizeNodes(std::min({wanted, most, kMostNodes}));
  return true;
}

Document& Document::operator=(Document&& other) noexcept {
  wideNumbers_ = std::exchange(other.wideNumbers_, false);
  nodes_ = std::move(other.nodes_);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  error_ = std::move(other.error_);
  open_ = std::move(other.open_);
  decoded_ = std::move(other.decoded_);
  bases_[0] = std::exchange(other.bases_[0], nullptr);
  bases_[1] = decoded_.data();  // a short one lives inside the string
  other.error_.clear();
  other.decoded_.clear();
  other.bases_[1] = nullptr;
  return *this;
}

void Document::start(std::string_view text) {
  size_ = 0;
  wideNumbers_ = false;
  error_.clear();
  decoded_.clear();
  bases_[0] = text.data();
}

std::size_t Document::heldBytes() const {
  static_assert(sizeof(Node) == 16);
  // Node storage takes memory where nodes were written: room left over was
  // never touched.
  return std::size_t{size_} * sizeof(Node) + decoded_.size() + open_.capacity() * sizeof(open_[0]) +
         error_.capacity();
}

bool Document::read(std::string_view text, char* writable) {
  start(text);
  writable_ = writable;
  // Most texts are short: storage for a node per byte costs little for them
  // and spares a check per node.
  if (kFastPaths && text.size() <= kRoomForAllBytes) {
    if (capacity_ <= text.size()) {
      resizeNodes(std::min(
          std::max<std::size_t>({64, text.size() + 1, 2 * std::size_t{capacity_}}),
          kRoomForAllBytes + 1));
    }
    return parseNodes<true>(text);
  }
  return parseNodes<false>(text);
}

bool Document::parseGrowing(std::string_view text) {
  start(text);
  writable_ = nullptr;
  return parseNodes<false>(text);
}

template <bool kRoomForAll>
bool Document::parseNodes(std::string_view text) {
  if (!kRoomForAll && text.size() > kMostTextBytes) [[unlikely]] {
    return fail("text too long", 0);
  }
  return parseWith<kRoomForAll>(*this, text);
}

// --- Value ---

bool Value::toDouble(double* out) const {
  if (kind() != Kind::kNumber) return false;
  const std::string_view t = text();
  if (doc_->nodes_.get()[index_].integer && exactIntegerValue(t, out)) return true;
  return decimalToDouble(t, out) == DecimalStatus::kOk;
}

std::size_t Value::size() const {
  const Kind k = kind();
  return k == Kind::kArray || k == Kind::kObject ? doc_->nodes_.get()[index_].size : 0;
}

Value Value::field(std::string_view name) const {
  return lastMember(name.size(), true, [&](std::string_view n) { return sameFieldName(n, name); });
}

bool Value::wideNumbersConvert() const {
  const Document::Node* nodes = doc_->nodes_.get();
  double ignored;
  for (std::uint32_t k = index_; k < nodes[index_].end; ++k) {
    if (nodes[k].wide && !Value(doc_, k).toDouble(&ignored)) return false;
  }
  return true;
}

}  // namespace jsontext
