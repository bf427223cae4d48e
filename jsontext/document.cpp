// Document's storage (nodes, decoded strings, errors) and the reading of Values.
#include "jsontext/document.h"

#include <algorithm>
#include <limits>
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

bool Document::growNodes(std::uint32_t size, std::size_t at) {
  // Every value starts at a byte of its own: only a text this long reaches the limit.
  if (capacity_ >= kMostNodes) return fail("too many values", at);
  const std::size_t wanted = std::max<std::size_t>(32, std::size_t{capacity_} * 2);
  const auto capacity = static_cast<std::uint32_t>(std::min(wanted, kMostNodes));
  std::unique_ptr<Node[]> nodes(new Node[capacity]);
  std::copy_n(nodes_.get(), size, nodes.get());
  nodes_ = std::move(nodes);
  capacity_ = capacity;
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
  // Most texts are short: storage for a node per byte costs little for them
  // and spares a check per node.
  start(text);
  writable_ = writable;
  if (kFastPaths && text.size() <= kRoomForAllBytes) {
    if (capacity_ <= text.size()) {
      const std::size_t wanted =
          std::max<std::size_t>({64, text.size() + 1, 2 * std::size_t{capacity_}});
      capacity_ = static_cast<std::uint32_t>(std::min(wanted, kRoomForAllBytes + 1));
      nodes_.reset(new Node[capacity_]);
    }
    return parseNodes<true>(text);
  }
  if (kFastPaths) {
    // Room for as many nodes as the text can have, so that the storage is
    // never copied into a larger one: a value takes two bytes or more, but
    // for a one-digit number, which is the whole text or is followed by ','
    // or a closing bracket. Room the nodes do not fill is never touched and
    // takes no memory.
    const std::size_t most = std::min(text.size() / 2 + 2, kMostNodes);
    if (capacity_ < most) {
      nodes_.reset();
      nodes_.reset(new Node[most]);
      capacity_ = static_cast<std::uint32_t>(most);
    }
    return parseNodes<false>(text);
  }
  return parseGrowing(text);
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
  if (doc_->nodes_[index_].integer && exactIntegerValue(t, out)) return true;
  return decimalToDouble(t, out) == DecimalStatus::kOk;
}

std::size_t Value::size() const {
  const Kind k = kind();
  return k == Kind::kArray || k == Kind::kObject ? doc_->nodes_[index_].size : 0;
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
