#include "jsontext/output.h"

#include <algorithm>
#include <limits>
#include <new>

namespace jsontext {

void Output::grow(std::size_t more) {
  if (more > std::numeric_limits<std::size_t>::max() / 2 - size_) throw std::bad_alloc();
  // A little more than asked: a large piece (a long text echoed back) is
  // followed by the few bytes that close its line, which then need no second
  // growth to twice the size.
  constexpr std::size_t kClosingRoom = 256;
  const std::size_t wanted = std::max({size_ + more + kClosingRoom, 2 * capacity_, kClosingRoom});
  std::unique_ptr<char[]> bigger(new char[wanted]);
  if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
  data_ = std::move(bigger);
  capacity_ = wanted;
}

}  // namespace jsontext
