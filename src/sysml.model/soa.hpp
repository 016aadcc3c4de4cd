#pragma once
// SOA<T...>: a structure-of-arrays list in one lazily allocated block.
//
// Shape: the handle is one pointer, null until the first allocation. The block holds the memory
// resource that allocated it, the size, the capacity and one pointer per column, then the columns in
// the order of T..., each aligned for its element type. Items are trivially copyable: they move with
// plain copies and need no destruction. Growth doubles to the next power of two above the size.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/contract.hpp"

namespace norvex::sysml {

template <class... T>
class SOA {
  static_assert((std::is_trivially_copyable_v<T> && ...));

 public:
  using size_type = std::uint64_t;
  using value_type = std::tuple<T...>;
  using allocator_type = std::pmr::polymorphic_allocator<std::byte>;
  static constexpr std::size_t column_count = sizeof...(T);

  SOA() noexcept = default;
  SOA(const SOA&) = delete;
  SOA& operator=(const SOA&) = delete;
  SOA(SOA&& other) noexcept : block_{std::exchange(other.block_, nullptr)} {}
  SOA& operator=(SOA&& other) noexcept {
    if (this != &other) {
      free();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~SOA() { free(); }

  size_type size() const noexcept { return block_ ? block_->size : 0; }
  size_type capacity() const noexcept { return block_ ? block_->capacity : 0; }
  bool empty() const noexcept { return size() == 0; }
  bool allocated() const noexcept { return block_ != nullptr; }

  template <std::size_t I>
  auto column() const noexcept {
    using E = std::tuple_element_t<I, value_type>;
    if (!block_) return std::span<const E>{};
    return std::span<const E>{static_cast<const E*>(block_->columns[I]), static_cast<std::size_t>(block_->size)};
  }
  template <std::size_t I>
  auto mutable_column() noexcept {
    using E = std::tuple_element_t<I, value_type>;
    if (!block_) return std::span<E>{};
    return std::span<E>{static_cast<E*>(block_->columns[I]), static_cast<std::size_t>(block_->size)};
  }

  size_type emplace_back(const T&... values, std::optional<allocator_type> allocator = std::nullopt) {
    if (size() == capacity()) {
      size_type s = size();
      size_type grown = 1;
      while (grown <= s) grown <<= 1;
      realloc(grown, allocator);
    }
    size_type index = block_->size;
    write(index, std::index_sequence_for<T...>{}, values...);
    ++block_->size;
    return index;
  }

  void realloc(size_type new_capacity, std::optional<allocator_type> allocator = std::nullopt) {
    size_type cap = new_capacity;
    NORVEX_PRECONDITION(cap > 0);
    std::pmr::memory_resource* resource = allocator     ? allocator->resource()
                                          : block_      ? block_->resource
                                                        : std::pmr::get_default_resource();
    std::size_t bytes = bytes_for(cap);
    auto* fresh = static_cast<Header*>(resource->allocate(bytes, alignof(std::max_align_t) < 8 ? 8 : 8));
    fresh->resource = resource;
    fresh->size = 0;
    fresh->capacity = cap;
    set_columns(fresh);
    if (block_) {
      size_type keep = std::min(block_->size, cap);
      copy_columns(fresh, block_, keep, std::index_sequence_for<T...>{});
      fresh->size = keep;
    }
    Header* old = std::exchange(block_, fresh);
    if (old) old->resource->deallocate(old, bytes_for(old->capacity), 8);
  }

  void reserve(size_type wanted, std::optional<allocator_type> allocator = std::nullopt) {
    if (capacity() < wanted) realloc(wanted, allocator);
  }

  value_type at(size_type i) const noexcept { return read(i, std::index_sequence_for<T...>{}); }

  value_type extract_at(size_type i) {
    size_type sz = size();
    NORVEX_PRECONDITION(i < sz, "Index {} is out of bounds for size {}", i, sz);
    value_type item = at(i);
    shift_down(i, std::index_sequence_for<T...>{});
    --block_->size;
    return item;
  }

  // Appends the item, then moves it to `position`, shifting the items from there on by one.
  size_type insert(size_type position, const T&... values, std::optional<allocator_type> allocator = std::nullopt) {
    emplace_back(values..., allocator);
    rotate_last_to(position, std::index_sequence_for<T...>{});
    return position;
  }

  void set(size_type i, const T&... values) noexcept { write(i, std::index_sequence_for<T...>{}, values...); }

  void clear() noexcept {
    if (block_) block_->size = 0;
  }

  // Returns the block to its resource (or nothing when none was allocated).
  void free() noexcept {
    if (!block_) return;
    block_->size = 0;
    block_->resource->deallocate(block_, bytes_for(block_->capacity), 8);
    block_ = nullptr;
  }

  std::pmr::memory_resource* resource() const noexcept { return block_ ? block_->resource : nullptr; }

 private:
  struct Header {
    std::pmr::memory_resource* resource;
    size_type size;
    size_type capacity;
    std::array<void*, column_count> columns;
  };

  static constexpr std::array<std::size_t, column_count> sizes{sizeof(T)...};
  static constexpr std::array<std::size_t, column_count> aligns{alignof(T)...};

  static constexpr std::size_t align_up(std::size_t v, std::size_t a) noexcept { return (v + a - 1) / a * a; }

  static std::size_t bytes_for(size_type cap) noexcept {
    std::size_t offset = sizeof(Header);
    for (std::size_t c = 0; c < column_count; ++c) offset = align_up(offset, aligns[c]) + sizes[c] * cap;
    return offset;
  }

  static void set_columns(Header* h) noexcept {
    std::size_t offset = sizeof(Header);
    auto* base = reinterpret_cast<std::byte*>(h);
    for (std::size_t c = 0; c < column_count; ++c) {
      offset = align_up(offset, aligns[c]);
      h->columns[c] = base + offset;
      offset += sizes[c] * h->capacity;
    }
  }

  template <std::size_t... I>
  static void copy_columns(Header* to, Header* from, size_type count, std::index_sequence<I...>) noexcept {
    ((count ? std::memcpy(to->columns[I], from->columns[I], count * sizes[I]) : nullptr), ...);
  }

  template <std::size_t... I>
  void write(size_type i, std::index_sequence<I...>, const T&... values) noexcept {
    ((static_cast<T*>(block_->columns[I])[i] = values), ...);
  }

  template <std::size_t... I>
  value_type read(size_type i, std::index_sequence<I...>) const noexcept {
    return value_type{static_cast<const T*>(block_->columns[I])[i]...};
  }

  template <std::size_t... I>
  void shift_down(size_type i, std::index_sequence<I...>) noexcept {
    size_type tail = block_->size - i - 1;
    ((tail ? std::memmove(static_cast<T*>(block_->columns[I]) + i, static_cast<T*>(block_->columns[I]) + i + 1,
                          tail * sizeof(T))
           : nullptr),
     ...);
  }

  template <std::size_t... I>
  void rotate_last_to(size_type position, std::index_sequence<I...>) noexcept {
    auto n = block_->size;
    ((std::rotate(static_cast<T*>(block_->columns[I]) + position, static_cast<T*>(block_->columns[I]) + n - 1,
                  static_cast<T*>(block_->columns[I]) + n)),
     ...);
  }

  Header* block_ = nullptr;
};

}  // namespace norvex::sysml
