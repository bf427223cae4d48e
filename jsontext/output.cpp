#include "jsontext/output.h"

#include <algorithm>
#include <limits>
#include <new>

namespace jsontext {

void Output::grow(std::size_t more) {
  if (more > std::numeric_limits<std::size_t>::max() / 2 - size_) throw std::bad_alloc();
  const std::size_t wanted = std::max({size_ + more, 2 * capacity_, std::size_t{256}});
  std::unique_ptr<char[]> bigger(new char[wanted]);
  if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
  data_ = std::move(bigger);
  capacity_ = wanted;
}

}  // namespace jsontext
