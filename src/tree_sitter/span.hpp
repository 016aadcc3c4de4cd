#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <utility>

namespace tree_sitter {

namespace detail {
[[noreturn]] void throw_out_of_range(std::size_t index, std::size_t size);
// Releases memory that the runtime allocated, with the runtime's own release function.
void release_runtime_memory(void* memory) noexcept;
}  // namespace detail

// A borrowed view of an array that the runtime owns, with a checked `at`.
template <typename T>
class Span : public std::span<T> {
 public:
  using std::span<T>::span;
  Span(std::span<T> other) noexcept : std::span<T>(other) {}

  T& at(std::size_t index) const {
    if (index >= this->size()) detail::throw_out_of_range(index, this->size());
    return (*this)[index];
  }
  Span subspan(std::size_t offset, std::size_t count = std::dynamic_extent) const {
    return Span(std::span<T>::subspan(offset, count));
  }
  Span first(std::size_t count) const { return Span(std::span<T>::first(count)); }
  Span last(std::size_t count) const { return Span(std::span<T>::last(count)); }
};

// An array that the runtime allocated and the caller must release. Move-only; a moved-from span
// is empty and releases nothing.
template <typename T>
class OwnedSpan {
 public:
  OwnedSpan() noexcept = default;
  OwnedSpan(T* data, std::size_t size) noexcept : data_(data), size_(size) {}
  OwnedSpan(OwnedSpan&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  OwnedSpan& operator=(OwnedSpan&& other) noexcept {
    if (this != &other) {
      detail::release_runtime_memory(const_cast<std::remove_const_t<T>*>(data_));
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  OwnedSpan(const OwnedSpan&) = delete;
  OwnedSpan& operator=(const OwnedSpan&) = delete;
  ~OwnedSpan() { detail::release_runtime_memory(const_cast<std::remove_const_t<T>*>(data_)); }

  T* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  T* begin() const noexcept { return data_; }
  T* end() const noexcept { return data_ + size_; }
  T& operator[](std::size_t index) const noexcept { return data_[index]; }
  T& front() const noexcept { return data_[0]; }
  T& back() const noexcept { return data_[size_ - 1]; }
  T& at(std::size_t index) const {
    if (index >= size_) detail::throw_out_of_range(index, size_);
    return data_[index];
  }
  Span<T> first(std::size_t count) const { return view().first(count); }
  Span<T> last(std::size_t count) const { return view().last(count); }
  Span<T> subspan(std::size_t offset, std::size_t count = std::dynamic_extent) const {
    return view().subspan(offset, count);
  }
  Span<T> view() const noexcept { return Span<T>(std::span<T>(data_, size_)); }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tree_sitter
