// A growable byte buffer that text is appended to, for answers on their way
// out. It offers the std::string members the writers use, so that the writers
// serve both. An append checks once for room and copies; a literal's length,
// and so its copy, is known when compiling. Growth doubles a small
// capacity and adds a quarter to a large one; a failed allocation throws std::bad_alloc and leaves the buffer as
// it was. Unlike a std::string it keeps no terminating zero and never fills
// bytes it is not given. Not for several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "jsontext/fast_paths.h"

namespace jsontext {

class Output {
 public:
  Output() = default;
  Output(Output&& other) noexcept
      : data_(std::move(other.data_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  Output& operator=(Output&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  const char* data() const { return data_.get(); }
  std::string_view view() const { return std::string_view(data_.get(), size_); }

  void append(const char* bytes, std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    char* to = data_.get() + size_;
    if (kFastPaths && n <= 16) {
      copyShort(to, bytes, n);
    } else {
      std::memcpy(to, bytes, n);
    }
    size_ += n;
  }
  Output& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  Output& operator+=(char c) {
    if (capacity_ == size_) grow(1);
    data_.get()[size_++] = c;
    return *this;
  }

  // Drops the bytes from `n` on; `n` is at most size().
  void resize(std::size_t n) { size_ = n; }
  void clear() { size_ = 0; }

 private:
  // Copies n <= 16 bytes as two pieces that may overlap, where a call to
  // memcpy would cost more than the copy: ids, numbers and short texts.
  static void copyShort(char* to, const char* from, std::size_t n) {
    auto copy = [&](auto word) {
      std::memcpy(&word, from, sizeof word);
      std::memcpy(to, &word, sizeof word);
      std::memcpy(&word, from + n - sizeof word, sizeof word);
      std::memcpy(to + n - sizeof word, &word, sizeof word);
    };
    if (n >= 8) {
      copy(std::uint64_t{});
    } else if (n >= 4) {
      copy(std::uint32_t{});
    } else if (n >= 2) {
      copy(std::uint16_t{});
    } else if (n == 1) {
      *to = *from;
    }
  }
  // Makes room for `more` bytes beyond size().
  void grow(std::size_t more);

  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  // From malloc, so that growth can be a realloc: a large buffer then grows
  // where the system maps it anew, without a copy that holds it twice.
  std::unique_ptr<char, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace jsontext
