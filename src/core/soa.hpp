#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/contract.hpp"

namespace norvex {

// A growable table whose rows are tuples of `T...`, stored column by column in one block
// (with a small header) from a polymorphic memory resource. The handle is one pointer, so a
// table that never allocated costs one null word.
template <class... T>
class SOA {
  static_assert(sizeof...(T) > 0);

 public:
  using size_type = std::uint64_t;
  using allocator_type = std::pmr::polymorphic_allocator<std::byte>;
  using value_type = std::tuple<T...>;
  using reference = std::tuple<T&...>;
  using const_reference = std::tuple<const T&...>;
  static constexpr std::size_t column_count = sizeof...(T);
  template <std::size_t K>
  using column_type_t = std::tuple_element_t<K, std::tuple<T...>>;

  SOA() noexcept = default;
  explicit SOA(size_type capacity, std::optional<allocator_type> allocator = std::nullopt) {
    if (capacity > 0) {
      realloc(capacity, allocator);
    }
  }
  SOA(const SOA&) = delete;
  SOA& operator=(const SOA&) = delete;
  SOA(SOA&& other) noexcept : header_(std::exchange(other.header_, nullptr)) {}
  SOA& operator=(SOA&& other) noexcept {
    SOA(std::move(other)).swap(*this);
    return *this;
  }
  ~SOA() {
    if (header_ != nullptr) {
      destroy_rows(*header_);
      free_block(header_);
    }
  }

  size_type size() const noexcept { return header_ != nullptr ? header_->size : 0; }
  size_type capacity() const noexcept { return header_ != nullptr ? header_->capacity : 0; }
  bool empty() const noexcept { return size() == 0; }
  allocator_type get_allocator() const noexcept {
    return allocator_type(header_ != nullptr ? header_->resource : std::pmr::get_default_resource());
  }

  template <std::size_t K>
  std::span<column_type_t<K>> column() noexcept {
    return header_ != nullptr ? std::span(column_data<K>(*header_), header_->size)
                              : std::span<column_type_t<K>>();
  }
  template <std::size_t K>
  std::span<const column_type_t<K>> column() const noexcept {
    return header_ != nullptr ? std::span<const column_type_t<K>>(column_data<K>(*header_), header_->size)
                              : std::span<const column_type_t<K>>();
  }

  reference operator[](size_type i) noexcept { return row(i, std::index_sequence_for<T...>{}); }
  const_reference operator[](size_type i) const noexcept { return row(i, std::index_sequence_for<T...>{}); }

  template <bool Const>
  class basic_iterator;
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;

  iterator begin() noexcept { return iterator(this, 0); }
  iterator end() noexcept { return iterator(this, size()); }
  const_iterator begin() const noexcept { return const_iterator(this, 0); }
  const_iterator end() const noexcept { return const_iterator(this, size()); }

  void push_back(T... values, std::optional<allocator_type> allocator = std::nullopt) {
    if (header_ == nullptr || header_->size >= header_->capacity) {
      realloc(header_ == nullptr ? 1 : next_power_of_two_above(header_->size), allocator);
    }
    construct_row(*header_, header_->size, std::index_sequence_for<T...>{}, std::move(values)...);
    ++header_->size;
  }

  // Inserts a row at `index`, keeping the order of the others.
  void insert_at(size_type index, T... values) {
    NORVEX_PRECONDITION(index <= size(), "Index {} is out of bounds for size {}", index, size());
    push_back(std::move(values)...);
    const size_type last = header_->size - 1;
    // Rotate right by one: the new row lands at `index`.
    reverse_rows(index, last);
    reverse_rows(index, last + 1);
  }

  // Removes the row at `index`, keeping the order of the others.
  value_type extract_at(size_type i) {
    const size_type sz = size();
    NORVEX_PRECONDITION(i < sz, "Index {} is out of bounds for size {}", i, sz);
    value_type result = move_row_out(i, std::index_sequence_for<T...>{});
    shift_down(i, std::index_sequence_for<T...>{});
    return result;
  }

  void erase_at(size_type index) { (void)extract_at(index); }

  void resize(size_type n, const T&... values) {
    const size_type sz = size();
    if (n == sz) {
      return;
    }
    if (n < sz) {
      destroy_rows_from(*header_, n, std::index_sequence_for<T...>{});
      header_->size = n;
      return;
    }
    if (capacity() < n) {
      realloc(power_of_two_not_below(n));
    }
    for (size_type i = sz; i < n; ++i) {
      construct_row(*header_, i, std::index_sequence_for<T...>{}, values...);
      header_->size = i + 1;
    }
  }

  void reserve(size_type n, std::optional<allocator_type> allocator = std::nullopt) {
    if (n > capacity()) {
      realloc(n, allocator);
    }
  }

  void reserve_power_of_two(size_type n) {
    const size_type wanted = power_of_two_not_below(n);
    if (header_ == nullptr || header_->capacity < wanted) {
      realloc(wanted);
    }
  }

  void shrink_to_fit() { realloc(size()); }

  void clear() noexcept {
    if (header_ != nullptr) {
      destroy_rows(*header_);
    }
  }

  // Moves the table to a new block of exactly `cap` rows; rows beyond `cap` are destroyed.
  // Only the allocation may raise, and then the table is unchanged.
  void realloc(size_type cap, std::optional<allocator_type> allocator = std::nullopt) {
    NORVEX_PRECONDITION(cap > 0);
    std::pmr::memory_resource* resource =
        allocator ? allocator->resource()
                  : (header_ != nullptr ? header_->resource : std::pmr::get_default_resource());
    SOA fresh;
    fresh.header_ = allocate_block(resource, cap);
    fresh.uninitialized_move_from(*this);
    swap(fresh);
  }

  // Moves the rows of `other` into this table's raw storage, as many as fit, and destroys
  // every row of `other`. Row moves must not raise: a raise ends the process.
  void uninitialized_move_from(SOA& other) noexcept {
    if (other.header_ == nullptr || other.header_->size == 0) {
      return;
    }
    NORVEX_PRECONDITION(header_ != nullptr);
    const size_type start = header_->size;
    const size_type n = std::min(other.header_->size, header_->capacity - start);
    move_columns(other, start, n, std::index_sequence_for<T...>{});
    header_->size = start + n;
    destroy_rows(*other.header_);
  }

  void swap(SOA& other) noexcept { std::swap(header_, other.header_); }
  friend void swap(SOA& a, SOA& b) noexcept { a.swap(b); }

 private:
  struct Header {
    std::pmr::memory_resource* resource;
    size_type size;
    size_type capacity;
    void* columns[sizeof...(T)];
  };

  static constexpr std::size_t block_alignment = std::max({alignof(Header), alignof(T)...});

  template <std::size_t K>
  static column_type_t<K>* column_data(const Header& header) noexcept {
    return static_cast<column_type_t<K>*>(header.columns[K]);
  }

  // Byte offsets of each column and of the block's end for `cap` rows.
  static std::array<std::size_t, sizeof...(T) + 1> layout(size_type cap) noexcept {
    std::array<std::size_t, sizeof...(T) + 1> offsets{};
    std::size_t at = sizeof(Header);
    std::size_t k = 0;
    ((at = (at + alignof(T) - 1) / alignof(T) * alignof(T), offsets[k++] = at,
      at += static_cast<std::size_t>(cap) * sizeof(T)),
     ...);
    offsets[k] = at;
    return offsets;
  }

  static Header* allocate_block(std::pmr::memory_resource* resource, size_type cap) {
    const auto offsets = layout(cap);
    void* block = resource->allocate(offsets.back(), block_alignment);
    auto* header = ::new (block) Header{resource, 0, cap, {}};
    for (std::size_t k = 0; k < sizeof...(T); ++k) {
      header->columns[k] = static_cast<std::byte*>(block) + offsets[k];
    }
    return header;
  }

  static void free_block(Header* header) noexcept {
    const auto bytes = layout(header->capacity).back();
    auto* resource = header->resource;
    header->~Header();
    resource->deallocate(header, bytes, block_alignment);
  }

  static void destroy_rows(Header& header) noexcept {
    destroy_rows_from(header, 0, std::index_sequence_for<T...>{});
    header.size = 0;
  }

  template <std::size_t... K>
  static void destroy_rows_from(Header& header, size_type from, std::index_sequence<K...>) noexcept {
    (std::destroy(column_data<K>(header) + from, column_data<K>(header) + header.size), ...);
  }

  template <std::size_t... K, class... V>
  static void construct_row(Header& header, size_type i, std::index_sequence<K...>, V&&... values) {
    // Each column is constructed in turn; a raise undoes the columns already built.
    std::size_t built = 0;
    try {
      ((std::construct_at(column_data<K>(header) + i, std::forward<V>(values)), ++built), ...);
    } catch (...) {
      std::size_t k = 0;
      ((k++ < built ? std::destroy_at(column_data<K>(header) + i) : void()), ...);
      throw;
    }
  }

  template <std::size_t... K>
  reference row(size_type i, std::index_sequence<K...>) const noexcept {
    const size_type sz = size();
    NORVEX_PRECONDITION(i < sz, "Index {} is out of bounds for size {}", i, sz);
    return reference(column_data<K>(*header_)[i]...);
  }

  template <std::size_t... K>
  value_type move_row_out(size_type i, std::index_sequence<K...>) {
    return value_type(std::move(column_data<K>(*header_)[i])...);
  }

  template <std::size_t... K>
  void shift_down(size_type i, std::index_sequence<K...>) noexcept {
    auto& header = *header_;
    (std::move(column_data<K>(header) + i + 1, column_data<K>(header) + header.size,
               column_data<K>(header) + i),
     ...);
    (std::destroy_at(column_data<K>(header) + header.size - 1), ...);
    --header.size;
  }

  void reverse_rows(size_type first, size_type last) noexcept {
    reverse_columns(first, last, std::index_sequence_for<T...>{});
  }
  template <std::size_t... K>
  void reverse_columns(size_type first, size_type last, std::index_sequence<K...>) noexcept {
    (std::reverse(column_data<K>(*header_) + first, column_data<K>(*header_) + last), ...);
  }

  template <std::size_t... K>
  void move_columns(SOA& other, size_type start, size_type n, std::index_sequence<K...>) noexcept {
    (std::uninitialized_move_n(column_data<K>(*other.header_), n, column_data<K>(*header_) + start), ...);
  }

  // Capacities are computed in 32 bits: a table holds fewer than 2^31 rows.
  static size_type next_power_of_two_above(size_type n) noexcept {
    return std::bit_ceil(static_cast<std::uint32_t>(n) + 1u);
  }
  static size_type power_of_two_not_below(size_type n) noexcept {
    return std::bit_ceil(static_cast<std::uint32_t>(n < 1 ? 1 : n));
  }

  Header* header_ = nullptr;
};

template <class... T>
template <bool Const>
class SOA<T...>::basic_iterator {
 public:
  using table_type = std::conditional_t<Const, const SOA, SOA>;
  using iterator_category = std::random_access_iterator_tag;
  using value_type = typename SOA::value_type;
  using reference = std::conditional_t<Const, typename SOA::const_reference, typename SOA::reference>;
  using difference_type = std::ptrdiff_t;

  basic_iterator() noexcept = default;
  basic_iterator(table_type* table, size_type index) noexcept : table_(table), index_(index) {}

  reference operator*() const noexcept { return (*table_)[index_]; }
  reference operator[](difference_type n) const noexcept { return (*table_)[index_ + n]; }
  size_type index() const noexcept { return index_; }

  basic_iterator& operator++() noexcept {
    ++index_;
    return *this;
  }
  basic_iterator operator++(int) noexcept {
    auto it = *this;
    ++index_;
    return it;
  }
  basic_iterator& operator--() noexcept {
    --index_;
    return *this;
  }
  basic_iterator operator--(int) noexcept {
    auto it = *this;
    --index_;
    return it;
  }
  basic_iterator& operator+=(difference_type n) noexcept {
    index_ += n;
    return *this;
  }
  basic_iterator& operator-=(difference_type n) noexcept {
    index_ -= n;
    return *this;
  }
  friend basic_iterator operator+(basic_iterator it, difference_type n) noexcept { return it += n; }
  friend basic_iterator operator+(difference_type n, basic_iterator it) noexcept { return it += n; }
  friend basic_iterator operator-(basic_iterator it, difference_type n) noexcept { return it -= n; }
  friend difference_type operator-(const basic_iterator& a, const basic_iterator& b) noexcept {
    return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
  }
  friend bool operator==(const basic_iterator& a, const basic_iterator& b) noexcept {
    return a.table_ == b.table_ && a.index_ == b.index_;
  }
  friend auto operator<=>(const basic_iterator& a, const basic_iterator& b) noexcept {
    return a.index_ <=> b.index_;
  }

 private:
  table_type* table_ = nullptr;
  size_type index_ = 0;
};

}  // namespace norvex
