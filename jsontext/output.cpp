#include "jsontext/output.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace jsontext {

void Output::grow(std::size_t more) {
  if (more > std::numeric_limits<std::size_t>::max() / 2 - size_) throw std::bad_alloc();
  // A little more than asked: a large piece (a long text echoed back) is
  // followed by the few bytes that close its line, which then need no second
  // growth to twice the size.
  constexpr std::size_t kClosingRoom = 256;
  // A small buffer doubles; a large one grows by a quarter, so that the room
  // an answer reserves is never far beyond the answer (realloc moves a large
  // block's pages without copying its bytes).
  constexpr std::size_t kLargeBytes = 1024 * 1024;
  const std::size_t step = capacity_ < kLargeBytes ? capacity_ : capacity_ / 4;
  const std::size_t wanted = std::max({size_ + more + kClosingRoom, capacity_ + step, kClosingRoom});
  void* bigger = std::realloc(data_.get(), wanted);
  if (bigger == nullptr) throw std::bad_alloc();
  static_cast<void>(data_.release());  // realloc freed or kept it
  data_.reset(static_cast<char*>(bigger));
  capacity_ = wanted;
}

}  // namespace jsontext
