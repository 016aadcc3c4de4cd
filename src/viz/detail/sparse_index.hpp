#pragma once
// The sparse set under every storage of a graph registry: a packed array of ids and a paged sparse
// array from an id's index to its packed position and version.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/contract.hpp"
#include "viz/entity.hpp"

namespace norvex::viz::detail {

template <GraphEntity E>
class SparseIndex {
 public:
  using Traits = EntityTraits;
  // Sparse pages are made for the index ranges in use only, so a storage that holds a few high
  // indices stays small.
  static constexpr std::size_t page_size = 4096;

  SparseIndex() = default;
  SparseIndex(const SparseIndex&) = delete;
  SparseIndex& operator=(const SparseIndex&) = delete;

  // True when `e` is in the set with exactly this version.
  bool contains(E e) const noexcept {
    const std::uint32_t* entry = entry_of(Traits::index(e));
    // Equal version bits and a real position: the xor clears the version and keeps the position.
    return entry != nullptr && ((Traits::to_integral(e) & ~Traits::index_mask) ^ *entry) < Traits::index_mask;
  }

  std::size_t index(E e) const noexcept {
    NORVEX_PRECONDITION(contains(e));
    return *entry_of(Traits::index(e)) & Traits::index_mask;
  }

  std::size_t size() const noexcept { return packed_.size(); }
  bool empty() const noexcept { return packed_.empty(); }
  const E* data() const noexcept { return packed_.data(); }
  E at(std::size_t position) const noexcept { return packed_[position]; }

  // Appends `e` at the end of the packed array.
  void push_back(E e) {
    std::uint32_t& entry = assure_entry(Traits::index(e));
    packed_.push_back(e);
    entry = packed_position(packed_.size() - 1, e);
  }

  // Drops the last packed element.
  void pop_back() noexcept {
    const E last = packed_.back();
    *entry_of(Traits::index(last)) = Traits::null_value;
    packed_.pop_back();
  }

  // Exchanges the packed elements at two positions.
  void swap_positions(std::size_t a, std::size_t b) noexcept {
    if (a == b) {
      return;
    }
    std::swap(packed_[a], packed_[b]);
    *entry_of(Traits::index(packed_[a])) = packed_position(a, packed_[a]);
    *entry_of(Traits::index(packed_[b])) = packed_position(b, packed_[b]);
  }

  // Gives the element at `position` another version of the same index.
  void set_version(std::size_t position, E e) noexcept {
    packed_[position] = e;
    *entry_of(Traits::index(e)) = packed_position(position, e);
  }

  // Rewrites the sparse entries of the packed positions [first, last), after the packed array was
  // rearranged there.
  void reindex(std::size_t first, std::size_t last) noexcept {
    for (std::size_t position = first; position < last; ++position) {
      *entry_of(Traits::index(packed_[position])) = packed_position(position, packed_[position]);
    }
  }

  std::vector<E, typename std::allocator_traits<Allocator>::template rebind_alloc<E>>& packed() noexcept {
    return packed_;
  }

  void clear() noexcept {
    for (const E e : packed_) {
      *entry_of(Traits::index(e)) = Traits::null_value;
    }
    packed_.clear();
  }

 private:
  using PageAllocator = typename std::allocator_traits<Allocator>::template rebind_alloc<std::uint32_t>;
  struct PageDeleter {
    void operator()(std::uint32_t* page) const noexcept {
      PageAllocator allocator;
      std::allocator_traits<PageAllocator>::deallocate(allocator, page, page_size);
    }
  };
  using PagePtr = std::unique_ptr<std::uint32_t[], PageDeleter>;

  static std::uint32_t packed_position(std::size_t position, E e) noexcept {
    return static_cast<std::uint32_t>(position) | (Traits::to_integral(e) & ~Traits::index_mask);
  }

  const std::uint32_t* entry_of(std::uint32_t index) const noexcept {
    const std::size_t page = index / page_size;
    return page < pages_.size() && pages_[page] ? &pages_[page][index % page_size] : nullptr;
  }
  std::uint32_t* entry_of(std::uint32_t index) noexcept {
    return const_cast<std::uint32_t*>(std::as_const(*this).entry_of(index));
  }

  std::uint32_t& assure_entry(std::uint32_t index) {
    const std::size_t page = index / page_size;
    if (page >= pages_.size()) {
      pages_.resize(page + 1);
    }
    if (!pages_[page]) {
      PageAllocator allocator;
      std::uint32_t* fresh = std::allocator_traits<PageAllocator>::allocate(allocator, page_size);
      std::fill_n(fresh, page_size, Traits::null_value);
      pages_[page].reset(fresh);
    }
    return pages_[page][index % page_size];
  }

  std::vector<E, typename std::allocator_traits<Allocator>::template rebind_alloc<E>> packed_;
  std::vector<PagePtr, typename std::allocator_traits<Allocator>::template rebind_alloc<PagePtr>> pages_;
};

}  // namespace norvex::viz::detail
